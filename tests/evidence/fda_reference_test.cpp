/*
 * Checks how the FDA's Orange Book and Purple Book files are read and joined to applications known
 * from Drugs@FDA. The readers fill a book whose entries are found by a short application key;
 * listed_applications looks each approval up there and gives one row per application, and
 * protection_on then tells what of a row still stands on a given day. Dates and keys are tested
 * first because the later steps rest on them. The fixture helpers build fresh books for each test,
 * so the tests share no state.
 */
#include "evidence/fda_reference.h"

#include <gtest/gtest.h>

#include "core/listed_protection.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::fixture;

// Each reader returns an error message, or nothing on success, which is why success is
// EXPECT_FALSE. All three add to the same book, so products, patents and exclusivities of one
// application meet under one key.
OrangeBook fixture_book() {
  OrangeBook book;
  EXPECT_FALSE(read_orange_book_products(fixture("fda_reference/products_handwritten.txt"), book));
  EXPECT_FALSE(read_orange_book_patents(fixture("fda_reference/patent.txt"), book));
  EXPECT_FALSE(read_orange_book_exclusivity(fixture("fda_reference/exclusivity.txt"), book));
  return book;
}

// The year 2025 is the latest a licensure date may fall in, and it settles the century of
// two-digit years.
PurpleBook fixture_purple(const std::string& name) {
  PurpleBook book;
  EXPECT_FALSE(read_purple_book(fixture("fda_reference/" + name), 2025, book));
  return book;
}

// An empty brand leaves brand_names empty, so the product name has to come from the listing
// instead.
Approval approval(const std::string& number, const std::string& brand) {
  Approval a;
  a.application_number = number;
  if (!brand.empty()) a.brand_names = {brand};
  return a;
}

// A patent number can appear twice in one application, with and without the pediatric extension,
// so the number alone does not identify a row. The pointer leads into app and is good only as long
// as app lives; a missing patent gives null.
const ListedPatent* patent_of(const ListedApplication& app, const std::string& number, bool pediatric = false) {
  for (const auto& p : app.patents)
    if (p.number == number && p.pediatric_extension == pediatric) return &p;
  return nullptr;
}

