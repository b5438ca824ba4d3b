/*
 * Checks how listed patents and exclusivities become dates and wording for a profile. Codes are
 * first given a meaning, then protection_on reduces one application to what still counts on a
 * given day, and last_listed_protection_text looks an application up in the profile's record and
 * words the result. The remaining tests cover the exclusivities an asset might earn, judged from
 * its intake, and the prefilled patent search links.
 */
#include "core/listed_protection.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

// The stem is what stands before a "-" number or a trailing "*": ODE-412 and ODE* both read as
// ODE. The whole stem has to match, so NEW is not taken for NP or NCE, and an unknown or empty
// code points to FDA's list.
TEST(ExclusivityMeaning, FdaCodesByTheirStem) {
  const std::pair<std::string, std::string> cases[] = {
      {"NCE", "New chemical entity"},      {"NCE*", "New chemical entity"}, {"ODE-412", "Orphan drug exclusivity"},
      {"ODE*", "Orphan drug exclusivity"}, {"I-961", "New indication"},     {"D-190", "New dosing schedule"},
      {"M-14", "Miscellaneous"},           {"NP", "New product"},           {"NPP", "New patient population"},
      {"RTO", "Rx to OTC switch"},         {"W", "see FDA's code list"},    {"", "see FDA's code list"},
      {"NEW", "see FDA's code list"},
  };
  for (const auto& [code, meaning] : cases) EXPECT_EQ(exclusivity_meaning(code), meaning) << code;
  // The codes that protection_on leaves out, as the table in the next test shows. PED is not one
  // of them.
  EXPECT_TRUE(is_generic_only_exclusivity("PC"));
  EXPECT_TRUE(is_generic_only_exclusivity("CGT"));
  EXPECT_FALSE(is_generic_only_exclusivity("PED"));
}

// Every application built here has the number NDA000001, which the lookups in the record test rely
// on.
ListedApplication application_with(std::vector<ListedPatent> patents, std::vector<ListedExclusivity> exclusivities) {
  ListedApplication app{"PRODUCT",    "NDA000001",        "Orange Book",           true,
                        std::nullopt, std::move(patents), std::move(exclusivities)};
  return app;
}

