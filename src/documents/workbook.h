#pragma once
// The evidence workbook: every table of a run as a sheet an analyst can sort and filter, read from
// the profile alone, so a saved run gives the same workbook as the run that gathered it.
#include <ctime>
#include <string>

#include "core/profile.h"
#include "platform/status.h"
#include "platform/xlsx.h"

namespace torvane {

struct WorkbookRun {
  /// The run's moment: the Summary's date and the workbook's creation time.
  std::tm run_at{};
  /// The model the run asked (named only when the profile holds AI text).
  std::string model;
  /// The report written beside the workbook.
  std::string report_path;
};

/// The sheets, in their fixed order; a sheet with nothing to show says why in its first row.
XlsxBook build_workbook(const Profile& profile, const WorkbookRun& run);

/// The report's path with its extension replaced by .xlsx.
std::string workbook_path_for(const std::string& report_path);

/// Builds and writes the workbook; fails with what could not be written.
Status write_workbook(const Profile& profile, const WorkbookRun& run, const std::string& path);

}  // namespace torvane
