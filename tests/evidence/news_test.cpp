/*
 * Runs the Google News lookup against a loopback server that serves canned feeds, from building
 * the query through the request to the parsed articles. Each networked test registers its answer
 * first, then points a TestContext at the server and checks three things: the request received,
 * the articles returned and the lines printed. The rule behind the failure tests is that a bad or
 * missing feed costs the articles and one printed line, while the caller still gets a usable
 * record.
 */
#include <gtest/gtest.h>

#include "evidence/news.h"
#include "fakes.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::fixture;
using testing::LoopbackServer;
using testing::TestContext;

// The counts and indexes expected below depend on this feed's third item being the one without a
// link.
const char* FEED = "news/rss_search_twelve_items_third_without_link_handwritten.xml";

CannedResponse feed(const std::string& body) { return CannedResponse{200, body, "application/xml"}; }

// The first indication wins over the mechanism, and later indications are ignored: with two
// indications and a mechanism the query is still "vosoritide osteogenesis imperfecta". The
// empty-molecule row shows that no leading space is left when one part is missing.
TEST(NewsQuery, MoleculeWithFirstIndicationElseMechanism) {
  ClassExpansion indications;
  indications.context_named_indications = {"osteogenesis imperfecta", "achondroplasia"};
  indications.context_named_mechanism = "CNP analogue";
  ClassExpansion mechanism;
  mechanism.context_named_mechanism = "CNP analogue";
  struct Case {
    const char* name;
    std::string molecule;
    ClassExpansion expansion;
    std::string query;
  } cases[] = {
      {"first indication only", "vosoritide", indications, "vosoritide osteogenesis imperfecta"},
      {"mechanism without indications", "vosoritide", mechanism, "vosoritide CNP analogue"},
      {"empty expansion", "vosoritide", {}, "vosoritide"},
      {"empty molecule", "", mechanism, "CNP analogue"},
      {"padding trimmed", " vosoritide ", {}, "vosoritide"},
  };
  for (const auto& c : cases) EXPECT_EQ(_news_query(c.molecule, c.expansion), c.query) << c.name;
}

TEST(NewsFetch, SendsTheQueryParametersInOrderAndDropsItemsWithoutLink) {
  LoopbackServer server;
  server.on("/rss/search", feed(fixture(FEED)));
  TestContext tc(server.base());
  ClassExpansion expansion;
  expansion.context_named_indications = {"acromegaly"};
  const Json news = to_json(enrich_news(*tc.ctx, "examplinib", expansion));

  auto seen = server.requests_to("/rss/search");
  ASSERT_EQ(seen.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"q", "examplinib acromegaly"}, {"hl", "en-US"}, {"gl", "US"}, {"ceid", "US:en"}};
  // The parameters are compared as an ordered list, and the raw query below also pins the
  // encoding: a space becomes "+" and the colon in "US:en" becomes "%3A".
  EXPECT_EQ(seen[0].params, expected);
  EXPECT_EQ(seen[0].raw_query, "q=examplinib+acromegaly&hl=en-US&gl=US&ceid=US%3Aen");

  EXPECT_EQ(news["query"], "examplinib acromegaly");
  const Json& articles = news["articles"];
  // Twelve items, the first eight kept, the third of those has no link: seven articles.
  ASSERT_EQ(articles.size(), 7u);
  // With the third item gone, index 2 holds the feed's item 4 and index 6 its item 8.
  EXPECT_EQ(articles[0], (Json{{"title", "Examplinib study update 1 - Sample Biotech Daily"},
                               {"link", "https://news.google.com/rss/articles/CBMiEXAMPLE01?oc=5"},
                               {"source", "Sample Biotech Daily"},
                               {"published", "Tue, 01 Mar 2026 01:15:00 GMT"}}));
  EXPECT_EQ(articles[1]["source"], "");  // empty source element
  EXPECT_EQ(articles[2]["title"], "Examplinib study update 4 - Sample Biotech Daily");
  EXPECT_EQ(articles[2]["source"], "");  // no source element
  EXPECT_EQ(articles[6]["title"], "Examplinib study update 8 - Placeholder Pharma News");
  // An item dropped for its missing link is not reported as a problem.
  EXPECT_TRUE(tc.lines().empty());
}

// With a limit of 3, items 1 to 3 are taken and the third is then dropped, leaving 2. Filtering
// first would have given 3. A limit of 20 takes all twelve items and leaves 11.
TEST(NewsFetch, TheLimitCutsItemsBeforeTheFilter) {
  LoopbackServer server;
  server.on("/rss/search", feed(fixture(FEED)));
  TestContext tc(server.base());
  EXPECT_EQ(fetch_google_news(*tc.ctx, "examplinib", 3).size(), 2u);
  EXPECT_EQ(fetch_google_news(*tc.ctx, "examplinib", 20).size(), 11u);
}