// The bound year itself is allowed: 24-Jan-25 with 2025 stays 2025, while 2-Dec-94 with 2055 would
// be 2094 and falls back to 1994. Four-digit years are taken as written.
TEST(FdaReferenceDates, OrangeBookAndPurpleBookForms) {
  struct Case {
    std::string text;
    int latest_year;  // 0: an Orange Book date
    std::optional<CivilDate> expected;
  } cases[] = {
      {"Aug 7, 2022", 0, CivilDate{2022, 8, 7}},
      {"Dec 05, 2031", 0, CivilDate{2031, 12, 5}},
      {"Approved Prior to Jan 1, 1982", 0, std::nullopt},
      {"Feb 29, 2023", 0, std::nullopt},
      {"2031-12-05", 0, std::nullopt},
      {"", 0, std::nullopt},
      // A licensure date in a 2025 file is not in 2036.
      {"13-Feb-36", 2025, CivilDate{1936, 2, 13}},
      {"2-Dec-87", 2025, CivilDate{1987, 12, 2}},
      {"24-Jan-25", 2025, CivilDate{2025, 1, 24}},
      // Expiries are read with a bound thirty years on: 2036 lies ahead, 1994 behind.
      {"18-Mar-36", 2055, CivilDate{2036, 3, 18}},
      {"2-Dec-94", 2055, CivilDate{1994, 12, 2}},
      {"12/02/1987", 2025, CivilDate{1987, 12, 2}},
      {"2024-03-18", 2025, CivilDate{2024, 3, 18}},
      {"Date TBD", 2055, std::nullopt},
      {"31-Feb-30", 2055, std::nullopt},
      {"1-Foo-30", 2055, std::nullopt},
  };
  for (const auto& c : cases) {
    // A latest_year of 0 picks the Orange Book reader, which takes no bound because its dates
    // carry four-digit years.
    const auto got = c.latest_year ? read_purple_book_date(c.text, c.latest_year) : read_orange_book_date(c.text);
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// Drugs@FDA writes a long prefix and leading zeros, the files a single letter and sometimes fewer
// digits. Both are brought to one form, as ANDA078184 becomes A78184; a lookup with an unreduced
// number would find nothing.
TEST(FdaReferenceKeys, DrugsAtFdaNumbersMeetTheFiles) {
  EXPECT_EQ(application_key_of("NDA209637"), "N209637");
  EXPECT_EQ(application_key_of("NDA020610"), application_key("N", "020610"));
  EXPECT_EQ(application_key_of("ANDA078184"), "A78184");
  EXPECT_EQ(application_key_of("BLA021081"), application_key("B", "21081"));
  // An unknown prefix or a missing number gives an empty key instead of a guess.
  EXPECT_EQ(application_key_of("BN123"), "");
  EXPECT_EQ(application_key_of("N/A"), "");
  EXPECT_EQ(application_key_of("NDA"), "");
}

TEST(OrangeBookFiles, RealRowsReadWithTheirTraps) {
  const OrangeBook book = fixture_book();
  EXPECT_EQ(book.patents.rows, 234);
  EXPECT_EQ(book.patents.skipped, 0);
  EXPECT_EQ(book.exclusivities.rows, 34);
  EXPECT_EQ(book.products.rows, 21);
  EXPECT_EQ(book.latest_submission, (CivilDate{2026, 4, 20}));

  const auto* victoza = book.find("N22341");
  ASSERT_NE(victoza, nullptr);
  // The extension has a row of its own with its own later expiry and none of the claim flags, so
  // it is counted by its flag and must turn up exactly once.
  int pediatric = 0;
  for (const auto& p : victoza->patents)
    if (p.number == "8114833" && p.pediatric_extension) {
      ++pediatric;
      EXPECT_EQ(p.expiry, (CivilDate{2026, 2, 13}));
      EXPECT_FALSE(p.drug_substance || p.drug_product || p.delist_requested);
    }
  EXPECT_EQ(pediatric, 1);

  const auto* reissue = book.find("N204168");
  ASSERT_NE(reissue, nullptr);
  // Reissue patents start with letters, so patent numbers are kept as text.
  EXPECT_EQ(reissue->patents.at(0).number, "RE43879");

  const auto* esidrix = book.find("N11793");
  ASSERT_NE(esidrix, nullptr);
  // This phrase is no date to read_orange_book_date, so the product keeps the file's wording.
  EXPECT_EQ(esidrix->products.at(0).approval_date, "Approved Prior to Jan 1, 1982");
}

TEST(OrangeBookFiles, MalformedRowsAreSkippedAndCounted) {
  OrangeBook book;
  // Bad rows do not make the reader return an error; they are only counted, and reading goes on
  // with the next row.
  EXPECT_FALSE(read_orange_book_patents(fixture("fda_reference/patent-malformed-rows.txt"), book));
  // Two real rows and one with an empty submission date read; a bad day, an unknown type, a
  // number with a letter, an empty patent number, an ISO date and a line with no separators do not.
  EXPECT_EQ(book.patents.rows, 3);
  EXPECT_EQ(book.patents.skipped, 6);
  EXPECT_EQ(book.find("N209637")->patents.size(), 2u);
}

TEST(OrangeBookFiles, AHeaderWithoutItsColumnsIsRefused) {
  OrangeBook book;
  // Columns are found by name in the header, and the first one missing is named in the message.
  // The data row below the header is never used.
  EXPECT_EQ(read_orange_book_patents("Appl_Type~Appl_No~Product_No\r\nN~1~001\r\n", book),
            "patent.txt has no Patent_No column -- not an Orange Book data file");
  // A patent file handed to the exclusivity reader shares its leading columns, so the refusal
  // comes at the column that only an exclusivity file has.
  EXPECT_EQ(read_orange_book_exclusivity(fixture("fda_reference/patent.txt"), book),
            "exclusivity.txt has no Exclusivity_Code column -- not an Orange Book data file");
  EXPECT_EQ(read_orange_book_products("", book),
            "products.txt has no Appl_Type column -- not an Orange Book data file");
  // All three refused texts went to this one book, so a single check shows that none of them left
  // anything in it.
  EXPECT_TRUE(book.applications.empty());
}

TEST(PurpleBookFile, RealRowsByHeaderName) {
  // Both files must give the same entries, whatever stands ahead of the header row in the second.
  for (const std::string name : {"purplebook.csv", "purplebook-banner-handwritten.csv"}) {
    SCOPED_TRACE(name);
    const PurpleBook book = fixture_purple(name);
    EXPECT_EQ(book.rows.skipped, 0);

    const auto* antivenin = book.find("B101062");
    ASSERT_NE(antivenin, nullptr);
    EXPECT_EQ(antivenin->applicant, "Merck Sharp & Dohme LLC");

    const auto* lenmeldy = book.find("B125758");
    ASSERT_NE(lenmeldy, nullptr);
    EXPECT_EQ(lenmeldy->proprietary_name, "Lenmeldy");
    EXPECT_EQ(lenmeldy->first_licensure, (CivilDate{2024, 3, 18}));
    // Expiries need the later bound: 36 read with the licensure bound of 2025 would become 1936
    // and make a running exclusivity look long expired.
    EXPECT_EQ(lenmeldy->reference_product_exclusivity, (CivilDate{2036, 3, 18}));
    EXPECT_EQ(lenmeldy->orphan_exclusivity, (CivilDate{2031, 3, 18}));

    const auto* avtozma = book.find("B761420");
    ASSERT_NE(avtozma, nullptr);
    // A date still to be determined sets the flag and leaves the date empty, which keeps it apart
    // from a product with no such exclusivity.
    EXPECT_TRUE(avtozma->interchangeable_tbd);
    EXPECT_FALSE(avtozma->interchangeable_exclusivity);

    // Its strength cell holds a line break inside quotes.
    const auto* pegintron = book.find("B103949");
    ASSERT_NE(pegintron, nullptr);
    EXPECT_EQ(pegintron->proprietary_name, "Pegintron");

    const auto* prolastin = book.find("B103174");
    ASSERT_NE(prolastin, nullptr);
    // The commas belong to the value, so the cell must not be split at them.
    EXPECT_EQ(prolastin->proprietary_name, "prolastin,prolastin-c,prolastin-c liquid");
    EXPECT_EQ(prolastin->orphan_exclusivity, (CivilDate{1994, 12, 2}));
  }
  PurpleBook none;
  // The text opens with a UTF-8 byte order mark and has no row with the needed column, so it is
  // refused.
  EXPECT_EQ(read_purple_book("\xEF\xBB\xBFtitle only\r\n\r\n", 2025, none),
            "the file has no BLA Number column -- not a Purple Book data download");
}

TEST(ListedApplications, OneRowPerApplicationFromTheRightFile) {
  const OrangeBook orange = fixture_book();
  const PurpleBook purple = fixture_purple("purplebook.csv");
  // Six approvals give four rows: the repeated NDA209637 counts once and the approval without a
  // number is dropped. The rest keep their order, which the indexes below rely on.
  const auto rows = listed_applications(
      {approval("NDA209637", "OZEMPIC"), approval("NDA209637", "OZEMPIC"), approval("NDA213051", ""),
       approval("NDA999999", "NOWHERE"), approval("BLA125758", "LENMELDY"), approval("", "NO NUMBER")},
      &orange, &purple);
  ASSERT_EQ(rows.size(), 4u);

  const ListedApplication& ozempic = rows[0];
  EXPECT_EQ(ozempic.application, "NDA209637");
  EXPECT_EQ(ozempic.source, "Orange Book");
  EXPECT_TRUE(ozempic.listed);
  // Its four products' rows merge into one row per patent.
  EXPECT_EQ(ozempic.patents.size(), 18u);
  const auto* delisted = patent_of(ozempic, "RE46363");
  ASSERT_NE(delisted, nullptr);
  // A patent whose delisting was requested stays in the list and carries the flag.
  EXPECT_TRUE(delisted->delist_requested);
  const auto* substance = patent_of(ozempic, "8129343");
  ASSERT_NE(substance, nullptr);
  // The book holds expiries as dates; the joined row holds them as ISO text.
  EXPECT_EQ(substance->expiry, "2031-12-05");
  EXPECT_TRUE(substance->drug_substance && substance->drug_product);
  // The use codes of the merged rows are gathered in one list without repeats.
  EXPECT_EQ(substance->use_codes, (std::vector<std::string>{"U-2202", "U-3355", "U-3469"}));
  ASSERT_EQ(ozempic.exclusivities.size(), 1u);
  EXPECT_EQ(ozempic.exclusivities[0].code, "I-961");
  EXPECT_EQ(ozempic.exclusivities[0].meaning, "New indication");
  EXPECT_EQ(ozempic.exclusivities[0].expiry, "2028-01-28");

  EXPECT_EQ(rows[1].product, "RYBELSUS");  // named by the Orange Book's products when Drugs@FDA gave no brand
  // An application missing from a book that was read is still reported, as not listed and under
  // its Drugs@FDA brand.
  EXPECT_FALSE(rows[2].listed);
  EXPECT_EQ(rows[2].product, "NOWHERE");

  const ListedApplication& lenmeldy = rows[3];
  EXPECT_EQ(lenmeldy.source, "Purple Book");
  EXPECT_EQ(lenmeldy.first_licensure, "2024-03-18");
  ASSERT_EQ(lenmeldy.exclusivities.size(), 2u);
  EXPECT_EQ(lenmeldy.exclusivities[0].code, "Orphan");
  EXPECT_EQ(lenmeldy.exclusivities[0].expiry, "2031-03-18");
  EXPECT_EQ(lenmeldy.exclusivities[1].code, "Ref. Product");
  EXPECT_EQ(lenmeldy.exclusivities[1].expiry, "2036-03-18");

  // Without the Purple Book the biologic is left out, not reported as unlisted.
  EXPECT_EQ(listed_applications({approval("BLA125758", "LENMELDY")}, &orange, nullptr).size(), 0u);
}

TEST(ListedApplications, LastListedProtectionOfTheSemaglutideProducts) {
  const OrangeBook orange = fixture_book();
  const auto rows = listed_applications(
      {approval("NDA209637", "OZEMPIC"), approval("NDA213051", "RYBELSUS"), approval("NDA215256", "WEGOVY"),
       approval("NDA218316", "WEGOVY"), approval("NDA022341", "VICTOZA"), approval("NDA206073", "")},
      &orange, nullptr);
  struct Case {
    std::string application;
    CivilDate day;
    // Current and expired patents add up to all the patents of the row: 7 + 11 and 12 + 6 both
    // give Ozempic's 18.
    size_t current_patents;
    int expired;
    // An empty text means that no such date exists. The two dates agree in these cases because no
    // exclusivity outlasts the last patent.
    std::string last_patent, last_protection;
    std::vector<std::string> exclusivities;
  } cases[] = {
      {"NDA209637", {2026, 12, 18}, 7, 11, "2038-10-10", "2038-10-10", {"I-961"}},
      {"NDA209637", {2026, 4, 1}, 12, 6, "2038-10-10", "2038-10-10", {"I-961"}},
      {"NDA213051", {2026, 12, 18}, 15, 1, "2039-02-01", "2039-02-01", {"I-976"}},
      {"NDA215256", {2026, 4, 1}, 10, 1, "2041-02-17", "2041-02-17", {"D-190", "I-935", "I-973"}},
      {"NDA215256", {2026, 12, 18}, 10, 1, "2041-02-17", "2041-02-17", {"I-935", "I-973"}},
      {"NDA218316", {2026, 12, 18}, 7, 1, "2039-02-01", "2039-02-01", {"I-935", "NP"}},
      // The pediatric extension of 8114833 ended on 2026-02-13.
      {"NDA022341", {2026, 2, 13}, 3, 1, "2037-07-09", "2037-07-09", {}},
      {"NDA022341", {2026, 2, 14}, 2, 2, "2037-07-09", "2037-07-09", {}},
      // Its one patent is still listed but its delisting was requested: shown, never protection.
      {"NDA206073", {2026, 12, 18}, 1, 0, "", "", {}},
      // Everything in the past.
      {"NDA209637", {2042, 1, 1}, 0, 18, "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.application + " on " + iso_text(c.day));
    // The row is looked up by application, so the cases do not depend on the order of the
    // approvals. The assertion after it must come before the row is dereferenced.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const ListedApplication& r) { return r.application == c.application; });
    ASSERT_NE(row, rows.end());
    const ProtectionOnDay view = protection_on(*row, c.day);
    // A patent still counts on its expiry day: NDA022341 has 3 current patents on 2026-02-13 and 2
    // the day after.
    EXPECT_EQ(view.current_patents.size(), c.current_patents);
    EXPECT_EQ(view.expired_patents, c.expired);
    EXPECT_EQ(view.last_patent_expiry ? iso_text(*view.last_patent_expiry) : "", c.last_patent);
    EXPECT_EQ(view.last_listed_protection ? iso_text(*view.last_listed_protection) : "", c.last_protection);
    std::vector<std::string> codes;
    for (const auto& e : view.current_exclusivities) codes.push_back(e.code);
    // The order of the codes is compared too. Between the two days tested for NDA215256, D-190
    // runs out and the other two remain.
    EXPECT_EQ(codes, c.exclusivities);
  }
}

}  // namespace
}  // namespace torvane
