/*
 * Tests the search for listed patents and exclusivities in FDA's reference files, with downloads
 * served from a loopback server and copies kept in a temporary folder. A fixed clock sets the day
 * of each search, so a test ages the kept copy by searching again with a later clock. Searches
 * within one test share the server and the folder, and the request count shows whether the copy
 * was reused, asked about again or fallen back on. The last test checks the order in which Purple
 * Book addresses are tried.
 */
#include "evidence/reference_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/listed_protection.h"
#include "fakes.h"
#include "loopback_server.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::LoopbackServer;
using testing::TestContext;

// Used twice: sent with the zip, then expected back word for word as If-Modified-Since. It is also
// where the file date 2026-04-20 comes from.
const char* const LAST_MODIFIED = "Mon, 20 Apr 2026 09:00:00 GMT";

// The members are filled by position, so the empty ones are there only to reach the header list at
// the end.
CannedResponse orange_book_zip() {
  return CannedResponse{200,
                        testing::fixture("fda_reference/orange_book_products_handwritten.zip"),
                        "application/zip",
                        {},
                        false,
                        {},
                        {{"Last-Modified", LAST_MODIFIED}}};
}

Approval approval(const std::string& number, const std::string& brand) {
  Approval a;
  a.application_number = number;
  a.brand_names = {brand};
  return a;
}

// All three carry NDA numbers, which lead to the Orange Book; a BLA number leads to the Purple
// Book instead.
const std::vector<Approval> SEMAGLUTIDE = {approval("NDA209637", "OZEMPIC"), approval("NDA213051", "RYBELSUS"),
                                           approval("NDA215256", "WEGOVY")};

class ReferenceStore : public ::testing::Test {
 protected:
  // tc is built from server.base(), which works because members are initialised in declaration
  // order and server is declared first. The settings are copied into the context at the end, once
  // the addresses and the folder are filled in.
  ReferenceStore() : tc(server.base()) {
    files.orange_book_url = server.base() + "/media/76860/download";
    files.purple_book_url = server.base() + "/purplebook.csv";
    // Two levels below the temporary folder and not created here, so the store has to make the
    // folders itself.
    files.cache_dir = (std::filesystem::path(cache.path()) / "torvane" / "reference").string();
    tc.ctx->reference_files = files;
  }

  // Only the clock differs from one search to the next; the server and the kept files carry over.
  // The result is nullopt when there was nothing to look up, which is different from a record of a
  // failed lookup.
  std::optional<PatentExclusivityRecord> search(Clock& clock, const std::vector<Approval>& approvals = SEMAGLUTIDE) {
    Context ctx = tc.ctx->with_clock(clock);
    return search_patents_and_exclusivity(ctx, approvals);
  }

  // With the error code passed in, a folder that does not exist gives an empty iteration and a
  // count of 0 instead of an exception.
  size_t kept_files() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(files.cache_dir, ec)) n += entry.is_regular_file();
    return n;
  }

  LoopbackServer server;
  testing::TempFolder cache;
  ReferenceFiles files;
  TestContext tc;
};

TEST_F(ReferenceStore, SemaglutideProductsFromALoopbackOrangeBook) {
  server.on("/media/76860/download", orange_book_zip());
  testing::FixedClock day(2026, 4, 22);
  const auto record = search(day);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->lookup.answered());
  ASSERT_EQ(record->releases.size(), 1u);
  EXPECT_EQ(record->releases[0].file_date, "2026-04-20");
  EXPECT_EQ(record->releases[0].fetched, "2026-04-22");
  EXPECT_EQ(record->releases[0].address, files.orange_book_url);
  EXPECT_EQ(record->releases[0].note, std::nullopt);

  ASSERT_EQ(record->applications.size(), 3u);
  // The same day as the search clock, because the last listed protection is worked out as of a
  // given date.
  const CivilDate today{2026, 4, 22};
  const std::pair<std::string, std::string> expected[] = {
      {"OZEMPIC", "2038-10-10"}, {"RYBELSUS", "2039-02-01"}, {"WEGOVY", "2041-02-17"}};
  // The applications come back in the order of the approvals passed in, so they are compared by
  // index.
  for (size_t i = 0; i < 3; ++i) {
    const auto& app = record->applications[i];
    EXPECT_EQ(app.product, expected[i].first);
    EXPECT_EQ(iso_text(*protection_on(app, today).last_listed_protection), expected[i].second);
    for (const auto& e : app.exclusivities) EXPECT_NE(e.meaning, "see FDA's code list") << e.code;
  }
  // One download leaves two files in the folder, not one. Later tests rely on this count to show
  // that nothing was added or lost.
  EXPECT_EQ(kept_files(), 2u);
  EXPECT_EQ(tc.lines().back(), "  Listed patents and exclusivities: 3 comparator applications");
}