// Items are found by element name wherever they sit, and " B " shows that titles are trimmed. The
// root here is not <rss> and is accepted all the same, whereas the html and error documents in the
// table below, which hold no item, are refused.
TEST(NewsFetch, ItemsAtAnyDepthInDocumentOrder) {
  const std::string doc =
      "<root><item><title>A</title><link>a</link></item>"
      "<group><deeper><item><title> B </title><link>b</link><pubDate>x</pubDate></item></deeper></group>"
      "<item><title>C</title><link>c</link></item></root>";
  std::vector<NewsArticle> articles;
  std::string error;
  ASSERT_TRUE(_parse_news_feed(doc, 8, articles, error));
  ASSERT_EQ(articles.size(), 3u);
  EXPECT_EQ(articles[0].title, "A");
  EXPECT_EQ(articles[1].title, "B");
  EXPECT_EQ(articles[1].published, "x");
  EXPECT_EQ(articles[2].title, "C");
}

// A query of blanks counts as empty. The server has a valid feed ready, so a call made by mistake
// would show up both as articles and as a recorded request.
TEST(NewsFetch, EmptyQueryMakesNoCall) {
  LoopbackServer server;
  server.on("/rss/search", feed(fixture(FEED)));
  TestContext tc(server.base());
  EXPECT_TRUE(fetch_google_news(*tc.ctx, " \t ").empty());
  EXPECT_EQ(to_json(enrich_news(*tc.ctx, "", {})), (Json{{"query", ""}, {"articles", Json::array()}}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(tc.lines().empty());
}

// This has to stay an array: it holds NUL bytes, so its length must come from sizeof, less one for
// the terminator. Building a string from a plain pointer would stop at the first NUL.
const char RANDOM_BYTES[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR<\xff\xfe&#;\x01<<";

TEST(NewsFetch, BadFeedsGiveNoArticlesAndOneSkippedLine) {
  // Rows whose text ends in "]" fix the whole message. The others stop at the point where the
  // parser's wording or the URL with its changing port begins. The oversized feed is well-formed
  // XML, 8388608 spaces plus 30 characters of tags, so its size alone gets it refused.
  const std::string skipped = "  [Google News fetch skipped: ";
  struct Case {
    const char* name;
    CannedResponse answer;
    std::string line_start;
  } cases[] = {
      {"not XML", feed("this is not a feed"), skipped + "malformed XML: "},
      {"truncated XML", feed(fixture(FEED).substr(0, 700)), skipped + "malformed XML: "},
      {"DOCTYPE with entities", feed(fixture("news/rss_doctype_entities_handwritten.xml")),
       skipped + "document type declarations are not accepted]"},
      {"random bytes", feed(std::string(RANDOM_BYTES, sizeof RANDOM_BYTES - 1)), skipped + "malformed XML: "},
      {"error status", CannedResponse{503, "<html>busy</html>", "text/html"},
       skipped + "503 Service Unavailable for url: "},
      // Only a 2xx answer is read, whatever its body holds.
      {"redirect not followed", CannedResponse{302, fixture(FEED), "application/rss+xml"},
       skipped + "302 Found for url: "},
      {"well-formed page that is no feed", feed("<html><body><p>Sign in</p></body></html>"),
       skipped + "the answer is not an RSS feed (its root element is <html>)]"},
      {"error document", feed("<error>quota</error>"),
       skipped + "the answer is not an RSS feed (its root element is <error>)]"},
      {"feed past 8 MB", feed("<rss><channel>" + std::string(8u << 20, ' ') + "</channel></rss>"),
       skipped + "answer too large: more than 8 MB]"},
  };
  // A new server and context per row keep the printed lines of one case out of the next.
  for (const auto& c : cases) {
    LoopbackServer server;
    server.on("/rss/search", c.answer);
    TestContext tc(server.base());
    const Json news = to_json(enrich_news(*tc.ctx, "examplinib", {}));
    // The query stays in the record although no articles came back.
    EXPECT_EQ(news, (Json{{"query", "examplinib"}, {"articles", Json::array()}})) << c.name;
    auto lines = tc.lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].rfind(c.line_start, 0), 0u) << c.name << ": " << lines[0];
    EXPECT_EQ(lines[0].back(), ']') << c.name;
  }
}

// Two ways of getting no answer are told apart by their message: a server that accepts and then
// stalls, and a port where nothing listens. The last argument of the first call shortens the time
// limit, so the test does not wait for the default one.
TEST(NewsFetch, AStalledOrMissingFeedCostsItsLimitOnly) {
  LoopbackServer server;
  CannedResponse stalled = feed(fixture(FEED));
  stalled.stall = true;
  server.on("/rss/search", stalled);
  TestContext tc(server.base());
  EXPECT_TRUE(fetch_google_news(*tc.ctx, "examplinib", 8, 3).empty());
  ASSERT_EQ(tc.lines().size(), 1u);
  EXPECT_EQ(tc.lines()[0].rfind("  [Google News fetch skipped: timed out", 0), 0u) << tc.lines()[0];

  // A second context is needed for its own base address, and it also starts with no printed lines.
  TestContext refused("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  EXPECT_TRUE(fetch_google_news(*refused.ctx, "examplinib").empty());
  ASSERT_EQ(refused.lines().size(), 1u);
  EXPECT_EQ(refused.lines()[0].rfind("  [Google News fetch skipped: could not connect", 0), 0u);
}

}  // namespace
}  // namespace torvane
