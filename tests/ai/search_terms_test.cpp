/*
 * Tests how a molecule name and an optional free-text context become a short list of search terms
 * with the help of a local language model. A fake Ollama on a loopback server is given its answer
 * first, then the function under test runs against a TestContext pointed at that server, because
 * the request is made inside the call. Both the returned terms and the printed lines are compared.
 * The tests move from the context expansion and its cleaning of the answer, through the filter for
 * a single line, to the builder that joins the phrases to the molecule.
 */
#include <gtest/gtest.h>

#include "ai/search_terms.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::FakeOllama;
using testing::fixture;
using testing::LoopbackServer;
using testing::TestContext;

using Lines = std::vector<std::string>;
using Terms = std::vector<std::string>;

// Feeds the prompt that is compared with context_expansion.txt, so a change of wording here needs
// the same change in that fixture.
const std::string CONTEXT = "Endocrine effect on skeletal muscle function via GPRC6A; population: sarcopenia.";

TEST(ContextExpansion, SendsTheExactTextModePrompt) {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.then_answer("GPRC6A agonism\nsarcopenia treatment");
  TestContext tc(server.base());
  tc.ctx->ollama_model = "llama3";
  auto phrases = expand_with_context(*tc.ctx, run_ollama_settings(*tc.ctx), "osteocalcin", CONTEXT);
  EXPECT_EQ(phrases, (Terms{"GPRC6A agonism", "sarcopenia treatment"}));
  ASSERT_EQ(ollama.prompts().size(), 1u);
  EXPECT_EQ(ollama.prompts()[0], fixture("ollama/expected_prompts/context_expansion.txt"));
  // Phrases are asked for as plain text, so the request has no "format" member; the synthesis
  // request, by contrast, sends a schema there.
  EXPECT_FALSE(ollama.bodies()[0].contains("format"));
}

TEST(ContextExpansion, AnswerLinesAreCleanedFilteredAndCut) {
  struct Case {
    const char* name;
    std::string answer;
    Terms phrases;
    Lines printed;
  } cases[] = {
      {"introduction and numbered list",
       "Here are three phrases:\n1. GLP-1 receptor agonism\n2. weekly dosing\n3. obesity pharmacotherapy",
       {"GLP-1 receptor agonism", "weekly dosing", "obesity pharmacotherapy"},
       {"  [Ignored non-phrase text from Ollama's response: ['Here are three phrases:']]"}},
      {"bullets, full stops and emphasis",
       "- solid tumor targeting.\n* **pediatric dosing**\n\xE2\x80\xA2 CAR-T cell therapy",
       {"solid tumor targeting", "pediatric dosing", "CAR-T cell therapy"},
       {}},
      {"the phrase's own digits and hyphens stay",
       "1) anti-PD-1 antibodies\n2. IL-6 signalling\nLY3298176",
       {"anti-PD-1 antibodies", "IL-6 signalling", "LY3298176"},
       {}},
      {"bold list numbers and carriage returns",
       "**1.** weekly  dosing\r\n\r\n**2.** GPRC6A agonism\r\n",
       {"weekly dosing", "GPRC6A agonism"},
       {}},
      {"quotation marks stay part of the phrase",
       "\"skeletal muscle function\"\n'GPRC6A'",
       {"\"skeletal muscle function\"", "'GPRC6A'"},
       {}},
      {"filler, labels and long sentences",
       "Sure, here you go\nNote: weekly dosing\nSearch phrases:\none two three four five six seven\n"
       "one two three four five six\nI'll keep it short\nOK, done\n\"\"\n1.",
       {"one two three four five six"},
       {"  [Ignored non-phrase text from Ollama's response: ['Sure, here you go', 'Note: weekly dosing', "
        "'Search phrases:', 'one two three four five six seven', \"I'll keep it short\", 'OK, done', '\"\"']]"}},
      {"more than three phrases",
       "alpha one\nbeta two\ngamma three\ndelta four",
       {"alpha one", "beta two", "gamma three"},
       {}},
      {"an empty answer", "", {}, {}},
  };
  // Each case gets its own server, fake and context, so a queued answer or a printed line cannot
  // carry over into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    FakeOllama ollama(server);
    ollama.then_answer(c.answer);
    TestContext tc(server.base());
    EXPECT_EQ(expand_with_context(*tc.ctx, run_ollama_settings(*tc.ctx), "semaglutide", "weekly GLP-1 for obesity"),
              c.phrases);
    // Comparing the whole list means an unexpected extra message fails a case just as a missing
    // one does.
    EXPECT_EQ(tc.lines(), c.printed);
  }
}

