/*
 * Lists, adds and removes the account's e-mail addresses through one path, where the HTTP method
 * selects the operation. Adding and deleting share one body builder, while listing sends its
 * paging in the query.
 */
#include "tarnhold/emails.hpp"

#include "tarnhold/call.hpp"

namespace tarnhold {

using platform::Result;

namespace {

// An empty list leaves the key out, so the body is {}.
EmailOptions emailBody(const std::vector<std::string>& addresses) {
  EmailOptions body;
  if (!addresses.empty()) body.Emails = addresses;
  return body;
}

}  // namespace

Result<Reply<platform::json::List<Email>>> ListUserEmails(const Client& c, ListOptions* opts,
                                                          const platform::json::KeepEntries<Email>& keep) {
  return call<platform::json::List<Email>>(c, "GET", "/user/emails", listQuery(opts), keep);
}

Result<Reply<platform::json::List<Email>>> AddUserEmails(const Client& c,
                                                         const std::vector<std::string>& addresses) {
  return call<platform::json::List<Email>>(c, "POST", "/user/emails", {}, emailBody(addresses));
}

Result<Response> DeleteUserEmails(const Client& c, const std::vector<std::string>& addresses) {
  // Goes to the client directly because the result is a bare Response, with no record to decode as
  // call does for the other two.
  return c.do_("DELETE", "/user/emails", {}, {}, {}, emailBody(addresses));
}

}  // namespace tarnhold

TARNHOLD_EMAILS_RECORDS(TARN_JSON_CODEC)
