/*
 * Turns the options into credentials and then into an API client, stopping at the first step that
 * fails, and hands both back together.
 */
#include "internal/client/client.hpp"

namespace tarn::client {

platform::Result<Built> New(const Options& options) {
  auth::Credentials creds = TRY(auth::Resolve(options.ConfigPath, options.LoginName,
                                              options.BaseURLOverride, options.TokenOverride));
  std::vector<tarnhold::ClientOption> opts{tarnhold::WithBaseURL(creds.BaseURL),
                                           tarnhold::WithToken(creds.Token)};
  // The optional settings go in only when given, so an unset one does not reach NewClient as an
  // empty value.
  if (options.HTTPClient) opts.push_back(tarnhold::WithHTTPClient(options.HTTPClient));
  if (!options.UserAgent.empty()) opts.push_back(tarnhold::WithUserAgent(options.UserAgent));
  if (options.DebugOut != nullptr) opts.push_back(tarnhold::WithDebug(options.DebugOut));
  tarnhold::Client c = TRY(tarnhold::NewClient(opts));
  return Built{std::move(c), std::move(creds)};
}

}  // namespace tarn::client
