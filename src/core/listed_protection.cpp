/*
 * Judges listed patents and exclusivities against a given day, and lists the exclusivities that
 * FDA's rules might give the asset. protection_on does the dating: it reads each expiry, drops
 * what has passed and keeps the latest remaining date, which last_listed_protection_text turns
 * into a short answer for one application. Codes are compared by their stem throughout, so
 * numbered and starred forms behave alike. potential_exclusivities works from the profile's entity
 * type, context and orphan designations instead of from listings.
 */
#include "core/listed_protection.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/http.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// FDA's exclusivity code list (the Orange Book's "Exclusivity Terms"), by code stem.
constexpr std::pair<std::string_view, std::string_view> EXCLUSIVITY_MEANINGS[] = {
    {"NCE", "New chemical entity"},
    {"NP", "New product"},
    {"NPP", "New patient population"},
    {"NS", "New strength"},
    {"NDF", "New dosage form"},
    {"NR", "New route"},
    {"NC", "New combination"},
    {"NE", "New ester or salt of an active ingredient"},
    {"RTO", "Rx to OTC switch"},
    {"PED", "Pediatric exclusivity"},
    {"ODE", "Orphan drug exclusivity"},
    {"GAIN", "Generating Antibiotic Incentives Now (qualified infectious disease product)"},
    {"PC", "Patent challenge (a generic's 180 days)"},
    {"CGT", "Competitive generic therapy"},
    {"I", "New indication"},
    {"D", "New dosing schedule"},
    {"M", "Miscellaneous"},
};

