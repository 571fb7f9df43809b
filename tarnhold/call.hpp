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

// The same for a list answer, of which only the entries `keep` names are built (see
// platform::json::KeepEntries): the answer itself is the list, or its member `items`.
template <class T, class Item>
platform::Result<Reply<T>> call(const Client& c, std::string_view method, std::string_view path,
                                const QueryValues& query, const platform::json::KeepEntries<Item>& keep) {
  Reply<T> reply;
  Target target(
      &reply.Value,
      [](std::string_view body, void* out, const void* keep) {
        return platform::json::decodeFirst(body, *static_cast<T*>(out),
                                           *static_cast<const platform::json::KeepEntries<Item>*>(keep));
      },
      &keep);
  reply.Response = TRY(c.do_(method, path, target, query));
  return reply;
}

template <class T, class Item>
platform::Result<Reply<T>> call(const Client& c, std::string_view method, std::string_view path,
                                const QueryValues& query, platform::json::List<Item> T::*items,
                                const platform::json::KeepEntries<Item>& keep) {
  struct Kept {
    platform::json::List<Item> T::*items;
    const platform::json::KeepEntries<Item>& keep;
  } kept{items, keep};
  Reply<T> reply;
  Target target(
      &reply.Value,
      [](std::string_view body, void* out, const void* context) {
        const auto& kept = *static_cast<const Kept*>(context);
        return platform::json::decodeFirst(body, *static_cast<T*>(out), kept.items, kept.keep);
      },
      &kept);
  reply.Response = TRY(c.do_(method, path, target, query));
  return reply;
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
