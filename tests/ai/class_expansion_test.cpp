/*
 * Runs expand_class_to_products against a fake model on a loopback server and checks what it
 * returns, logs and asks. The model can be asked twice: first whether the typed molecule is a
 * class and which products belong to it, then which of those candidates should go. The helper run
 * scripts a reply for each request and hands back the record, the log lines and the prompts
 * together. The tests vary those replies: removals, failures, blank or oddly typed members,
 * entity-type suggestions and indications named in the context.
 */
#include <gtest/gtest.h>

#include "ai/class_expansion.h"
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

const std::string MOLECULE = "GLP-1 receptor agonist";
const std::string CONTEXT = "Weekly injectable for obesity in adolescents.";
// Needles that tell the two requests apart.
const std::string EXPANSION = "pharmaceutical regulatory research assistant";
const std::string VERIFICATION = "strict fact-checking reviewer";

// The code fence has to be stripped before the JSON parses. The contents exercise several clean-up
// rules at once: the empty third indication must vanish, orlistat has no justification because
// that list is one shorter than the candidates, and entity_type_check claims likely_correct
// although the molecule is marked as not a named entity.
const std::string CLASS_ANSWER = R"(```json
{
  "context_named_indications": ["obesity", "adolescent obesity", ""],
  "context_named_mechanism": null,
  "is_specific_product": false,
  "candidate_products": ["semaglutide", "liraglutide", "orlistat"],
  "candidate_justifications": ["GLP-1 receptor agonist approved for chronic weight management",
                               "GLP-1 receptor agonist approved for obesity from age 12"],
  "class_description": "GLP-1 receptor agonists",
  "candidates_prioritized_for_indication": false,
  "molecule_is_named_specific_entity": false,
  "entity_type_check": {"likely_correct": true, "suggested_entity_type": null, "explanation": ""}
}
```)";

// In a raw string the \n stays an escape, so JSON decoding puts a real line break into the reason,
// which the record must show as a single space. The padded, capitalised name has to match the
// candidate orlistat, and the upper-case verdict has to count. Liraglutide gets no verdict and is
// therefore kept.
const std::string REMOVE_ORLISTAT = R"({"results": [
  {"name": "semaglutide", "verdict": "pass", "reason": "Same receptor."},
  {"name": " Orlistat ", "verdict": "REMOVE", "reason": "Lipase inhibitor,\n not a GLP-1 receptor agonist."}
]})";

// A class answer with the given candidates (JSON list text) and optional extra members.
std::string class_answer(const std::string& candidates, const std::string& extra = "") {
  // The candidates text is pasted in as it is, so it must already be a valid JSON list. The extra
  // text follows directly and must bring its own leading comma.
  return R"({"is_specific_product": false, "class_description": "GLP-1 receptor agonists", "candidate_products": )" +
         candidates + extra + "}";
}

// Holds its own copies, so a test can inspect them after the server and context inside run are
// gone.
struct Outcome {
  Json record;
  Lines lines;
  std::vector<std::string> prompts;
};

// The final true passed to the step says that the model is available. Passing std::nullopt as
// verify_reply scripts no answer for the verification request, which suits replies that name a
// specific product, since those are not reviewed.
Outcome run(const std::string& class_reply, const std::optional<CannedResponse>& verify_reply,
            const std::string& context = CONTEXT, const std::string& entity_type = "peptide") {
  LoopbackServer server;
  FakeOllama ollama(server);
  ollama.answer_when(EXPANSION, class_reply);
  if (verify_reply) ollama.reply_when(VERIFICATION, *verify_reply);
  TestContext tc(server.base());
  Json record = expand_class_to_products(*tc.ctx, MOLECULE, context, entity_type, true);
  return {record, tc.lines(), ollama.prompts()};
}

// Gives the model's text status 200 and the server's envelope. A test that needs an HTTP failure
// builds its CannedResponse directly.
CannedResponse answer(const std::string& text) { return CannedResponse{200, FakeOllama::envelope(text)}; }

// Follows the whole path with two good replies: three candidates go in, orlistat is removed, and
// the record, log and note must agree on the two that remain.
TEST(ClassExpansion, ClassAnswerVerifiedWithOneRemoval) {
  Outcome r = run(CLASS_ANSWER, answer(REMOVE_ORLISTAT));
  // Stops the test if a request is missing, since the next checks index the prompts. Expansion has
  // to come first because the verification prompt lists the candidates it produced.
  ASSERT_EQ(r.prompts.size(), 2u);
  EXPECT_EQ(r.prompts[0], fixture("ollama/expected_prompts/class_expansion.txt"));
  EXPECT_EQ(r.prompts[1], fixture("ollama/expected_prompts/verification.txt"));

  // Lists and missing values are printed in Python notation, with single quotes, None and False.
  // The removed name appears in the candidate's spelling, not as the reviewer wrote it.
  EXPECT_EQ(r.lines,
            (Lines{"  [Context extracted] indications=['obesity', 'adolescent obesity'] mechanism=None (candidates "
                   "prioritized for these: False)",
                   "  [Candidate verification] Removed 1 unverifiable candidate: orlistat",
                   "  'GLP-1 receptor agonist' looks like a class/target description (GLP-1 receptor agonists) -- "
                   "verified products in this class: ['semaglutide', 'liraglutide'] (removed as unverifiable: "
                   "['orlistat'])"}));
  // Several parts of the note depend on the replies: the number and names of the surviving
  // products, the removal sentence with its reason, and the closing caveat, added because the
  // context named indications while prioritisation was false.
  const std::string note =
      "'GLP-1 receptor agonist' was recognized as a mechanism/class description (GLP-1 receptor agonists), not a "
      "specific product name, so this report also searched 2 known products in that class per local AI: "
      "semaglutide, liraglutide. This list comes from the AI model's own training knowledge, not a curated "
      "authoritative database -- it may be incomplete or include products since discontinued; verify "
      "independently, especially for a fast-moving or recently-approved class. IMPORTANT: if 'GLP-1 receptor "
      "agonists' does not look like the right class for 'GLP-1 receptor agonist' to you, treat every "
      "openFDA/FAERS/CMS count elsewhere in this report as noise, not signal -- those numbers come from searching "
      "semaglutide, liraglutide specifically, and a wrong class here means the scary-looking totals below may be "
      "about unrelated drugs, not your actual asset. A second, independent AI verification pass reviewed this list "
      "and removed 1 candidate it couldn't defend as actually relevant: orlistat (Lipase inhibitor, not a GLP-1 "
      "receptor agonist.). Note: your additional context named a specific purpose/indication (obesity, adolescent "
      "obesity), but this candidate list reflects general mechanism/class matches rather than products confirmed "
      "specific to that purpose -- treat with extra caution, especially for a rare/orphan condition or an uncommon "
      "mechanism, and check the indication-alignment note below.";
  // The entity check is all null because molecule_is_named_specific_entity was false, which
  // outweighs the likely_correct in the answer. Dumps are compared as text, so a member that is
  // added, lost or changed from false to null fails the test.
  Json expected = {
      {"is_specific_product", false},
      {"candidate_products", {"semaglutide", "liraglutide"}},
      {"class_description", "GLP-1 receptor agonists"},
      {"entity_type_check",
       {{"likely_correct", nullptr}, {"suggested_entity_type", nullptr}, {"explanation", nullptr}}},
      {"context_named_indications", {"obesity", "adolescent obesity"}},
      {"context_named_mechanism", nullptr},
      {"candidates_prioritized_for_indication", false},
      {"removed_candidates",
       Json::array({{{"name", "orlistat"}, {"reason", "Lipase inhibitor, not a GLP-1 receptor agonist."}}})},
      {"note", note}};
  EXPECT_EQ(r.record.dump(), expected.dump());
}

// Both situations end in the same empty record and differ in the note and the log.
// is_specific_product is null rather than true, because the question was never answered.
TEST(ClassExpansion, WithoutTheModelOrWhenTheRequestFails) {
  const Json unchecked = {{"likely_correct", nullptr}, {"suggested_entity_type", nullptr}, {"explanation", nullptr}};
  // Builds the expected fallback record around a note. It has no class_description member at all,
  // unlike the record for a class.
  auto as_typed = [&](const std::string& note) {
    return Json{{"is_specific_product", nullptr},      {"candidate_products", Json::array()},
                {"entity_type_check", unchecked},      {"context_named_indications", Json::array()},
                {"context_named_mechanism", nullptr},  {"candidates_prioritized_for_indication", nullptr},
                {"removed_candidates", Json::array()}, {"note", note}};
  };

  // The server runs although no reply is scripted, so that a request sent by mistake would show up
  // in its list.
  LoopbackServer server;
  FakeOllama ollama(server);
  TestContext off(server.base());
  Json record = expand_class_to_products(*off.ctx, MOLECULE, CONTEXT, "peptide", false);
  EXPECT_EQ(record.dump(),
            as_typed("Local AI wasn't available, so this report searched the target/molecule field exactly as typed. "
                     "If you entered a mechanism or drug class rather than a specific product name (e.g. \"GLP-1 "
                     "receptor agonist\" instead of \"semaglutide\"), FDA's databases won't match much, since they "
                     "index actual product names, not mechanisms. It also means neither the entity-type check nor the "
                     "additional-context prioritization below could run.")
                .dump());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(off.lines().empty());

  // The error is only the start of the message, because the HTTP case goes on with a URL that
  // depends on the loopback server. The prose case fails at byte 1, the S of "Sure!": a fence
  // around the whole answer is accepted, but text before it is not. The list case is valid JSON
  // and so tests the need for an object separately.
  struct Case {
    const char* name;
    CannedResponse reply;
    std::string error;
  } cases[] = {
      {"server error", {500, R"({"error":"model runner crashed"})"}, "HTTP 500 Internal Server Error for url: "},
      {"prose around the JSON", answer("Sure! " + CLASS_ANSWER),
       "the model's answer is not valid JSON (syntax error at byte 1)"},
      {"an answer that is a list", answer(R"(["semaglutide", "liraglutide"])"),
       "the model's answer is not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer s;
    FakeOllama o(s);
    o.reply_when(EXPANSION, c.reply);
    TestContext tc(s.base());
    Json failed = expand_class_to_products(*tc.ctx, MOLECULE, CONTEXT, "peptide", true);
    ASSERT_EQ(tc.lines().size(), 1u);
    const std::string line = tc.lines()[0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(line.rfind("  [Class/product expansion skipped: " + c.error, 0), 0u) << line;
    // The prefix is 36 characters long and the closing bracket adds one, hence 37 off the length.
    // What remains is the whole error, URL included, which the note must quote word for word.
    const std::string error = line.substr(36, line.size() - 37);
    EXPECT_EQ(failed.dump(), as_typed("Local AI's class-expansion step didn't complete (" + error +
                                      ") -- this report searched the target/molecule field exactly as typed.")
                                 .dump());
    // An answer that does not decode is asked for once more, unstreamed.
    EXPECT_EQ(s.requests_to("/api/generate").size(), c.reply.status == 200 ? 2u : 1u);
  }
}

// Covers answers that leave nothing to search beyond the typed name. The last two rows say
// is_specific_product is false, yet without a usable candidate the record still reports true.
TEST(ClassExpansion, SpecificProductsAndEmptyClassesAreSearchedAsTyped) {
  struct Case {
    const char* name;
    std::string answer;
    Json likely_correct;  // the entity-type check runs only for a named entity (by default: a specific one)
  } cases[] = {
      {"a specific product", R"({"is_specific_product": true, "candidate_products": [], "class_description": "N/A"})",
       true},
      {"specific absent: treated as specific", R"({"candidate_products": ["semaglutide"]})", true},
      {"a class without candidates", class_answer("[]"), nullptr},
      {"a class whose candidates are all blank", class_answer(R"(["", "  ", null, 0])"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    FakeOllama ollama(server);
    ollama.answer_when(EXPANSION, c.answer);
    TestContext tc(server.base());
    Json record = expand_class_to_products(*tc.ctx, "semaglutide", "", "peptide", true);
    EXPECT_EQ(record["is_specific_product"], true);
    EXPECT_EQ(record["candidate_products"], Json::array());
    // The member is left out altogether, not set to null, even when the answer supplies one, as
    // the first row does with N/A.
    EXPECT_FALSE(record.contains("class_description"));
    EXPECT_EQ(record["candidates_prioritized_for_indication"], nullptr);
    // The first two rows carry no entity_type_check, so true is the default of a check that ran
    // without a suggestion. In the class rows the check did not run, which null records.
    EXPECT_EQ(record["entity_type_check"]["likely_correct"], c.likely_correct);
    EXPECT_EQ(record["note"], "'semaglutide' was recognized as a specific product name -- searched as typed.");
    EXPECT_EQ(ollama.prompts().size(), 1u);  // no verification
    EXPECT_NE(ollama.prompts()[0].find("Additional context they gave: \"none\""), std::string::npos);
    EXPECT_TRUE(tc.lines().empty());
  }
}

// Names and justifications belong together by their position in the original lists. Dropping
// blanks first would shift the names and give a3 the justification j2 instead of j3. Twelve
// entries less two blanks leave ten, and the limit of eight then cuts a11 and a12.
TEST(ClassExpansion, CandidatesAndJustificationsArePairedBeforeBlanksAreDropped) {
  // Ten listed, two of them blank: the blank ones go with their own justifications, and only
  // the first eight usable candidates are reviewed.
  std::string answer_text = class_answer(
      R"(["a1", "", "a3", null, "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"])",
      R"(, "candidate_justifications": ["j1", "j2", "j3", "j4", "j5", "j6", "j7", "j8", "j9", "j10", "j11", "j12"])");
  Outcome r = run(answer_text, answer(R"({"results": []})"));
  ASSERT_EQ(r.prompts.size(), 2u);
  const std::string& review = r.prompts[1];
  EXPECT_NE(review.find("1. \"a1\" -- justification given: \"j1\"\n2. \"a3\" -- justification given: \"j3\"\n"
                        "3. \"a5\" -- justification given: \"j5\""),
            std::string::npos);
  // a10 is tenth in the answer but eighth among the usable names. The blank line and FIRST
  // straight after it show that the numbered list ends there.
  EXPECT_NE(review.find("8. \"a10\" -- justification given: \"j10\"\n\nFIRST"), std::string::npos);
  EXPECT_EQ(review.find("a11"), std::string::npos);
  // The limit holds for the record as well as the prompt, and an empty results list removes
  // nothing.
  EXPECT_EQ(r.record["candidate_products"], Json({"a1", "a3", "a5", "a6", "a7", "a8", "a9", "a10"}));
  EXPECT_NE(
      std::string(r.record["note"])
          .find(" A second, independent AI verification pass reviewed this list and found no candidates to remove."),
      std::string::npos);
}

// The rows review the same three candidates from CLASS_ANSWER. Names are compared whole and
// without regard to case, so "lira" leaves liraglutide alone. Of two verdicts on orlistat the last
// one, pass, decides. A removal without a reason gets a stock sentence.
TEST(ClassExpansion, VerdictsApplyOnlyToTheirOwnName) {
  struct Case {
    const char* name;
    std::string verdicts;
    Json kept;
    Json removed;
  } cases[] = {
      {"Remove in any case, others unmentioned",
       R"({"results": [{"name": "liraglutide", "verdict": "Remove"}]})",
       {"semaglutide", "orlistat"},
       Json::array({{{"name", "liraglutide"}, {"reason", "Not defensible against stated context/mechanism."}}})},
      {"longer or shorter names do not match",
       R"({"results": [{"name": "semaglutide injection", "verdict": "remove"}, {"name": "lira", "verdict": "remove"}]})",
       {"semaglutide", "liraglutide", "orlistat"},
       Json::array()},
      {"a later verdict for the same name wins",
       R"({"results": [{"name": "orlistat", "verdict": "remove"}, {"name": "ORLISTAT", "verdict": "pass"}]})",
       {"semaglutide", "liraglutide", "orlistat"},
       Json::array()},
      {"verdicts of unexpected kinds",
       R"({"results": [{"name": null, "verdict": "remove"}, "orlistat", 3, {"name": "orlistat", "verdict": ["remove"],
          "reason": ""}, {"name": "semaglutide", "verdict": "removed: wrong class", "reason": 7}]})",
       {"liraglutide"},
       Json::array({{{"name", "semaglutide"}, {"reason", "7"}},
                    {{"name", "orlistat"}, {"reason", "Not defensible against stated context/mechanism."}}})},
      {"results not a list",
       R"({"results": {"orlistat": "remove"}})",
       {"semaglutide", "liraglutide", "orlistat"},
       Json::array()},
  };
  // In the row of unexpected kinds, entries without a usable name are ignored, the list holding
  // "remove" still reads as remove, and the number 7 becomes text. Removed entries follow the
  // candidate order: semaglutide precedes orlistat although its verdict arrives later.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(CLASS_ANSWER, answer(c.verdicts));
    EXPECT_EQ(r.record["candidate_products"], c.kept);
    EXPECT_EQ(r.record["removed_candidates"], c.removed);
  }
}

// A class emptied by the reviewer differs from one that never had candidates: is_specific_product
// stays false here. The exact note also shows that the indication caveat is absent, although
// CLASS_ANSWER names indications and did not prioritise them, since no list remains for it to
// qualify.
TEST(ClassExpansion, EveryCandidateRemovedSearchesAsTypedWithoutTheCaveat) {
  Outcome r = run(CLASS_ANSWER, answer(R"({"results": [
    {"name": "semaglutide", "verdict": "remove", "reason": "Class too broad."},
    {"name": "liraglutide", "verdict": "remove", "reason": "Class too broad."},
    {"name": "orlistat", "verdict": "remove", "reason": "Wrong target."}]})"));
  EXPECT_EQ(r.record["is_specific_product"], false);
  EXPECT_EQ(r.record["candidate_products"], Json::array());
  // This is false and not null, because the answer did name indications.
  EXPECT_EQ(r.record["candidates_prioritized_for_indication"], false);
  EXPECT_EQ(r.record["note"],
            "'GLP-1 receptor agonist' was recognized as a mechanism/class description (GLP-1 receptor agonists), but "
            "every candidate product the first AI pass suggested was removed by the verification pass as "
            "unverifiable, so this report searched only the target/molecule field as typed. A second, independent AI "
            "verification pass reviewed this list and removed 3 candidates it couldn't defend as actually relevant: "
            "semaglutide (Class too broad.); liraglutide (Class too broad.); orlistat (Wrong target.).");
  // The summary is logged after the context and removal lines, so it can report the final list,
  // which is empty here.
  EXPECT_EQ(r.lines.back(),
            "  'GLP-1 receptor agonist' looks like a class/target description (GLP-1 receptor agonists) -- verified "
            "products in this class: [] (removed as unverifiable: ['semaglutide', 'liraglutide', 'orlistat'])");
}

// A failed review must not pass for an approval: the candidates stay, but the note ends in a
// warning. One reply fails by its HTTP status, the other by JSON that breaks off after a name.
TEST(ClassExpansion, AFailedVerificationKeepsEveryCandidateUnverified) {
  for (const auto& reply : {CannedResponse{500, "{}"}, answer("{\"results\": [{\"name\": \"orlistat\",")}) {
    Outcome r =
        run(class_answer(R"(["semaglutide", "orlistat"])", R"(, "candidates_prioritized_for_indication": true)"), reply,
            "");
    EXPECT_EQ(r.record["candidate_products"], Json({"semaglutide", "orlistat"}));
    EXPECT_EQ(r.record["removed_candidates"], Json::array());
    // The answer claims true but names neither an indication nor a mechanism. With nothing to
    // prioritise for, the claim is replaced by null.
    EXPECT_EQ(r.record["candidates_prioritized_for_indication"], nullptr);
    const std::string note = r.record["note"];
    const std::string ending =
        " Note: the second-pass verification step didn't complete this run, so this list is unverified -- treat "
        "with extra caution.";
    EXPECT_EQ(note.substr(note.size() - ending.size()), ending);
    // No context line is expected, which leaves the skip message and the summary.
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].rfind("  [Candidate verification pass skipped: ", 0), 0u);
    // The expected ending is 49 characters long. The error text before it is not checked, because
    // the two replies fail differently.
    EXPECT_EQ(r.lines[0].substr(r.lines[0].size() - 49), " -- keeping unverified list with an extra caveat]");
    // The expansion succeeds at its first request, so index 1 is the verification prompt. Missing
    // context, mechanism and indications are each written as none.
    EXPECT_NE(r.prompts[1].find("Context given: \"none\"\n"), std::string::npos);
    EXPECT_NE(
        r.prompts[1].find("(if any): \"none\"\nSpecific disease/indication(s) named in context (if any): \"none\""),
        std::string::npos);
  }
}

// The selected type is small_molecule throughout. The outcome rests on the suggestion and not on
// the model's own likely_correct: a different valid key gives false even when likely_correct is
// absent, and small_molecule again gives true even when the answer says false.
TEST(ClassExpansion, EntityTypeCheck) {
  struct Case {
    const char* name;
    std::string members;
    Json check;
    std::string warning;
  } cases[] = {
      {"a different valid type",
       R"("molecule_is_named_specific_entity": true, "entity_type_check": {"likely_correct": false,
          "suggested_entity_type": "peptide", "explanation": "Osteocalcin is a  49-residue peptide."})",
       {{"likely_correct", false},
        {"suggested_entity_type", "peptide"},
        {"explanation", "Osteocalcin is a 49-residue peptide."}},
       "  [Entity type check] Selected 'small_molecule' but local AI suggests 'peptide': Osteocalcin is a 49-residue "
       "peptide."},
      {"suggestion without explanation",
       R"("entity_type_check": {"suggested_entity_type": "natural_product", "explanation": null})",
       {{"likely_correct", false}, {"suggested_entity_type", "natural_product"}, {"explanation", ""}},
       "  [Entity type check] Selected 'small_molecule' but local AI suggests 'natural_product': "},
      {"the selected type again",
       R"("entity_type_check": {"likely_correct": false, "suggested_entity_type": "small_molecule"})",
       {{"likely_correct", true}, {"suggested_entity_type", nullptr}, {"explanation", ""}},
       ""},
      {"a value outside the keys",
       R"("entity_type_check": {"suggested_entity_type": "Peptide"})",
       {{"likely_correct", true}, {"suggested_entity_type", nullptr}, {"explanation", ""}},
       ""},
      {"check of an unexpected kind",
       R"("entity_type_check": "peptide")",
       {{"likely_correct", true}, {"suggested_entity_type", nullptr}, {"explanation", ""}},
       ""},
      {"not a named entity",
       R"("molecule_is_named_specific_entity": false, "entity_type_check": {"suggested_entity_type": "peptide"})",
       {{"likely_correct", nullptr}, {"suggested_entity_type", nullptr}, {"explanation", nullptr}},
       ""},
  };
  // "Peptide" with a capital is not a valid key and is dropped like a missing suggestion. Without
  // molecule_is_named_specific_entity the check runs, because the product is specific; an explicit
  // false switches it off although a suggestion is present.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The members text follows a comma, so it must hold at least one complete JSON member.
    Outcome r = run(R"({"is_specific_product": true, )" + c.members + "}", std::nullopt, "", "small_molecule");
    EXPECT_EQ(r.record["entity_type_check"].dump(), c.check.dump());
    EXPECT_EQ(r.lines, c.warning.empty() ? Lines{} : Lines{c.warning});
  }
}

// The caveat needs a named indication or mechanism and candidates that were not prioritised for
// it. A missing flag counts as false and the number 1 as true. A lone text stands for a list of
// one indication.
TEST(ClassExpansion, ContextNamedItemsAndTheIndicationCaveat) {
  const std::string caveat_start = " Note: your additional context named a specific purpose/indication (";
  struct Case {
    const char* name;
    std::string members;
    std::string extracted_line;  // "" when none
    std::string caveat_names;    // "" when no caveat
  } cases[] = {
      {"indication, not prioritised", R"("context_named_indications": ["osteogenesis imperfecta"])",
       "  [Context extracted] indications=['osteogenesis imperfecta'] mechanism=None (candidates prioritized for "
       "these: False)",
       "osteogenesis imperfecta"},
      {"mechanism only, not prioritised", R"("context_named_mechanism": "endocrine effect on muscle")",
       "  [Context extracted] indications=[] mechanism='endocrine effect on muscle' (candidates prioritized for "
       "these: False)",
       "endocrine effect on muscle"},
      {"prioritised: no caveat",
       R"("context_named_indications": "achondroplasia", "candidates_prioritized_for_indication": 1)",
       "  [Context extracted] indications=['achondroplasia'] mechanism=None (candidates prioritized for these: True)",
       ""},
      {"a word for nothing as the mechanism",
       R"("context_named_mechanism": "N/A", "context_named_indications": [null, " "])", "", ""},
      {"a mechanism holding a quote", R"("context_named_mechanism": "the hormone's muscle role")",
       "  [Context extracted] indications=[] mechanism=\"the hormone's muscle role\" (candidates prioritized for "
       "these: False)",
       "the hormone's muscle role"},
  };
  // "N/A" and blank entries count as nothing named. A mechanism with an apostrophe is logged in
  // double quotes, as Python's repr would do, but stands unquoted in the note.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(class_answer(R"(["semaglutide"])", ", " + c.members), answer(R"({"results": []})"));
    const std::string note = r.record["note"];
    if (c.extracted_line.empty()) {
      // Only the summary is left, since nothing was named that a context line could report.
      EXPECT_EQ(r.lines.size(), 1u);
      EXPECT_EQ(r.record["candidates_prioritized_for_indication"], nullptr);
      EXPECT_EQ(r.record["context_named_mechanism"], nullptr);
      EXPECT_EQ(r.record["context_named_indications"], Json::array());
    } else {
      // Using at makes a missing line throw, where plain indexing would read past the end.
      EXPECT_EQ(r.lines.at(0), c.extracted_line);
    }
    if (c.caveat_names.empty()) {
      EXPECT_EQ(note.find(caveat_start), std::string::npos);
    } else {
      EXPECT_NE(note.find(caveat_start + c.caveat_names + "), but this candidate list"), std::string::npos) << note;
    }
  }
}

// Plain truthiness would read the text "false" as true and take a class for a specific product.
// Case and surrounding blanks are ignored.
TEST(ClassExpansion, BooleansWrittenAsTextReadAsTheBooleansTheyName) {
  struct Case {
    const char* specific;
    bool expected;
  } cases[] = {{"\"false\"", false}, {"\" FALSE \"", false}, {"\"true\"", true}, {"\"True\"", true}};
  // The values carry their own quotes, so they land in the answer as JSON texts. In the true rows
  // the verification reply goes unused.
  for (const auto& c : cases) {
    Outcome r = run(std::string(R"({"is_specific_product": )") + c.specific +
                        R"(, "class_description": "GLP-1 receptor agonists", "candidate_products": ["semaglutide"]})",
                    answer(R"({"results": []})"));
    EXPECT_EQ(r.record["is_specific_product"], c.expected) << c.specific;
  }
}

// Oddly typed members are converted or dropped, and the rest of the answer is still used. "no" is
// not read as a boolean, so it falls under the rule for set text.
TEST(ClassExpansion, MembersOfUnexpectedKindsNeverStopTheStep) {
  Outcome r = run(R"({"is_specific_product": "no", "candidate_products": "semaglutide"})", std::nullopt);
  EXPECT_EQ(r.record["is_specific_product"], true);  // a set text counts as true

  r = run(R"({"is_specific_product": 0, "candidate_products": "semaglutide", "class_description": null,
              "candidate_justifications": 5, "context_named_indications": {"a": 1}})",
          answer(R"({"results": null})"));
  // A single text becomes a list of one candidate, while the number 5 given as justifications does
  // no harm. The 0 reads as false, so the class path is taken.
  EXPECT_EQ(r.record["candidate_products"], Json({"semaglutide"}));
  // A description given as null becomes empty text, whereas a missing one becomes N/A, as the last
  // answer shows.
  EXPECT_EQ(r.record["class_description"], "");
  EXPECT_EQ(r.record["context_named_indications"], Json::array());

  r = run(R"({"is_specific_product": false, "candidate_products": [["semaglutide", "tirzepatide"], 42]})",
          answer(R"({"results": []})"));
  // The inner list is joined into one candidate, not spread into two, and 42 becomes text. A 0 in
  // its place would be dropped as blank.
  EXPECT_EQ(r.record["candidate_products"], Json({"semaglutide, tirzepatide", "42"}));
  EXPECT_EQ(r.record["class_description"], "N/A");
}

}  // namespace
}  // namespace torvane
