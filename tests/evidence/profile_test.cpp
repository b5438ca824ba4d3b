/*
 * Runs build_regulatory_profile end to end against a loopback HTTP server and compares three
 * outcomes of a run: the JSON record, the progress lines printed through the context, and the
 * requests the server recorded. Canned answers go on the server before the build, and lines and
 * requests are read after it, so a test can prove that a source was not asked as well as what was
 * done with its answer. The term lists and the label check that the profile relies on are also
 * tested alone, with tables of inputs and expected results.
 */
#include "evidence/profile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/vocab.h"
#include "evidence/human.h"
#include "evidence/orphan.h"
#include "evidence/reimbursement.h"
#include "fake_ollama.h"
#include "openfda_replay.h"

namespace torvane {
namespace {

using testing::LoopbackServer;
using testing::TestContext;
using Terms = std::vector<std::string>;

// Top-level keys of a serialised profile, in output order. The whole list is compared, so a
// missing, extra or moved key fails. Human and animal runs share it because the branch not taken
// is written as null, not left out. "user_search_terms" is absent here since it appears only when
// the user gave terms.
const std::vector<std::string> PROFILE_KEYS = {"intake",
                                               "class_expansion",
                                               "openfda",
                                               "animal_veterinary",
                                               "orphan_drug",
                                               "cms_reimbursement",
                                               "special_modality_flags",
                                               "oversight_guidance",
                                               "related_trials",
                                               "related_trials_lookup",
                                               "indication_alignment",
                                               "synthesis",
                                               "section_insights",
                                               "news",
                                               "reporting_window",
                                               "sources"};

// Returns keys in iteration order. The expected lists are not alphabetical, so comparing against
// them relies on Json keeping members in insertion order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Tells whether a recorded path starts with the prefix: rfind with position 0 can match only at
// the very start, so "/drug/" does not match "/x/drug/".
bool any_request_under(const LoopbackServer& server, const std::string& prefix) {
  auto seen = server.requests();
  return std::any_of(seen.begin(), seen.end(), [&](const auto& r) { return r.path.rfind(prefix, 0) == 0; });
}

// Gives the first line that starts with the prefix, or lines.size() when there is none. Tests use
// both results: less than the size means printed, equal to the size means never printed. Check the
// result before indexing with it.
size_t index_of(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return lines.size();
}

// A valid baseline request that tests then change. The model is off unless a test turns it on, so
// tests without a FakeOllama need no model answers. An unknown species key has to pass through
// from_key without throwing, because the invalid-intake test calls this outside its EXPECT_THROW.
ProfileRequest request_for(const std::string& species) {
  ProfileRequest request;
  request.intake.entity_type = "peptide";
  request.intake.molecule = "semaglutide";
  request.intake.stage = "clinical";
  request.use_ollama = false;
  request.intake.species = Species::from_key(species);
  return request;
}

// Names go ahead of candidates, repeats are dropped, and only then is the list cut to ten. Three
// names and eight candidates make eleven, so c8 falls off. In the last case the fourteen entries
// hold eleven distinct terms, a to k; cutting before removing repeats would leave fewer than ten,
// while the right order keeps a to j.
TEST(CombineSearchTerms, NameTermsFirstExactDuplicatesDroppedCutToTen) {
  struct Case {
    const char* name;
    Terms names, candidates, expected;
  } cases[] = {
      {"molecule alone", {"semaglutide"}, {}, {"semaglutide"}},
      {"eleven cut to ten",
       {"n1", "n2", "n3"},
       {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"},
       {"n1", "n2", "n3", "c1", "c2", "c3", "c4", "c5", "c6", "c7"}},
      {"exact duplicate dropped, first kept",
       {"semaglutide", "Ozempic"},
       {"Ozempic", "Wegovy", "semaglutide"},
       {"semaglutide", "Ozempic", "Wegovy"}},
      {"case differences kept",
       {"semaglutide"},
       {"Semaglutide", "SEMAGLUTIDE"},
       {"semaglutide", "Semaglutide", "SEMAGLUTIDE"}},
      {"duplicates do not use up the ten",
       {"a", "b"},
       {"a", "b", "a", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
  };
  // The case name is added to the failure message because EXPECT_EQ carries on, and several rows
  // can fail in one run.
  for (const auto& c : cases) EXPECT_EQ(combine_search_terms(c.names, c.candidates), c.expected) << c.name;
}

// Trimming comes before the blank and repeat checks, so " a" and "a\t" both count as repeats of
// "a". The cut to ten comes last: thirteen entries with one blank and one repeat leave eleven
// terms, and t11 is dropped. Letter case is significant, so "Wegovy" and "wegovy" are two terms.
TEST(ChosenSearchTerms, TrimmedBlanksAndExactRepeatsDroppedCutToTen) {
  struct Case {
    const char* name;
    Terms given, expected;
  } cases[] = {
      {"none given", {}, {}},
      {"only blanks", {"", "   ", "\t"}, {}},
      {"trimmed, order kept", {"  Ozempic ", "semaglutide"}, {"Ozempic", "semaglutide"}},
      {"repeats found after trimming, first kept", {"a", " a", "b", "a\t"}, {"a", "b"}},
      {"case differences kept", {"Wegovy", "wegovy"}, {"Wegovy", "wegovy"}},
      {"blanks and repeats do not use up the ten",
       {"t1", "", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11"},
       {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10"}},
  };
  for (const auto& c : cases) EXPECT_EQ(chosen_search_terms(c.given), c.expected) << c.name;
}

// The result has three outcomes besides a plain match. Without a usable name, checked is false and
// any_match is null. With names but no labels, checked is true and any_match is still null, since
// nothing could be compared. Only a comparison that finds nothing gives false, so a reader can
// tell "no match" from "not known".
TEST(CheckIndicationAlignment, Cases) {
  // The handwritten OZEMPIC label: "type 1 diabetes mellitus" sits past the 500 characters kept.
  const std::vector<Label> ozempic = {
      _parse_label((*parse_json(testing::fixture("openfda/drug_label_boxed_warning_handwritten.json")))["results"][0])};
  // Only the first label gets text. The second stays empty, which shows that one matching label is
  // enough and that an empty label does no harm.
  std::vector<Label> oi_label(2);
  oi_label[0].indications_and_usage = "Treatment of osteogenesis imperfecta in children.";
  // The no-match note is split around the list of names, so each case puts in its own names,
  // joined by a comma and a space in the order given.
  const std::string none_prefix =
      "None of the comparable products' FDA labels mention the indications named in your context (";
  const std::string none_suffix =
      "). These products may share a general mechanism but treat a different condition -- treat any 'crowded "
      "class'/competitive-landscape signal in this report with caution, and verify independently whether a more "
      "indication-specific comparator exists (this is simple keyword matching against label text, not clinical "
      "judgment, and can miss synonyms or abbreviations).";
  struct Case {
    const char* name;
    Terms named;
    std::vector<Label> labels;
    bool checked;
    // Held as Json, not bool, because null is one of the expected values.
    Json any_match;
    // Matches are sorted by character code, not by the order given: 'C' is 67 and 't' is 116, so
    // "Cardiovascular Disease" precedes "type 2 diabetes mellitus" although the user named it
    // last. "obesity" is missing from that result because the label does not mention it.
    Json matched;
    std::string note;
  } cases[] = {
      {"nothing named",
       {},
       ozempic,
       false,
       nullptr,
       Json::array(),
       "No specific disease/indication was named in the additional-context field to check comparable products' "
       "labels against."},
      {"only blank names",
       {"", "  "},
       ozempic,
       false,
       nullptr,
       Json::array(),
       "No specific disease/indication was named in the additional-context field to check comparable products' "
       "labels against."},
      {"no labels",
       {"obesity"},
       {},
       true,
       nullptr,
       Json::array(),
       "No FDA label text was available for comparable products in this run to check against."},
      {"letter case ignored, the user's spelling kept",
       {"Osteogenesis Imperfecta"},
       oi_label,
       true,
       true,
       Json::array({"Osteogenesis Imperfecta"}),
       "At least one comparable product's FDA label explicitly mentions Osteogenesis Imperfecta -- a reasonable sign "
       "this run's comparable products are actually relevant to the stated indication."},
      {"matches sorted by character order",
       {"type 2 diabetes mellitus", "obesity", "Cardiovascular Disease"},
       ozempic,
       true,
       true,
       Json::array({"Cardiovascular Disease", "type 2 diabetes mellitus"}),
       "At least one comparable product's FDA label explicitly mentions Cardiovascular Disease, type 2 diabetes "
       "mellitus -- a reasonable sign this run's comparable products are actually relevant to the stated indication."},
      {"nothing matches; names in given order",
       {"obesity", "Alzheimer's disease"},
       ozempic,
       true,
       false,
       Json::array(),
       none_prefix + "obesity, Alzheimer's disease" + none_suffix},
      {"a mention past the shortened text is not seen",
       {"type 1 diabetes mellitus"},
       ozempic,
       true,
       false,
       Json::array(),
       none_prefix + "type 1 diabetes mellitus" + none_suffix},
  };
  for (const auto& c : cases) {
    // Serialised first, so the checks cover the key order and the null that readers of the JSON
    // will see, not just the struct.
    Json record = to_json(check_indication_alignment(c.named, c.labels));
    EXPECT_EQ(keys_of(record), (std::vector<std::string>{"checked", "any_match", "matched_indications", "note"}))
        << c.name;
    EXPECT_EQ(record["checked"], c.checked) << c.name;
    EXPECT_EQ(record["any_match"], c.any_match) << c.name;
    EXPECT_EQ(record["matched_indications"], c.matched) << c.name;
    EXPECT_EQ(record["note"], c.note) << c.name;
  }
}

// With the model off, the search terms are the molecule alone, which makes the openFDA request and
// the printed term list predictable.
TEST(BuildRegulatoryProfile, HumanAssetQueriesOpenFdaAndHasAllMembers) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  TestContext tc(server.base());
  ProfileRequest request = request_for("human");
  request.intake.context = "for adults with obesity";
  // The dates take two forms on the way through: they stay as given in reporting_window, where
  // they also form the label, and lose their dashes in the adverse-event query, so 2025-01-01
  // becomes 20250101.
  request.from_date = "2025-01-01";
  request.to_date = "2025-12-31";
  Json profile = to_json(build_regulatory_profile(*tc.ctx, request));

  EXPECT_EQ(keys_of(profile), PROFILE_KEYS);
  EXPECT_EQ(profile["intake"], *parse_json(R"({"entity_type": "peptide", "molecule": "semaglutide",
      "stage": "clinical", "context": "for adults with obesity", "species": "human"})"));
  EXPECT_EQ(profile["openfda"]["search_terms"], Json::array({"semaglutide"}));
  EXPECT_EQ(profile["openfda"]["approvals"].size(), 2u);
  EXPECT_EQ(profile["openfda"]["adverse_events"]["total_reports"], 41237);
  EXPECT_EQ(profile["openfda"]["failed_queries"], Json::array());
  // The veterinary key is present but null for a human asset; the request check further down shows
  // that the branch was not run at all.
  EXPECT_TRUE(profile["animal_veterinary"].is_null());
  EXPECT_TRUE(profile["related_trials"].is_array());
  EXPECT_TRUE(profile["news"].is_object());
  EXPECT_EQ(profile["reporting_window"],
            *parse_json(R"({"start": "2025-01-01", "end": "2025-12-31", "label": "2025-01-01 to 2025-12-31"})"));
  EXPECT_FALSE(any_request_under(server, "/animalandveterinary/"));
  EXPECT_NE(server.requests_to("/drug/event.json").at(0).param("search").find("receivedate:[20250101 TO 20251231]"),
            std::string::npos);

  auto lines = tc.lines();
  size_t heading = index_of(lines, "Querying openFDA for: ");
  // Stops the test here if the heading was never printed, since the next lines index from it.
  ASSERT_LT(heading, lines.size());
  EXPECT_EQ(lines[heading], "Querying openFDA for: ['semaglutide']");
  // Pins the labeling line to the fourth place under the heading, so adding, removing or
  // reordering result lines above it fails here.
  EXPECT_EQ(lines[heading + 4], "  Labeling: 1 current label record found");
  // Equal to the size means that no such line was printed.
  EXPECT_EQ(index_of(lines, "Querying FDA-CVM"), lines.size());
}

// The model's class answer: two products suggested for the class, obesity read from the context.
const std::string GLP1_CLASS_ANSWER = R"({"context_named_indications": ["obesity"], "context_named_mechanism": null,
    "is_specific_product": false, "candidate_products": ["liraglutide", "tirzepatide"],
    "candidate_justifications": ["GLP-1 receptor agonist", "GLP-1/GIP receptor agonist"],
    "class_description": "GLP-1 receptor agonists", "candidates_prioritized_for_indication": false,
    "molecule_is_named_specific_entity": false,
    "entity_type_check": {"likely_correct": true, "suggested_entity_type": null, "explanation": ""}})";

// Every source on one loopback server, the model answering: the run as the desktop program sees it.
TEST(BuildRegulatoryProfile, StepsRunAndPrintInTheOrderTheProgressTrackerFollows) {
  // Each species has its own steps and sources. The human run asks the orphan, pricing and trial
  // sources between openFDA and the news, while the animal run goes from the veterinary source to
  // the news.
  struct Case {
    const char* species;
    std::vector<std::string> steps;    // beginnings of the step lines, in order
    std::vector<std::string> sources;  // path beginnings, in the order each is first asked
  } cases[] = {
      {"human",
       {"Expanding molecule/target: 'semaglutide'",
        "Querying openFDA for: ['semaglutide', 'Wegovy', 'liraglutide', 'tirzepatide']",
        "Checking Orphan Drug Designation status...", "Checking CMS/NADAC reimbursement pricing...",
        "[ClinicalTrials.gov cross-reference] Searching for: ", "Generating AI synthesis & insights..."},
       {"/drug/", "/v1/query", "/api/1/", "/api/v2/studies", "/rss/search"}},
      {"animal",
       {"Expanding molecule/target: 'semaglutide'",
        "Querying FDA-CVM (Animal & Veterinary) for: ['semaglutide', 'Wegovy', 'liraglutide', 'tirzepatide']",
        "Generating AI synthesis & insights..."},
       {"/animalandveterinary/", "/rss/search"}},
  };
  for (const auto& c : cases) {
    // A new server for each species keeps the recorded requests of one run out of the order checks
    // of the other.
    LoopbackServer server;
    // The human routes are served in the animal run too. A stray human request would then be
    // recorded under a path that matches none of that case's sources, and fail as unexpected.
    testing::serve_human_openfda(server);
    server.on("/animalandveterinary/event.json", testing::animal_answer);
    server.on("/v1/query",
              testing::CannedResponse{200, testing::fixture("mychem/query_orphan_object_and_list_handwritten.json")});
    server.on("/api/1/metastore/schemas/dataset/items",
              testing::CannedResponse{
                  200, testing::fixture("nadac/metastore_listing_yearly_and_first_time_handwritten.json")});
    server.on("/api/v2/studies",
              testing::CannedResponse{
                  200, testing::fixture("ctgov/studies_search_term_elivaldogene_fields_pagesize5_no_nexttoken.json")});
    server.on("/rss/search",
              testing::CannedResponse{
                  200, testing::fixture("news/rss_search_twelve_items_third_without_link_handwritten.xml"),
                  "application/rss+xml"});
    testing::FakeOllama ollama(server);
    ollama.answer_when("pharmaceutical regulatory research assistant", GLP1_CLASS_ANSWER);
    ollama.answer_when("strict fact-checking reviewer", R"({"results": []})");
    // The reply to prompts that neither phrase above picks out. It comes back as the name variant,
    // which is why "Wegovy" stands second in the expected terms, after the molecule and before the
    // two class products.
    ollama.then_answer("Wegovy");
    TestContext tc(server.base());
    ProfileRequest request = request_for(c.species);
    request.intake.context = "weekly injectable for obesity";
    request.use_ollama = true;
    Json profile = to_json(build_regulatory_profile(*tc.ctx, request));
    EXPECT_EQ(keys_of(profile), PROFILE_KEYS) << c.species;

    auto lines = tc.lines();
    // Line index of each step, in the expected order; it serves the order check and then the
    // offsets from the second step.
    std::vector<size_t> at;
    for (const auto& step : c.steps) {
      at.push_back(index_of(lines, step));
      // Has to stop the test, because a missing step gives an index past the end and the checks
      // below use these values to index lines.
      ASSERT_LT(at.back(), lines.size()) << c.species << ": no line " << step << "\n" << tc.printed();
    }
    // Each step must be printed strictly after the one before it. Other lines may stand between
    // them.
    for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << c.species << ": " << c.steps[i];
    // The expansion's lines sit indented between the first two steps.
    for (size_t i = at[0] + 1; i < at[1]; ++i) EXPECT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
    if (std::string(c.species) == "human") {
      // The demo's page holds 2 of the 3 applications its total names.
      EXPECT_EQ(lines[at[1] + 1], "  Drugs@FDA: 2 applications found (the first 2 of 3 read)");
      EXPECT_EQ(lines[at[1] + 4], "  Labeling: 1 current label record found");
      EXPECT_FALSE(profile["related_trials"].empty());
      // The registry's own total for each phrase, beside the trials listed.
      EXPECT_EQ(profile["related_trials_lookup"], *parse_json(R"({"searched": true, "failed_queries": [],
          "registry_totals": [{"phrase": "semaglutide", "total": 4}, {"phrase": "Wegovy", "total": 4}]})"));
    } else {
      EXPECT_EQ(lines[at[1] + 1], "  FDA-CVM adverse events: 210,521 reports found");
    }

    auto seen = server.requests();
    std::vector<std::string> first_asked;
    // Both start at 0, so a run in which the model was never asked leaves last_model at 0 and
    // fails the later "greater than" check instead of passing unnoticed.
    size_t last_model = 0, last_source = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      // The model answers on the same server as the sources, so its paths are picked out by exact
      // match and kept out of the source order; only the position of the latest one is remembered.
      if (seen[i].path == "/api/generate" || seen[i].path == "/api/tags" || seen[i].path == "/api/version" ||
          seen[i].path == "/api/show") {
        last_model = i;
        continue;
      }
      // Requests under /mesh/ are left out of the order check, so they may come at any point.
      if (seen[i].path.rfind("/mesh/", 0) == 0) continue;
      std::string source;
      for (const auto& prefix : c.sources)
        if (seen[i].path.rfind(prefix, 0) == 0) source = prefix;
      EXPECT_FALSE(source.empty()) << c.species << ": unexpected request " << seen[i].path;
      // Runs of requests to one source collapse into a single entry: /drug/, /drug/, /v1/query
      // gives two. Going back to an earlier source adds it again and breaks the comparison, so
      // this also proves that sources are not interleaved.
      if (first_asked.empty() || first_asked.back() != source) first_asked.push_back(source);
      // News is excluded because it follows the synthesis. Counting it would put last_source after
      // the final model request and fail the check below.
      if (source != "/rss/search") last_source = i;
    }
    EXPECT_EQ(first_asked, c.sources) << c.species;
    // The synthesis asks the model after every source, and the news comes last of all.
    EXPECT_GT(last_model, last_source) << c.species;
    EXPECT_EQ(seen.back().path, "/rss/search") << c.species;
  }
}

// A suggested product the user kept is searched, so the note does not call it left out.
TEST(BuildRegulatoryProfile, ASuggestedProductTheUserKeptIsNotCalledUnsearched) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  testing::FakeOllama ollama(server);
  ollama.answer_when("pharmaceutical regulatory research assistant", GLP1_CLASS_ANSWER);
  ollama.answer_when("strict fact-checking reviewer", R"({"results": []})");
  ollama.then_answer("Wegovy");
  TestContext tc(server.base());
  ProfileRequest request = request_for("human");
  request.intake.context = "weekly injectable for obesity";
  request.include_related_trials = false;
  request.use_ollama = true;
  // "Liraglutide" is matched to the suggested "liraglutide" without regard to letter case, so of
  // the two suggestions only tirzepatide is reported as not searched. The term lists themselves do
  // treat case as a difference.
  request.intake.search_terms = {"Liraglutide", "Ozempic"};
  Json profile = to_json(build_regulatory_profile(*tc.ctx, request));
  EXPECT_EQ(profile["class_expansion"]["note"],
            "This report searched only the search terms chosen by the user: Liraglutide, Ozempic. The 1 product "
            "local AI suggested for the class 'GLP-1 receptor agonists' (tirzepatide) were not searched, and no count "
            "in this report comes from them.");
}

// The user's list replaces the name variants and the suggested products; the expansion still runs
// for what it reads from the context, and nothing claims its products were searched.
TEST(BuildRegulatoryProfile, TheUsersSearchTermsAreTheOnlyTermsSearched) {
  const Terms chosen = {"Ozempic", "semaglutide"};
  std::vector<std::string> keys = PROFILE_KEYS;
  // The extra key sits at index 2, right after class_expansion and before openfda.
  keys.insert(keys.begin() + 2, "user_search_terms");
  struct Case {
    const char* name;
    bool use_ollama;
    // With the model off there are no suggestions, so the note ends after the user's terms and has
    // no sentence about products left out.
    std::string note;
  } cases[] = {
      {"model answering", true,
       "This report searched only the search terms chosen by the user: Ozempic, semaglutide. The 2 products local "
       "AI suggested for the class 'GLP-1 receptor agonists' (liraglutide, tirzepatide) were not searched, and no "
       "count in this report comes from them."},
      {"model off", false, "This report searched only the search terms chosen by the user: Ozempic, semaglutide."},
  };
  for (const auto& c : cases) {
    LoopbackServer server;
    testing::serve_human_openfda(server);
    testing::FakeOllama ollama(server);
    ollama.answer_when("pharmaceutical regulatory research assistant", GLP1_CLASS_ANSWER);
    ollama.answer_when("strict fact-checking reviewer", R"({"results": []})");
    ollama.then_answer("Wegovy");
    TestContext tc(server.base());
    ProfileRequest request = request_for("human");
    request.intake.context = "weekly injectable for obesity";
    request.use_ollama = c.use_ollama;
    request.include_related_trials = false;
    // Deliberately untidy input: the first entry is trimmed, the empty one dropped, and the last
    // "Ozempic" dropped as a repeat, leaving the two chosen terms. The profile, the queries and
    // the printed lines must all show the tidied list.
    request.intake.search_terms = {" Ozempic ", "", "semaglutide", "Ozempic"};
    Json profile = to_json(build_regulatory_profile(*tc.ctx, request));

    EXPECT_EQ(keys_of(profile), keys) << c.name;
    EXPECT_EQ(profile["user_search_terms"], Json(chosen)) << c.name;
    EXPECT_EQ(profile["openfda"]["search_terms"], Json(chosen)) << c.name;
    EXPECT_EQ(profile["class_expansion"]["note"], c.note) << c.name;
    // Joins the orphan queries into one text, so the checks hold however the terms are spread over
    // requests. The line break keeps a name from appearing by accident across two queries.
    std::string orphan_queries;
    for (const auto& orphan_query : server.requests_to("/v1/query")) orphan_queries += orphan_query.param("q") + "\n";
    EXPECT_NE(orphan_queries.find("Ozempic"), std::string::npos) << c.name << ": " << orphan_queries;
    EXPECT_EQ(orphan_queries.find("liraglutide"), std::string::npos) << c.name << ": " << orphan_queries;

    auto lines = tc.lines();
    size_t step = index_of(lines, "Expanding molecule/target: ");
    // Covers both a missing step line and a step line with nothing after it: when absent, step
    // equals the size, so step + 1 is not below it.
    ASSERT_LT(step + 1, lines.size()) << c.name;
    EXPECT_EQ(lines[step], "Expanding molecule/target: 'semaglutide'") << c.name;
    EXPECT_EQ(lines[step + 1], "  Using the search terms chosen by the user: ['Ozempic', 'semaglutide']") << c.name;
    EXPECT_LT(index_of(lines, "Querying openFDA for: ['Ozempic', 'semaglutide']"), lines.size()) << c.name;

    const std::vector<std::string> prompts = ollama.prompts();
    // Neither kind of text may reach the model when the user chose the terms: no request for name
    // variants, and no claim that suggested products were searched. With the model off the loop
    // has nothing to go over.
    for (const auto& prompt : prompts) {
      EXPECT_EQ(prompt.find("precise search phrases"), std::string::npos) << c.name << ": a name-variant request";
      EXPECT_EQ(prompt.find("AI-suggested products searched"), std::string::npos) << c.name;
    }
    // With the model off no prompt may be sent at all, and the rest of the loop body checks what
    // the model supplied, so it is skipped.
    if (!c.use_ollama) {
      EXPECT_TRUE(prompts.empty()) << c.name;
      continue;
    }
    // The expansion still reads the context, for the alignment check and the synthesis.
    EXPECT_EQ(profile["class_expansion"]["context_named_indications"], Json::array({"obesity"}));
    EXPECT_EQ(profile["class_expansion"]["candidate_products"], Json::array({"liraglutide", "tirzepatide"}));
    EXPECT_TRUE(profile["indication_alignment"]["checked"].get<bool>());
    // Both lines must stand together in one prompt. Finding them apart in two prompts would not
    // show that the synthesis was told which terms were searched and which were only suggested.
    const bool synthesis_told = std::any_of(prompts.begin(), prompts.end(), [](const std::string& prompt) {
      return prompt.find(
                 "Search terms chosen by the user (the only terms searched): Ozempic, semaglutide\n"
                 "AI-suggested products for this class (not searched): liraglutide, tirzepatide\n") !=
             std::string::npos;
    });
    EXPECT_TRUE(synthesis_told);
  }
}

TEST(BuildRegulatoryProfile, HumanAssetWithoutTrialsAsksNoRegistry) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  TestContext tc(server.base());
  ProfileRequest request = request_for("human");
  request.include_related_trials = false;
  // A label without dates: start and end become null and the label passes through unchanged.
  request.window_label = "All available (last 10 fiscal/calendar years)";
  Json profile = to_json(build_regulatory_profile(*tc.ctx, request));
  EXPECT_EQ(profile["related_trials"], Json::array());
  // Not searched is recorded, so no report reads the empty list as "none found".
  EXPECT_EQ(profile["related_trials_lookup"], *parse_json(R"({"searched": false, "failed_queries": []})"));
  // A braced list of pairs that each begin with a string is built by Json as an object, not as an
  // array of arrays.
  EXPECT_EQ(profile["reporting_window"],
            (Json{{"start", nullptr}, {"end", nullptr}, {"label", "All available (last 10 fiscal/calendar years)"}}));
  EXPECT_FALSE(any_request_under(server, "/api/v2/studies"));
  auto lines = tc.lines();
  EXPECT_EQ(index_of(lines, "[ClinicalTrials.gov cross-reference]"), lines.size());
}

TEST(BuildRegulatoryProfile, AnimalAssetTakesTheVeterinaryBranchOnly) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  server.on("/animalandveterinary/event.json", testing::animal_answer);
  TestContext tc(server.base());
  ProfileRequest request = request_for("animal");
  request.intake.molecule = "spinosad";
  // Trials are asked for explicitly, to show that the species outweighs the option: the list stays
  // empty and the lookup says it was not searched.
  request.include_related_trials = true;
  Json profile = to_json(build_regulatory_profile(*tc.ctx, request));

