// The pure parts of the git data commands: the full reference name from --ref or --branch,
// the comma list of parents and the --tree-entry text.
#pragma once

#include <string>
#include <vector>

#include "platform/error.hpp"
#include "tarnhold/git.hpp"
#include "tarnhold/repositories.hpp"

namespace tarn::commands::repo {

// Flag values unchanged: --sha first, then the exclusive choice of --ref or --branch.
platform::Result<std::string> createGitRef(const std::string& ref, const std::string& branch,
                                           const std::string& sha);
// Pieces trimmed, empty ones dropped.
std::vector<std::string> splitCSV(const std::string& value);
// "path,mode,type,sha;..."; a piece with fewer than four fields is skipped.
platform::json::Entries<tarnhold::TreeEntry> parseTreeEntries(const std::string& value);

}  // namespace tarn::commands::repo
