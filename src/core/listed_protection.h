#pragma once
// What FDA's listed patents and exclusivities say about a product on a given day, FDA's meanings
// of its exclusivity codes, and the exclusivities FDA's rules could give the asset itself. Shared
// by the evidence unit that fills the record and the documents that show it, which apply the
// report's own date: a listed date that has passed is never shown as protection.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile.h"
#include "platform/calendar.h"

namespace torvane {

inline constexpr const char* FDA_PATENTS_EXCLUSIVITY_FAQ_URL =
    "https://www.fda.gov/drugs/development-approval-process-drugs/frequently-asked-questions-patents-and-exclusivity";
inline constexpr const char* FDA_EXCLUSIVITY_CODES_URL =
    "https://www.fda.gov/drugs/drug-approvals-and-databases/orange-book-data-files";
inline constexpr const char* FDA_ORPHAN_DESIGNATION_URL =
    "https://www.fda.gov/industry/medical-products-rare-diseases-and-conditions/designating-orphan-product-drugs-and-"
    "biological-products";
inline constexpr const char* FDA_BIOLOGIC_TRANSITION_URL =
    "https://www.fda.gov/drugs/guidance-compliance-regulatory-information/deemed-be-license-provision-bpci-act";
inline constexpr const char* FDA_PURPLE_BOOK_URL = "https://purplebooksearch.fda.gov/";
inline constexpr const char* FDA_GREEN_BOOK_URL =
    "https://www.fda.gov/animal-veterinary/products/approved-animal-drug-products-green-book";

/// FDA's short meaning of an exclusivity code as the Orange Book lists it: numbered codes
/// ("ODE-412", "I-961") and starred ones ("NCE*") by their stem; "see FDA's code list" for a code
/// outside the table.
std::string exclusivity_meaning(std::string_view code);
/// Codes that protect a generic (ANDA) product, not the innovator's: PC, CGT.
bool is_generic_only_exclusivity(std::string_view code);

/// "YYYY-MM-DD" only.
std::optional<CivilDate> read_iso_date(std::string_view text);

/// One application seen on a day.
struct ProtectionOnDay {
  /// Patents expiring on or after the day, in expiry order (delist-requested ones included, marked).
  std::vector<ListedPatent> current_patents;
  int expired_patents = 0;
  /// The latest expiry among the current patents whose delisting was not requested.
  std::optional<CivilDate> last_patent_expiry;
  /// Exclusivities not yet expired (and those FDA dated "TBD"), generic-only codes left out.
  std::vector<ListedExclusivity> current_exclusivities;
  /// The latest of the last patent expiry and the current dated exclusivities.
  std::optional<CivilDate> last_listed_protection;
};

ProtectionOnDay protection_on(const ListedApplication& application, const CivilDate& day);

/// The last listed protection of a Drugs@FDA application ("NDA209637") in the profile's record,
/// seen on `day`: the ISO date, "None listed" when the application is listed with nothing current,
/// "Not listed" when the reference file has no entry, nullopt when the record does not hold it.
std::optional<std::string> last_listed_protection_text(const Profile& profile, const std::string& application_number,
                                                       const CivilDate& day);

/// One exclusivity FDA's rules could give the asset, worded so nothing says it will.
struct PotentialExclusivity {
  std::string rule;
  std::string length;
  std::string applies;
  std::string link;
};

std::vector<PotentialExclusivity> potential_exclusivities(const Profile& profile);

/// A prefilled search of the USPTO's Patent Public Search and of Google Patents for the terms.
std::string uspto_search_url(const std::string& terms);
std::string public_patent_search_url(const std::string& terms);

}  // namespace torvane
