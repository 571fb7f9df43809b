/*
 * Prints a planned request: the JSON formats encode the whole preview, while the table flattens it
 * to one row per step.
 */
#include "internal/commands/common/dry_run.hpp"

#include "internal/commands/common/common.hpp"

namespace tarn::commands::common {

DryRunRepo DryRunRepoFromRef(const flags::RepoRef& ref) {
  return DryRunRepo{ref.Owner, ref.Name, ref.String()};
}

platform::Result<> RenderDryRun(const platform::cli::Command& command, DryRunPreview preview) {
  // A query that is set but empty becomes unset for both JSON forms; the queries of steps stay as
  // given.
  if (preview.Query && preview.Query->empty()) preview.Query.reset();
  std::string format = OutputFormat(command);
  if (format == "json") return output::JSON(Writer(command), preview, OutputOptions(command));
  if (format == "json-compact") {
    return output::JSONCompact(Writer(command), preview, OutputOptions(command));
  }
  // The first cell reads "true" whatever the preview holds: the table only exists for previews.
  Rows rows{{"DRY RUN", "COMMAND", "METHOD", "PATH"}};
  // Steps that are set but empty count as none, so the table has at least one row under its
  // header.
  if (preview.Steps && !preview.Steps->empty()) {
    for (const auto& step : *preview.Steps) {
      // Order 2 of "label create" reads "label create step 2".
      rows.push_back({"true", preview.Command + " step " + std::to_string(step.Order), step.Method,
                      step.Path});
    }
  } else {
    rows.push_back({"true", preview.Command, preview.Method, preview.Path});
  }
  return output::Table(Writer(command), rows);
}

}  // namespace tarn::commands::common
