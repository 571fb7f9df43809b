// The common shape of an operation with a result: one request through Client::do_ whose
// answer is decoded into the reply's value; and the organisation path of several areas.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "tarnhold/client.hpp"
#include "tarnhold/request.hpp"

namespace tarnhold {

template <class T>
platform::Result<Reply<T>> call(const Client& c, std::string_view method, std::string_view path,
                                const QueryValues& query = {}, const Body& body = {}) {
  Reply<T> reply;
  reply.Response = TRY(c.do_(method, path, &reply.Value, query, {}, body));
  return reply;
}

// A null entry of a list answer stands for no record: it is dropped, where a default record
// in its place would show as an empty row.
template <class T>
platform::json::List<T> withoutNulls(platform::json::List<std::optional<T>> items) {
  if (!items) return std::nullopt;
  std::vector<T> out;
  out.reserve(items->size());
  for (auto& item : *items) {
    if (item) out.push_back(std::move(*item));
  }
  return out;
}

// `call` for a list answer, its null entries dropped.
template <class T>
platform::Result<Reply<platform::json::List<T>>> callList(const Client& c, std::string_view method,
                                                         std::string_view path,
                                                         const QueryValues& query = {},
                                                         const Body& body = {}) {
  auto answer = TRY(call<platform::json::List<std::optional<T>>>(c, method, path, query, body));
  return Reply<platform::json::List<T>>{withoutNulls(std::move(answer.Value)), std::move(answer.Response)};
}

// The answer of a yes/no test: success is true; an API error with one of the given
// statuses is false with no error, and carries its answer.
inline platform::Result<Reply<bool>> yesNo(platform::Result<Response> answer,
                                           std::initializer_list<int64_t> falseStatuses) {
  if (answer) return Reply<bool>{true, std::move(*answer)};
  for (int64_t status : falseStatuses) {
    if (!hasStatus(answer.error(), status)) continue;
    Reply<bool> no{false, {}};
    if (const Error* e = answer.error().as<Error>(); e != nullptr && e->Response) no.Response = *e->Response;
    return no;
  }
  return std::unexpected(std::move(answer).error());
}

// "/orgs/" and the organisation escaped as one segment.
inline platform::Result<std::string> organizationPath(std::string org) {
  TRY(escapePathSegments(&org));
  return "/orgs/" + org;
}

}  // namespace tarnhold