TEST_F(ReferenceStore, AKeptCopyIsUsedForAMonthThenAskedAgainConditionally) {
  server.on_sequence("/media/76860/download", {orange_book_zip(), CannedResponse{304, ""}});
  // Counted from 1 April: 30 April is 29 days on and reuses the copy, 1 May is 30 days on and asks
  // again. On 2 May the age is one day, because the 304 renewed the date.
  testing::FixedClock first(2026, 4, 1), within(2026, 4, 30), after(2026, 5, 1), next(2026, 5, 2);
  ASSERT_TRUE(search(first));
  ASSERT_TRUE(search(within));
  EXPECT_EQ(server.requests().size(), 1u);

  const auto refreshed = search(after);
  ASSERT_TRUE(refreshed);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].if_modified_since, LAST_MODIFIED);
  EXPECT_EQ(refreshed->releases[0].fetched, "2026-05-01");
  // The 304 has no body, so these three applications must have been read from the kept copy.
  EXPECT_EQ(refreshed->applications.size(), 3u);
  // Not modified still counts as fetched: the next day asks nothing.
  ASSERT_TRUE(search(next));
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ReferenceStore, WhenFdaCannotBeReachedOrSendsSomethingElse) {
  struct Case {
    std::string name;
    CannedResponse later;
    // Only the beginning is compared, since the rest of the note includes an address that changes
    // with the loopback port.
    std::string note_starts;
  } cases[] = {
      {"an error status", CannedResponse{503, "down for maintenance", "text/plain"},
       "FDA could not be reached (503 Service Unavailable for url: "},
      {"a page in place of the zip", CannedResponse{200, "<html>moved</html>", "text/html"},
       "FDA could not be reached (not FDA's Orange Book zip (not a zip archive) at "},
      {"a zip without the patent file",
       CannedResponse{200, testing::fixture("fda_reference/orange_book_products_handwritten.zip").substr(0, 400),
                      "application/zip"},
       "FDA could not be reached (not FDA's Orange Book zip ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's files, so each case starts by downloading a good copy of its own.
    std::filesystem::remove_all(files.cache_dir);
    server.on_sequence("/media/76860/download", {orange_book_zip(), c.later});
    // 1 April to 1 June is 61 days, well past the month, so the second search has to ask the
    // server and meets the bad answer.
    testing::FixedClock first(2026, 4, 1), later(2026, 6, 1);
    ASSERT_TRUE(search(first));
    const auto kept = read_file(files.cache_dir + "/" +
                                std::filesystem::directory_iterator(files.cache_dir)->path().filename().string());
    const auto record = search(later);
    ASSERT_TRUE(record);
    // A failed refresh still counts as answered because the older copy was read; the note carries
    // the reason and the date of the copy used.
    EXPECT_TRUE(record->lookup.answered());
    ASSERT_TRUE(record->releases[0].note);
    EXPECT_EQ(record->releases[0].note->rfind(c.note_starts, 0), 0u) << *record->releases[0].note;
    EXPECT_NE(record->releases[0].note->find("; the copy downloaded 2026-04-01 was used"), std::string::npos);
    EXPECT_EQ(record->applications.size(), 3u);
    // The good copy was not replaced.
    EXPECT_EQ(kept_files(), 2u);
  }
}

TEST_F(ReferenceStore, NoCopyAndNoAnswerLeavesAClearLine) {
  server.on("/media/76860/download", CannedResponse{404, "not here", "text/plain"});
  testing::FixedClock day(2026, 4, 1);
  const auto record = search(day);
  // A record is returned even though nothing could be read, so that the reason reaches the report.
  // The release is listed but marked as not read.
  ASSERT_TRUE(record);
  EXPECT_EQ(record->lookup.state, LookupStatus::State::failed);
  EXPECT_EQ(record->lookup.reason,
            "no copy of FDA's Orange Book is kept and none could be downloaded (404 Not Found for url: " +
                files.orange_book_url + ")");
  ASSERT_EQ(record->releases.size(), 1u);
  EXPECT_FALSE(record->releases[0].read);
  // Nothing is said of the applications: the report says the file could not be read.
  EXPECT_TRUE(record->applications.empty());
  // The body of an error answer must not be kept, or the next search would take it for a copy.
  EXPECT_EQ(kept_files(), 0u);
}

TEST_F(ReferenceStore, ABiologicGetsItsPurpleBookDates) {
  server.on("/purplebook.csv", CannedResponse{200, testing::fixture("fda_reference/purplebook.csv"), "text/csv"});
  testing::FixedClock day(2026, 4, 1);
  const auto record = search(day, {approval("BLA125758", "LENMELDY")});
  ASSERT_TRUE(record);
  ASSERT_EQ(record->applications.size(), 1u);
  EXPECT_EQ(record->applications[0].source, "Purple Book");
  EXPECT_EQ(record->applications[0].first_licensure, "2024-03-18");
  Profile profile;
  profile.patents_exclusivity = record;
  // This function takes a whole profile, so the record is wrapped in one. The expected date is
  // twelve years to the day after the first licensure, 2024-03-18.
  EXPECT_EQ(last_listed_protection_text(profile, "BLA125758", {2026, 4, 1}), "2036-03-18");
  // No drug application, so the Orange Book was not asked.
  EXPECT_TRUE(server.requests_to("/media/76860/download").empty());
}

TEST_F(ReferenceStore, NothingIsAskedWithoutSettingsOrApplications) {
  testing::FixedClock day(2026, 4, 1);
  // "N/A" is not an application number, so there is nothing to look up although the settings are
  // in place.
  EXPECT_EQ(search(day, {approval("N/A", "UNNUMBERED")}), std::nullopt);
  // Works for the next search because search() takes its context from tc.ctx on every call.
  tc.ctx->reference_files.reset();
  EXPECT_EQ(search(day), std::nullopt);
  EXPECT_TRUE(server.requests().empty());
}

TEST(PurpleBookAddresses, TheSettingThePagesLinkThenTheMonthPattern) {
  LoopbackServer server;
  server.on("/downloads", CannedResponse{200,
                                         "<a href=\"/drugsatfda_docs/PurpleBook/2026/"
                                         "purplebook-search-march-data-download.csv\">March 2026</a>",
                                         "text/html"});
  TestContext tc(server.base());
  ReferenceFiles files;
  files.purple_book_page_url = server.base() + "/downloads";
  // Mid-January puts the previous month in the previous year, so the pattern must give 2026 for
  // January and 2025 for December.
  testing::FixedClock day(2026, 1, 15);
  Context ctx = tc.ctx->with_clock(day);
  const std::string prefix = "https://www.accessdata.fda.gov/drugsatfda_docs/PurpleBook/";
  // The page's link comes first, its relative path completed with FDA's host and not the loopback
  // one. Then come the current and the previous month, each with a capital and a small first
  // letter.
  EXPECT_EQ(purple_book_addresses(ctx, files),
            (std::vector<std::string>{prefix + "2026/purplebook-search-march-data-download.csv",
                                      prefix + "2026/purplebook-search-January-data-download.csv",
                                      prefix + "2026/purplebook-search-january-data-download.csv",
                                      prefix + "2025/purplebook-search-December-data-download.csv",
                                      prefix + "2025/purplebook-search-december-data-download.csv"}));
  // An address in the settings replaces the whole list, even though the page address is still set.
  files.purple_book_url = "http://127.0.0.1:1/purplebook.csv";
  EXPECT_EQ(purple_book_addresses(ctx, files), std::vector<std::string>{files.purple_book_url});
}

}  // namespace
}  // namespace torvane
