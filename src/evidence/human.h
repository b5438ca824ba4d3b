#pragma once
// Human drug evidence from openFDA: approvals, FAERS adverse events, recalls and labels.
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

const std::vector<std::string>& APPROVAL_NAME_FIELDS();
const std::vector<std::string>& EVENT_NAME_FIELDS();
const std::vector<std::string>& RECALL_NAME_FIELDS();
const std::vector<std::string>& LABEL_NAME_FIELDS();

/// The Drugs@FDA site the approval records link to; its start page is base + DRUGS_AT_FDA_PATH,
/// an application's overview the same page with event=overview.process&ApplNo=digits.
inline constexpr const char* DRUGS_AT_FDA_BASE = "https://www.accessdata.fda.gov";
inline constexpr const char* DRUGS_AT_FDA_PATH = "/scripts/cder/daf/index.cfm";

/// Paths of the calls that failed (one entry per failed call, in call order). Callers that do
/// not care pass nothing.
using FailedQueries = std::vector<std::string>;

/// The openFDA member: the innovator applications, adverse events, recalls and labels, the calls
/// that failed and what the service holds beside the lists.
/// Prints the "Querying openFDA for:" line and one count line per data set.
OpenFdaRecord enrich_openfda_profile(Context& ctx, const std::vector<std::string>& terms, int limit = 8,
                                     const std::optional<std::string>& from_date = std::nullopt,
                                     const std::optional<std::string>& to_date = std::nullopt);

/// The records a search returned and what the service holds for it (meta.results.total).
template <class T>
struct FoundRecords {
  std::vector<T> records;
  long long total = 0;
};

/// The Drugs@FDA applications of a search, read page by page (DRUGSFDA_PAGE_LIMIT each) up to
/// DRUGSFDA_APPLICATION_CEILING: the innovator (NDA, BLA and any other non-ANDA) applications as
/// records, the generic (ANDA) ones only counted.
struct FoundApplications {
  std::vector<Approval> innovators;
  long long total = 0;
  long long read = 0;
  long long generics = 0;
};
FoundApplications enrich_approvals(Context& ctx, const std::vector<std::string>& terms,
                                   FailedQueries* failed = nullptr);
AdverseEvents enrich_adverse_events(Context& ctx, const std::vector<std::string>& terms,
                                    const std::optional<std::string>& from_date,
                                    const std::optional<std::string>& to_date, FailedQueries* failed = nullptr);
/// Each term's report total with two or more terms; empty (and no call) otherwise.
std::vector<TermTotal> get_faers_totals_per_term(Context& ctx, const std::vector<std::string>& terms,
                                                 const std::optional<std::string>& from_date,
                                                 const std::optional<std::string>& to_date,
                                                 FailedQueries* failed = nullptr);
FoundRecords<Recall> enrich_recalls(Context& ctx, const std::vector<std::string>& terms, int limit,
                                    const std::optional<std::string>& from_date,
                                    const std::optional<std::string>& to_date, FailedQueries* failed = nullptr);
FoundRecords<Label> enrich_labels(Context& ctx, const std::vector<std::string>& terms, int limit,
                                  FailedQueries* failed = nullptr);

/// One openFDA result to one record; any shape of input gives a record with its defaults.
Approval _parse_approval(const Json& result);
Recall _parse_recall(const Json& result);
Label _parse_label(const Json& result);
/// The leading run of capital letters A-Z of an application number, if any.
std::optional<std::string> _application_type_prefix(const std::string& application_number);

}  // namespace torvane