TEST(ContextExpansion, NoContextNoRequestAndFailuresGiveNothing) {
  LoopbackServer server;
  FakeOllama ollama(server);
  TestContext tc(server.base());
  EXPECT_TRUE(expand_with_context(*tc.ctx, run_ollama_settings(*tc.ctx), "x", "").empty());
  EXPECT_TRUE(expand_with_context(*tc.ctx, run_ollama_settings(*tc.ctx), "x", "  \n ").empty());
  // No reply has been queued up to here, and none is needed: an empty or whitespace-only context
  // returns before any request or message.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(tc.lines().empty());

  ollama.then_reply(CannedResponse{500, R"({"error":"out of memory"})"});
  EXPECT_TRUE(expand_with_context(*tc.ctx, run_ollama_settings(*tc.ctx), "x", "context").empty());
  ASSERT_EQ(tc.lines().size(), 1u);
  // Only the start is compared, because the URL that follows depends on the server started for
  // this run.
  EXPECT_EQ(tc.lines()[0].rfind("  [Context-based expansion skipped: HTTP 500 Internal Server Error for url: ", 0), 0u);

  // The registry module passes its own settings; they are used as given.
  OllamaSettings registry{"http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/api/generate", "llama3", 90};
  // This context points at the live server while the settings point at a closed port. The
  // connection error therefore proves that the address came from the settings argument and not
  // from the context.
  TestContext other(server.base());
  EXPECT_TRUE(expand_with_context(*other.ctx, registry, "x", "context").empty());
  EXPECT_EQ(other.lines().at(0).rfind("  [Context-based expansion skipped: could not connect", 0), 0u);
}

// Upper and lower case make no difference to the starters: "ok, sure" fails here as "OK, done"
// does in the answer test. Six words is the longest phrase accepted, and quotation marks around it
// do not change the count.
TEST(PhraseFilter, RejectsFillerLabelsAndLongLines) {
  struct Case {
    std::string line;
    bool phrase;
  } cases[] = {
      {"", false},
      {"\"\"", false},
      {"' '", false},
      {"Search phrases:", false},
      {"Here are three phrases", false},
      {"these phrases", false},
      {"i think so", false},
      {"I've listed", false},
      {"The following", false},
      {"Let me help", false},
      {"ok, sure", false},
      {"one two three four five six seven", false},
      {"one two three four five six", true},
      {"\"one two three four five six\"", true},
      {"GLP-1 receptor agonism", true},
      {"ibuprofen", true},               // "i" alone is not the "i " starter
      {"okra extract", true},            // "ok," needs the comma
      {"hereditary angioedema", false},  // plain prefix "here", as documented
  };
  for (const auto& c : cases) EXPECT_EQ(_looks_like_a_real_phrase(c.line), c.phrase) << c.line;
  // The second argument is the word limit. Three words pass under the default, as "GLP-1 receptor
  // agonism" does above, but not under a limit of 2.
  EXPECT_FALSE(_looks_like_a_real_phrase("one two three", 2));
}

struct BuildCase {
  const char* name;
  std::string context;
  bool use_ollama;
  // Without a value no reply is queued, and the test then also requires that no request was made.
  std::optional<CannedResponse> reply;
  Terms terms;
  Lines printed;
};