TEST(ProtectionOn, WhatCountsAsListedProtection) {
  // All rows are judged on this day. An expiry on 2026-06-01 still counts, one on 2026-05-31 has
  // passed.
  const CivilDate day{2026, 6, 1};
  struct Case {
    std::string name;
    ListedApplication app;
    // An empty text stands for no date. last_protection is the later of the last patent and the
    // last dated exclusivity: 2027-05-31 and 2031-01-01 give 2031-01-01.
    std::string last_patent, last_protection;
    // Counts what is shown, dated or not, so it can be 1 while last_protection is empty, as in the
    // "Date TBD" row.
    size_t exclusivities_shown;
  } cases[] = {
      {"a delist-requested patent is shown but is not protection",
       application_with(
           {{"1", "2030-01-01", true, true, {}, false, false}, {"2", "2035-01-01", false, true, {}, true, false}}, {}),
       "2030-01-01", "2030-01-01", 0},
      {"a generic's codes are left out",
       application_with({}, {{"PC", "", "2029-01-01"}, {"CGT", "", "2029-02-01"}, {"NCE", "", "2027-01-01"}}), "",
       "2027-01-01", 1},
      {"an exclusivity later than every patent",
       application_with({{"1", "2027-05-31", false, true, {}, false, false}}, {{"ODE-1", "", "2031-01-01"}}),
       "2027-05-31", "2031-01-01", 1},
      {"the day itself still counts, the day before does not",
       application_with({{"1", "2026-06-01", false, true, {}, false, false}}, {{"I-1", "", "2026-05-31"}}),
       "2026-06-01", "2026-06-01", 0},
      {"a date FDA left to be determined is shown, not dated",
       application_with({}, {{"First interchangeable", "", "Date TBD"}}), "", "", 1},
      {"an unreadable expiry is neither shown nor counted",
       application_with({{"1", "soon", false, true, {}, false, false}}, {}), "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProtectionOnDay view = protection_on(c.app, day);
    // Both dates are optional; an absent one becomes the empty text the table uses.
    EXPECT_EQ(view.last_patent_expiry ? iso_text(*view.last_patent_expiry) : "", c.last_patent);
    EXPECT_EQ(view.last_listed_protection ? iso_text(*view.last_listed_protection) : "", c.last_protection);
    EXPECT_EQ(view.current_exclusivities.size(), c.exclusivities_shown);
  }
}

TEST(ListedProtectionRecord, ReadsBackWhatItWrote) {
  Profile profile;
  // Without a record the member is left out altogether, not written as null, and the lookup below
  // gives no text at all.
  EXPECT_FALSE(to_json(profile).contains("patents_exclusivity"));
  EXPECT_EQ(last_listed_protection_text(profile, "NDA209637", {2026, 1, 1}), std::nullopt);

  PatentExclusivityRecord record;
  record.releases.push_back(
      {"Orange Book", "http://127.0.0.1:1/ob.zip", "2026-04-20", "2026-05-01", std::nullopt, true});
  record.applications.push_back(application_with({{"RE46363", "2031-12-05", true, false, {"U-1", "U-2"}, true, true}},
                                                 {{"I-961", "New indication", "2028-01-28"}}));
  record.applications.push_back(ListedApplication{"GONE", "NDA000002", "Orange Book", false, std::nullopt, {}, {}});
  profile.patents_exclusivity = record;
  const Json written = to_json(profile);
  // The two JSON forms are compared, so a member lost in reading would be missing from the second
  // one.
  EXPECT_EQ(to_json(read_profile(written)), written);
  // The record has to be the last member of the written profile.
  EXPECT_EQ(written.back(), to_json(record));

  // The patent runs to 2031-12-05 but is marked like the delist-requested one in the table above,
  // so the exclusivity's 2028-01-28 is the last protection.
  EXPECT_EQ(last_listed_protection_text(profile, "NDA000001", {2026, 1, 1}), "2028-01-28");
  // By 2029 that exclusivity has ended too. The application is still listed, so the text differs
  // from the "Not listed" of NDA000002, and NDA000003, which is not in the record, gives no text.
  EXPECT_EQ(last_listed_protection_text(profile, "NDA000001", {2029, 1, 1}), "None listed");
  EXPECT_EQ(last_listed_protection_text(profile, "NDA000002", {2026, 1, 1}), "Not listed");
  EXPECT_EQ(last_listed_protection_text(profile, "NDA000003", {2026, 1, 1}), std::nullopt);
}

// The entity type picks the set of rows, and the first row depends on what is known of the asset.
// For a peptide that is the amino-acid count read from the context: 31 falls on the drug side, 45
// on the biologic side. With no count, or two different ones, the first row names both routes.
TEST(PotentialExclusivities, ByEntityTypeAndWhatIsKnown) {
  struct Case {
    std::string name, entity_type, context;
    bool specific_product;
    // first_applies_starts is only the opening of the first row's text; the rest is free to
    // change.
    std::string first_rule, first_applies_starts;
    size_t rows;
  } cases[] = {
      {"a mechanism cannot be judged a new chemical entity", "small_molecule", "", false, "New chemical entity (NCE)",
       "Cannot be judged: \"GLP-1 receptor agonist\" names a mechanism", 5},
      {"a named molecule", "small_molecule", "", true, "New chemical entity (NCE)",
       "Only if the molecule's active moiety has never been approved", 5},
      {"a peptide of unknown length names both routes", "peptide", "once-weekly injection", false,
       "Peptide route: drug or biologic", "The amino-acid count is not known", 5},
      {"a short peptide is a drug", "peptide", "a 31-amino-acid analogue", false, "New chemical entity (NCE)",
       "At 31 amino acids the asset is a drug", 5},
      {"a long peptide is a biologic", "peptide", "a 45 residue chain", false, "Biologic reference-product exclusivity",
       "At 45 amino acids the asset is a biologic", 5},
      {"two counts are not one", "peptide", "31 amino acids, or 45 amino acids", false,
       "Peptide route: drug or biologic", "The amino-acid count is not known", 5},
      {"a biologic", "biologic_gene_cell_therapy", "", false, "Biologic reference-product exclusivity", "A biologic",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile;
    profile.intake.entity_type = c.entity_type;
    // The first row of the table expects this text quoted back in its answer.
    profile.intake.molecule = "GLP-1 receptor agonist";
    profile.intake.context = c.context;
    profile.class_expansion.is_specific_product = c.specific_product;
    const auto rows = potential_exclusivities(profile);
    // Stops the test on a wrong count, because rows[0] is read next.
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows[0].rule, c.first_rule);
    EXPECT_EQ(rows[0].applies.substr(0, c.first_applies_starts.size()), c.first_applies_starts);
    for (const auto& row : rows) {
      EXPECT_EQ(row.link.substr(0, 8), "https://");
      // The rows state conditions and must not promise an exclusivity.
      EXPECT_EQ(row.applies.find("will receive"), std::string::npos);
    }
  }
}

TEST(PatentSearchLinks, PrefilledWithTheQuotedTerms) {
  // The term is wrapped in quotes, encoded as %22, so it is searched as a phrase, and spaces
  // become "+".
  EXPECT_EQ(uspto_search_url("GLP-1 receptor agonist"),
            "https://ppubs.uspto.gov/pubwebapp/external.html?q=%22GLP-1+receptor+agonist%22&db=USPAT,US-PGPUB");
  // The ampersand has to be encoded as %26; left bare it would end the q parameter and cut the
  // term to "semaglutide ".
  EXPECT_EQ(public_patent_search_url("semaglutide & co"), "https://patents.google.com/?q=%22semaglutide+%26+co%22");
}

}  // namespace
}  // namespace torvane