// Stops at the first hyphen, star or white space and uppercases the rest: "ode-412" becomes "ODE"
// and "NCE*" becomes "NCE".
std::string code_stem(std::string_view code) {
  std::string stem;
  for (char c : code) {
    if (c == '-' || c == '*' || std::isspace(static_cast<unsigned char>(c))) break;
    stem += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return stem;
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A context's "31 amino acids", "31-amino-acid", "31 residues" or "31-mer", when it names one count.
std::optional<int> amino_acid_count(const std::string& context) {
  // Takes each run of digits and looks at the word after it. In "a 31-amino-acid chain" the digits
  // give 31, the hyphen is skipped and "amino-acid" matches. In "30-31 residues" the 30 is
  // followed by another number, so only 31 counts.
  const std::string lower = to_lower(context);
  std::optional<int> found;
  for (size_t i = 0; i < lower.size(); ++i) {
    // Starts only at the first digit of a run, so the tail of a longer number is not read as a
    // count of its own.
    if (!std::isdigit(static_cast<unsigned char>(lower[i])) ||
        (i > 0 && std::isdigit(static_cast<unsigned char>(lower[i - 1]))))
      continue;
    // At most five digits are taken, which keeps std::stoi below within int. A longer run leaves a
    // digit in the next place, so no unit matches and the number is ignored.
    size_t end = i;
    while (end < lower.size() && std::isdigit(static_cast<unsigned char>(lower[end])) && end - i < 5) ++end;
    size_t word = end;
    while (word < lower.size() && (lower[word] == ' ' || lower[word] == '-')) ++word;
    const std::string_view rest = std::string_view(lower).substr(word);
    // The short units "mer" and "aa" need a space or the end of the text after them, so "31
    // merged" is not taken for a length.
    if (rest.starts_with("amino acid") || rest.starts_with("amino-acid") || rest.starts_with("residue") ||
        rest.starts_with("mer ") || rest == "mer" || rest.starts_with("aa ") || rest == "aa") {
      const int count = std::stoi(lower.substr(i, end - i));
      // Two different counts leave the length unknown, since nothing tells which one is the
      // asset's; the same count repeated is fine.
      if (found && *found != count) return std::nullopt;
      found = count;
    }
    i = end;
  }
  return found;
}

}  // namespace

std::string exclusivity_meaning(std::string_view code) {
  const std::string stem = code_stem(code);
  // The whole stem must be equal, so "NPP" is not mistaken for "NP" and the order of the table
  // does not matter.
  for (const auto& [key, meaning] : EXCLUSIVITY_MEANINGS)
    if (stem == key) return std::string(meaning);
  return "see FDA's code list";
}

bool is_generic_only_exclusivity(std::string_view code) {
  const std::string stem = code_stem(code);
  return stem == "PC" || stem == "CGT";
}

std::optional<CivilDate> read_iso_date(std::string_view t) {
  // Length, hyphens and digits are checked before any conversion, so std::stoi cannot throw on odd
  // text such as "TBD". The calendar check afterwards turns away well-formed but impossible dates
  // such as 2030-02-30.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !is_digits(t.substr(0, 4)) || !is_digits(t.substr(5, 2)) ||
      !is_digits(t.substr(8, 2)))
    return std::nullopt;
  const CivilDate date{std::stoi(std::string(t.substr(0, 4))), std::stoi(std::string(t.substr(5, 2))),
                       std::stoi(std::string(t.substr(8, 2)))};
  if (!is_real_date(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

ProtectionOnDay protection_on(const ListedApplication& application, const CivilDate& day) {
  ProtectionOnDay view;
  // Keeps the later of two dates; an empty slot takes the first date it is offered.
  auto later = [](std::optional<CivilDate>& kept, const CivilDate& date) {
    if (!kept || date > kept) kept = date;
  };
  for (const auto& patent : application.patents) {
    const auto expiry = read_iso_date(patent.expiry);
    // A patent without a readable date is left out entirely, neither current nor counted as
    // expired. Undated exclusivities are treated differently below.
    if (!expiry) continue;
    // The expiry day itself still counts as protected: seen on 2030-05-01, a patent expiring that
    // day is current and one expiring 2030-04-30 is expired.
    if (*expiry < day) {
      ++view.expired_patents;
      continue;
    }
    view.current_patents.push_back(patent);
    // A patent with a delisting request stays in the list but does not extend the last expiry
    // date.
    if (!patent.delist_requested) later(view.last_patent_expiry, *expiry);
  }
  // Comparing the texts gives date order because only strict YYYY-MM-DD values got this far; the
  // stable sort keeps the record's order for equal dates.
  std::stable_sort(view.current_patents.begin(), view.current_patents.end(),
                   [](const ListedPatent& a, const ListedPatent& b) { return a.expiry < b.expiry; });
  // The patents' date is the starting point that exclusivities can only push later. With patents
  // ending 2031-03-01 and an exclusivity ending 2032-01-10, last_patent_expiry stays 2031-03-01
  // and this becomes 2032-01-10.
  view.last_listed_protection = view.last_patent_expiry;
  for (const auto& exclusivity : application.exclusivities) {
    if (is_generic_only_exclusivity(exclusivity.code)) continue;
    const auto expiry = read_iso_date(exclusivity.expiry);
    // An exclusivity without a readable date is kept as current, but it has no date to add to the
    // last protection.
    if (expiry && *expiry < day) continue;
    view.current_exclusivities.push_back(exclusivity);
    if (expiry) later(view.last_listed_protection, *expiry);
  }
  return view;
}

std::optional<std::string> last_listed_protection_text(const Profile& profile, const std::string& application_number,
                                                       const CivilDate& day) {
  if (!profile.patents_exclusivity) return std::nullopt;
  for (const auto& application : profile.patents_exclusivity->applications) {
    // The number must match exactly, and the first application that matches settles the answer.
    if (application.application != application_number) continue;
    if (!application.listed) return "Not listed";
    const auto last = protection_on(application, day).last_listed_protection;
    return last ? iso_text(*last) : "None listed";
  }
  return std::nullopt;
}

// The first row depends on the entity type; the later rows are added in a fixed order, two of them
// skipped for biologics. The conditions are written into the row texts, so a row's presence does
// not mean the asset qualifies.
std::vector<PotentialExclusivity> potential_exclusivities(const Profile& profile) {
  std::vector<PotentialExclusivity> rows;
  const std::string& type = profile.intake.entity_type;
  // An unset flag counts as not being a specific product, so the new chemical entity row then says
  // it cannot be judged.
  const bool named = profile.class_expansion.is_specific_product.value_or(false);
  const std::string nce_rule = "New chemical entity (NCE)";
  const std::string nce_length = "5 years from approval";
  if (type == "biologic_gene_cell_therapy") {
    rows.push_back({"Biologic reference-product exclusivity", "12 years from first licensure",
                    "A biologic licensed under a full BLA (351(a)); no biosimilar can be approved until it ends.",
                    FDA_PURPLE_BOOK_URL});
  } else if (type == "peptide") {
    // The length decides the route: 40 gives the drug row, 41 the biologic row, and a missing or
    // contradictory count gives a row explaining both.
    const auto count = amino_acid_count(profile.intake.context.value_or(""));
    if (!count) {
      rows.push_back({"Peptide route: drug or biologic", "depends on length",
                      "The amino-acid count is not known: a peptide of 40 amino acids or fewer is a drug (NDA) and "
                      "could earn NCE exclusivity (5 years) if its active moiety is new; a longer one is a biologic "
                      "(BLA) and could earn reference-product exclusivity (12 years).",
                      FDA_BIOLOGIC_TRANSITION_URL});
    } else if (*count > 40) {
      rows.push_back({"Biologic reference-product exclusivity", "12 years from first licensure",
                      "At " + std::to_string(*count) +
                          " amino acids the asset is a biologic (longer than 40), licensed under a BLA.",
                      FDA_BIOLOGIC_TRANSITION_URL});
    } else {
      rows.push_back({nce_rule, nce_length,
                      "At " + std::to_string(*count) +
                          " amino acids the asset is a drug (40 or fewer, NDA); NCE exclusivity applies only if its "
                          "active moiety has never been approved.",
                      FDA_BIOLOGIC_TRANSITION_URL});
    }
  } else {
    rows.push_back({nce_rule, nce_length,
                    named ? "Only if the molecule's active moiety has never been approved by FDA in any application."
                          : "Cannot be judged: \"" + profile.intake.molecule +
                                "\" names a mechanism or class, not one molecule, and NCE exclusivity belongs to a "
                                "specific active moiety never approved before.",
                    FDA_PATENTS_EXCLUSIVITY_FAQ_URL});
  }
  if (type != "biologic_gene_cell_therapy")
    rows.push_back({"New clinical investigation", "3 years",
                    "For a later approval (a new indication, dosage form or population) that needed new clinical "
                    "studies run by the applicant.",
                    FDA_PATENTS_EXCLUSIVITY_FAQ_URL});
  const bool designated = std::any_of(
      profile.orphan_drug.designations.begin(), profile.orphan_drug.designations.end(), [](const Designation& d) {
        return to_lower(service_text(d.designation_status)).find("designated") != std::string::npos;
      });
  rows.push_back({"Orphan drug exclusivity", "7 years from approval",
                  designated ? "An orphan designation matching the molecule was found in this run; the 7 years run "
                               "from approval for the designated use."
                             : "Only with an orphan designation for a rare disease (fewer than 200,000 US patients); "
                               "none was found for this molecule in this run.",
                  FDA_ORPHAN_DESIGNATION_URL});
  rows.push_back({"Pediatric exclusivity", "+6 months",
                  "Added to existing patents and exclusivities when FDA-requested pediatric studies are completed.",
                  FDA_PATENTS_EXCLUSIVITY_FAQ_URL});
  if (type != "biologic_gene_cell_therapy")
    rows.push_back({"Qualified infectious disease product (GAIN)", "+5 years",
                    "Added to NCE, new-investigation or orphan exclusivity for an antibacterial or antifungal drug "
                    "against a serious or life-threatening infection.",
                    FDA_PATENTS_EXCLUSIVITY_FAQ_URL});
  return rows;
}

// The quotes are added before encoding, so they become part of the query and the terms are
// searched as one phrase.
std::string uspto_search_url(const std::string& terms) {
  return "https://ppubs.uspto.gov/pubwebapp/external.html?q=" + form_encode("\"" + terms + "\"") + "&db=USPAT,US-PGPUB";
}

std::string public_patent_search_url(const std::string& terms) {
  return "https://patents.google.com/?q=" + form_encode("\"" + terms + "\"");
}

}  // namespace torvane