  EXPECT_EQ(keys_of(profile), PROFILE_KEYS);
  EXPECT_TRUE(profile["openfda"].is_null());
  EXPECT_EQ(keys_of(profile["animal_veterinary"]),
            (std::vector<std::string>{"search_terms", "adverse_events", "approval_status", "failed_queries"}));
  EXPECT_EQ(profile["animal_veterinary"]["adverse_events"]["total_reports"], 210521);
  // The human-only records are filled with their "not applicable" forms, not null, so readers find
  // the same members as in a human run.
  EXPECT_EQ(profile["orphan_drug"], to_json(not_applicable_orphan_record()));
  EXPECT_EQ(profile["cms_reimbursement"], to_json(not_applicable_cms_record()));
  EXPECT_EQ(profile["related_trials"], Json::array());
  EXPECT_EQ(profile["related_trials_lookup"], *parse_json(R"({"searched": false, "failed_queries": []})"));
  EXPECT_EQ(profile["indication_alignment"], *parse_json(R"({"checked": false, "any_match": null,
      "matched_indications": [],
      "note": "N/A for animal-health assets (this check is against human FDA drug labels)."})"));
  // The human openFDA routes were served above, so the absence of such requests comes from the
  // branch taken and not from a source that could not answer.
  for (const char* human_source : {"/drug/", "/v1/query", "/api/1/", "/api/v2/studies"})
    EXPECT_FALSE(any_request_under(server, human_source)) << human_source;

