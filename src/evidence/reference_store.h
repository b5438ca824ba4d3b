#pragma once
// FDA's reference files kept on disk: downloaded when a run first needs them, kept in the user's
// cache folder keyed by the address they were asked from (so a demo's small files never stand in
// for FDA's), refreshed when older than a month (a conditional request when the copy carries
// FDA's Last-Modified), and used with their date when FDA cannot be reached.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "platform/calendar.h"

namespace torvane {

/// Largest reference file taken (FDA's Orange Book zip is a few megabytes).
inline constexpr size_t REFERENCE_MAX_BYTES = 64u * 1024 * 1024;
/// A copy younger than this is used without asking FDA.
inline constexpr int REFERENCE_REFRESH_DAYS = 30;

struct StoredReference {
  std::string bytes;
  ReferenceRelease release;
};

/// A downloaded body's check before it may replace a kept copy: "" when it is usable, else why not.
using ReferenceCheck = std::function<std::string(const std::string& bytes)>;

/// The copy kept under `key` (the address the setting names), fresh from the first of `addresses`
/// that answers when the copy is missing, older than a month or `refresh` is set. A download is
/// checked before it replaces the kept copy (written beside it, then renamed). Nothing when no copy
/// exists and none could be downloaded: `why_not` then says why.
std::optional<StoredReference> obtain_reference_file(Context& ctx, const ReferenceFiles& files, const std::string& name,
                                                     const std::string& key, const std::vector<std::string>& addresses,
                                                     const ReferenceCheck& check, bool refresh, std::string& why_not);

/// The Purple Book's monthly file addresses to try: the setting when given, else the link found on
/// the downloads page, else FDA's published pattern for this month and the previous one, with the
/// month's name capitalised and in lower case.
std::vector<std::string> purple_book_addresses(Context& ctx, const ReferenceFiles& files);

/// The month pattern alone ("…/PurpleBook/2026/purplebook-search-april-data-download.csv" ...).
std::vector<std::string> purple_book_pattern_addresses(const CivilDate& today);

/// The listed patents and exclusivities of the comparator applications (Drugs@FDA approvals),
/// from the files the context names; nullopt when the run sets no reference files or has no
/// application numbers. A file that cannot be obtained leaves the record with a failed lookup and
/// its reason; the run goes on.
std::optional<PatentExclusivityRecord> search_patents_and_exclusivity(Context& ctx,
                                                                      const std::vector<Approval>& approvals);

/// Downloads both files again whatever their age and prints what was fetched; false when one
/// could not be obtained at all.
bool update_reference_data(Context& ctx);

}  // namespace torvane