// The molecule comes first and the whole list is cut to three terms. With three phrases the
// "variants" line names all three, but only the first two fit beside "Semaglutide". A phrase that
// differs from the molecule only in case is dropped as a duplicate, yet still shows in the
// variants line.
TEST(SearchTerms, PrintedLinesAndTermsForEachPath) {
  const CannedResponse phrases{200, FakeOllama::envelope("1. GLP-1 receptor agonism\n2. weekly dosing\n3. obesity "
                                                         "pharmacotherapy")};
  std::vector<BuildCase> cases = {
      {"no context",
       "",
       true,
       std::nullopt,
       {"Semaglutide"},
       {"Expanding molecule/target: 'Semaglutide'", "  Using as typed: 'Semaglutide'"}},
      {"context without the model",
       "weekly GLP-1",
       false,
       std::nullopt,
       {"Semaglutide"},
       {"Expanding molecule/target: 'Semaglutide'",
        "  [Context provided but Ollama isn't available -- ignoring it, using molecule name only.]",
        "  Using as typed: 'Semaglutide'"}},
      {"phrases from the context",
       "weekly GLP-1",
       true,
       phrases,
       {"Semaglutide", "GLP-1 receptor agonism", "weekly dosing"},
       {"Expanding molecule/target: 'Semaglutide'",
        "  Context-derived name/keyword variants: GLP-1 receptor agonism, weekly dosing, obesity pharmacotherapy",
        "  Using: ['Semaglutide', 'GLP-1 receptor agonism', 'weekly dosing']"}},
      {"a phrase equal to the molecule but for case",
       "weekly GLP-1",
       true,
       CannedResponse{200, FakeOllama::envelope("semaglutide\nweekly dosing")},
       {"Semaglutide", "weekly dosing"},
       {"Expanding molecule/target: 'Semaglutide'",
        "  Context-derived name/keyword variants: semaglutide, weekly dosing",
        "  Using: ['Semaglutide', 'weekly dosing']"}},
      {"only filler",
       "weekly GLP-1",
       true,
       CannedResponse{200, FakeOllama::envelope("Sure! Here you go:")},
       {"Semaglutide"},
       {"Expanding molecule/target: 'Semaglutide'",
        "  [Ignored non-phrase text from Ollama's response: ['Sure! Here you go:']]",
        "  [Context didn't yield usable variants -- falling back to molecule name only.]",
        "  Using as typed: 'Semaglutide'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    FakeOllama ollama(server);
    if (c.reply) ollama.then_reply(*c.reply);
    TestContext tc(server.base());
    EXPECT_EQ(build_search_terms(*tc.ctx, "Semaglutide", c.context, c.use_ollama), c.terms);
    EXPECT_EQ(tc.lines(), c.printed);
    if (!c.reply) {
      EXPECT_TRUE(server.requests().empty());
    }
  }
}

TEST(SearchTerms, AFailingModelFallsBackToTheMolecule) {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.then_reply(CannedResponse{404, fixture("ollama/error_generate_model_not_found_v0.1.x.json")});
  TestContext tc(server.base());
  tc.ctx->ollama_model = "mistral";
  EXPECT_EQ(build_search_terms(*tc.ctx, "anti-PD-1", "checkpoint inhibitor", true), Terms{"anti-PD-1"});
  auto lines = tc.lines();
  // The size is asserted first because the checks below index up to lines[3]. The line at index 0
  // is not compared here; the path test above covers that heading.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1],
            "  [Context-based expansion skipped: HTTP 404 Not Found for url: " + server.base() + "/api/generate]");
  EXPECT_EQ(lines[2], "  [Context didn't yield usable variants -- falling back to molecule name only.]");
  EXPECT_EQ(lines[3], "  Using as typed: 'anti-PD-1'");
  // The request is recorded even though it was answered with 404, so the model name can still be
  // checked.
  EXPECT_EQ(ollama.bodies().at(0)["model"], "mistral");
}

}  // namespace
}  // namespace torvane
