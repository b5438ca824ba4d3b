#pragma once
// What each request to a data service asked and got back, as the documents' Sources section shows
// it: the query, how many records the answer listed of how many the service holds, when it was
// asked and how fresh the service says its data is, and the public address a reader can ask again.
// Each source unit notes its requests where it makes them; the profile keeps the run's list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/system.h"

namespace torvane {

struct SourceQuery {
  /// The service's display name ("openFDA", "Medicaid NADAC", "MyChem.info", "ClinicalTrials.gov", "Google News").
  std::string source;
  /// What was asked, in the reader's words ("drug/event: search=...").
  std::string query;
  /// Records (or count buckets) the answer listed; absent when the request got no answer.
  std::optional<long long> shown;
  /// What the service says it holds for the query; absent when it does not say.
  std::optional<long long> total;
  /// "2026-03-31 12:00:05 UTC+01:00" (the offset left out when the clock does not know it).
  std::string retrieved_at;
  /// The dataset's own last-updated date as the service gave it.
  std::optional<std::string> dataset_updated;
  /// The query on the service's public address, without any key.
  std::string public_url;
  /// Why the request got no answer ("" when it answered).
  std::string failure;

  bool operator==(const SourceQuery&) const = default;
};

/// The run's requests in the order they were made; every copy of a run's context shares one.
using SourceLog = std::vector<SourceQuery>;

/// "2026-03-31 12:00:05 UTC+01:00"; without the offset when `when` does not carry a zone.
std::string timestamp_with_zone(const std::tm& when);
/// "UTC+01:00" from a moment that carries its zone (tm_zone set), else "".
std::string utc_offset_text(const std::tm& when);
/// Gives a moment the zone of a `utc_offset_text` ("UTC+01:00"); false (the moment unchanged) for
/// any other text.
bool set_utc_offset(std::tm& when, const std::string& offset);

/// The address `public_base` + `path` with the request's parameters, `api_key` left out.
std::string public_query_url(const std::string& public_base, const std::string& path, const QueryParams& params);

/// A query of `source` asked at `asked_at`, its answer's figures still to fill in.
SourceQuery source_query(std::string source, std::string query, const std::tm& asked_at);

/// The shared log of a run's context; null log pointers are ignored.
void note_source_query(const std::shared_ptr<SourceLog>& log, SourceQuery query);

}  // namespace torvane