  auto lines = tc.lines();
  EXPECT_EQ(index_of(lines, "Querying openFDA for:"), lines.size());
  size_t heading = index_of(lines, "Querying FDA-CVM (Animal & Veterinary) for: ");
  ASSERT_LT(heading, lines.size());
  EXPECT_EQ(lines[heading], "Querying FDA-CVM (Animal & Veterinary) for: ['spinosad']");
  EXPECT_EQ(lines[heading + 1], "  FDA-CVM adverse events: 210,521 reports found");
}

TEST(BuildRegulatoryProfile, AFailingOpenFdaCallOnlyEmptiesItsOwnPart) {
  LoopbackServer server;
  testing::serve_human_openfda(server);
  // Registered after serve_human_openfda so that the 503 takes the place of the working label
  // answer.
  server.on("/drug/label.json", testing::CannedResponse{503, "upstream unavailable"});
  TestContext tc(server.base());
  ProfileRequest request = request_for("human");
  Json profile = to_json(build_regulatory_profile(*tc.ctx, request));
  EXPECT_EQ(keys_of(profile), PROFILE_KEYS);
  EXPECT_EQ(profile["openfda"]["labels"], Json::array());
  // The failed query is recorded by name, which lets a reader tell an empty labels list caused by
  // an error from one where nothing was found. Approvals and recalls keep their two entries each.
  EXPECT_EQ(profile["openfda"]["failed_queries"], Json::array({"drug/label"}));
  EXPECT_EQ(profile["openfda"]["approvals"].size(), 2u);
  EXPECT_EQ(profile["openfda"]["recalls"].size(), 2u);
  auto lines = tc.lines();
  // Compared only up to the start of the address, because what follows includes the loopback
  // server's address and the query.
  EXPECT_LT(index_of(lines, "  [openFDA drug/label returned an error, skipping: 503 Service Unavailable for url: "),
            lines.size());
}

TEST(BuildRegulatoryProfile, InvalidIntakeFailsBeforeAnyCall) {
  LoopbackServer server;
  // One server and one context serve all three cases, so the two checks at the end cover every one
  // of them.
  TestContext tc(server.base());
  struct Case {
    const char* entity_type;
    const char* stage;
    const char* species;
  } cases[] = {{"vaccine", "clinical", "human"}, {"peptide", "phase_2", "human"}, {"peptide", "clinical", "plant"}};
  for (const auto& c : cases) {
    ProfileRequest request = request_for(c.species);
    request.intake.entity_type = c.entity_type;
    request.intake.stage = c.stage;
    EXPECT_THROW(build_regulatory_profile(*tc.ctx, request), ValidationError) << c.entity_type << c.stage << c.species;
  }
  // Validation has to come before the first request and the first progress line; a throw partway
  // through the build would leave traces in one of these.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(tc.printed().empty());
}

}  // namespace
}  // namespace torvane
