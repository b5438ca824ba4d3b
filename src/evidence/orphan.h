#pragma once
// Orphan-drug designation lookup through MyChem.info.
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

/// Path of the MyChem.info query endpoint below ctx.bases.mychem.
inline constexpr const char* MYCHEM_QUERY_PATH = "/v1/query";
/// FDA's own orphan designation search, shown beside every result because the mirror can lag.
inline constexpr const char* OOPD_SEARCH_URL = "https://www.accessdata.fda.gov/scripts/opdlisting/oopd/";
/// FDA-CVM's page on Minor Use / Minor Species designation (animal assets).
inline constexpr const char* MUMS_INFO_URL =
    "https://www.fda.gov/animal-veterinary/development-approval-process/minor-useminor-species";
inline constexpr int MYCHEM_HITS = 5;

extern const char* const MYCHEM_SOURCE_NOTE;
extern const char* const NOT_APPLICABLE_ORPHAN_NOTE;

/// The orphan-status record for a human asset; searches `terms`, or the molecule alone when empty.
/// A lookup that failed is recorded in `failed_queries` (the query path, as openFDA's records name
/// their endpoints) and its note says the finding is unknown, not that none was found.
OrphanRecord enrich_orphan_drug_status(Context& ctx, const std::string& molecule,
                                       const std::vector<std::string>& terms);
/// The designation records of the hits for the terms; an empty list (and one line) on any failure,
/// which also sets `*failed` when given.
std::vector<Designation> query_mychem_orphan_drug(Context& ctx, const std::vector<std::string>& terms,
                                                  int size = MYCHEM_HITS, bool* failed = nullptr);
/// The `fda_orphan_drug` entries of one hit as a list (object: one entry; list: its objects; else none).
Json _normalize_orphan_records(const Json& hit);
/// The designation record of one entry, with its defaults.
Designation _designation_record(const Json& entry);
/// The fixed orphan record of an animal asset (no lookup made).
OrphanRecord not_applicable_orphan_record();

}  // namespace torvane
