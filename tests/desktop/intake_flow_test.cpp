/*
 * Drives the intake questions without a window and checks which are asked, in what order, with
 * what preset, and what intake comes out. Most flow tests fill a ScriptedSteps with previews and
 * answers, pass it to run_intake_questions and compare its log and the outcome. IntakeQuestions,
 * which hands out one request at a time, is also driven directly so that answers can arrive at the
 * wrong moment. The remaining tests call the helpers for search terms, molecule, context, keywords
 * and attachments on their own.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "desktop/intake_flow.h"

namespace mirevo {
namespace {

using namespace torvane;

// Previews and answers given in advance; every question and preview call is written down.
class ScriptedSteps : public IntakeSteps {
 public:
  // A test sets either the record or the error of each preview before the run. The second may be
  // left untouched when the flow is not expected to need its keywords.
  PreviewOutcome first;
  PreviewOutcome second;
  std::deque<std::optional<std::string>> answers;  // entity, stage, species, mechanism, in the order asked
  // Stands for a plain yes unless a test replaces it; resetting it to nullopt is how a test
  // cancels the last question.
  std::optional<KeywordAnswer> keyword_answer = KeywordAnswer{};
  std::vector<std::string> log;

  // Logged with the description as the flow passes it on, so the log also shows what text reached
  // the preview.
  PreviewOutcome first_preview(const std::string& description) override {
    log.push_back("preview(" + description + ")");
    return first;
  }
  // The description is left out of this entry; the three values that depend on earlier answers are
  // what the rows compare, as in "preview(peptide,semaglutide analog,GLP-1 agonism)".
  PreviewOutcome second_preview(const std::string&, const std::string& entity_type, const std::string& molecule,
                                const std::string& moa) override {
    log.push_back("preview(" + entity_type + "," + molecule + "," + moa + ")");
    return second;
  }
  // A missing guess is logged as "none", which keeps it apart from a guess that was passed on.
  std::optional<std::string> ask_entity_type(const std::optional<std::string>& guess) override {
    log.push_back("entity(" + guess.value_or("none") + ")");
    return next();
  }
  // Stage and species both come through here, so the title is what tells them apart in the log.
  // The key in brackets is the preselected one, as in "Species(human)".
  std::optional<std::string> ask_single_choice(const std::string& title, const std::string&, const Vocabulary&,
                                               const std::string& default_key) override {
    log.push_back(title + "(" + default_key + ")");
    return next();
  }
  std::optional<std::string> ask_text(const std::string& title, const std::string&,
                                      const std::string& default_text) override {
    log.push_back(title + "(" + default_text + ")");
    return next();
  }
  // Each keyword is followed by a semicolon, the last one too: a single keyword without a note
  // reads "keywords(semaglutide analog; note=none)".
  std::optional<KeywordAnswer> ask_keyword_confirmation(const std::vector<std::string>& keywords,
                                                        const std::optional<std::string>& note) override {
    std::string text = "keywords(";
    for (const auto& k : keywords) text += k + ";";
    log.push_back(text + " note=" + note.value_or("none") + ")");
    return keyword_answer;
  }
  // Has an entry of its own so that the rows can pin its place: after the last intake question and
  // before the second preview.
  void checking_keywords() override { log.push_back("checking"); }

 private:
  // An exhausted script answers as a cancel. A question the test did not foresee therefore ends
  // the flow and shows up in the log, where it fails the comparison, instead of hanging or
  // crashing.
  std::optional<std::string> next() {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Well under 200 characters, so it survives whole when it has to serve as the molecule.
const std::string DESCRIPTION = "GLP-1 receptor agonist peptide, Phase 1, for obesity";

// Wraps the fields under "parsed", as the first preview delivers them. The result of parsing is
// used unchecked, so the text has to be valid JSON.
Json preview(const std::string& parsed_json) { return Json{{"parsed", *parse_json(parsed_json)}}; }

// Every guess is usable and every confidence is "high", which leaves the entity type as the only
// one of the four questions still asked.
const char* ALL_HIGH =
    R"J({"molecule": "semaglutide analog", "entity_type_guess": "peptide", "entity_type_confidence": "high",
  "stage_guess": "clinical", "stage_confidence": "high", "species_guess": "human", "species_confidence": "high",
  "moa_guess": "GLP-1 agonism", "moa_confidence": "high", "context_summary": "Weekly injection for obesity."})J";
// Differs from the record above in two places: the species has only medium confidence, and the
// mechanism has no guess at all. Both questions open again while the stage stays settled.
const char* MIXED =
    R"J({"molecule": "semaglutide analog", "entity_type_guess": "peptide", "entity_type_confidence": "high",
  "stage_guess": "clinical", "stage_confidence": "high", "species_guess": "human", "species_confidence": "medium",
  "moa_guess": null, "moa_confidence": "low", "context_summary": "Weekly injection for obesity."})J";
// The agent's record without the local model.
const char* MODEL_SKIPPED =
    R"J({"molecule": "GLP-1 receptor agonist peptide, Phase 1, for obesity", "entity_type_guess": null,
  "entity_type_confidence": "low", "stage_guess": null, "stage_confidence": "low", "species_guess": null,
  "species_confidence": "low", "moa_guess": null, "moa_confidence": "low",
  "context_summary": "GLP-1 receptor agonist peptide, Phase 1, for obesity"})J";
// Each field fails in its own way. "Peptide" has the wrong case and "Phase 2" is no stage key, so
// neither is used even as a preset. "animal" is a valid key, but "High" does not count as "high",
// so it is only preselected. A mechanism of blanks is asked for despite its high confidence.
const char* OFF_VOCABULARY = R"J({"molecule": "x", "entity_type_guess": "Peptide", "stage_guess": "Phase 2",
  "stage_confidence": "high", "species_guess": "animal", "species_confidence": "High", "moa_guess": "  ",
  "moa_confidence": "high", "context_summary": ""})J";

struct FlowCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, and it must be unique among the rows.
  std::string name;
  const char* parsed;
  std::optional<Json> second;  // nullopt: the second preview fails
  // Taken in the order the questions come up, so a question that is skipped has no entry here. A
  // nullopt entry cancels at that point.
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> expected_log;
  std::string expected_intake;  // entity|stage|species|moa|molecule|context, or "" when no run
};

// Puts the intake on one line so that a row needs a single comparison. A skipped mechanism leaves
// two bars side by side, as in "small_molecule|preclinical|animal||".
std::string describe(const IntakeOutcome& outcome) {
  if (outcome.kind != IntakeOutcome::Kind::completed) return "";
  const ResolvedIntake& i = outcome.intake;
  return i.entity_type + "|" + i.stage + "|" + i.species.key() + "|" + i.moa + "|" + i.molecule + "|" +
         i.context.value_or("");
}

// "parsed" is empty here on purpose for the comparison: the molecule and mechanism that the rows
// expect can then come only from the first preview and the answers.
const Json KEYWORDS = Json{{"parsed", Json::object()},
                           {"keywords_preview", {"semaglutide analog", "semaglutide", "liraglutide"}},
                           {"keywords_note", "Expanded the class to products."}};

class IntakeBranches : public ::testing::TestWithParam<FlowCase> {};

// Compares the whole log, so a question too many, one missing or two swapped all fail, even when
// the resulting intake happens to be right.
TEST_P(IntakeBranches, AsksOnlyWhatIsOpen) {
  const FlowCase& c = GetParam();
  ScriptedSteps steps;
  steps.first.record = preview(c.parsed);
  if (c.second)
    steps.second.record = *c.second;
  else
    steps.second.error = "Timed out after 120s waiting for a response.";
  steps.answers.assign(c.answers.begin(), c.answers.end());
  IntakeOutcome outcome = run_intake_questions(DESCRIPTION, steps);
  EXPECT_EQ(steps.log, c.expected_log);
  EXPECT_EQ(describe(outcome), c.expected_intake);
}

// In MixedSkipsTheConfidentStage the stage is "clinical" at high confidence and is never asked.
// The species, at medium, is asked with "human" preselected, and the mechanism opens empty. The
// three answers then feed the second preview as "peptide,semaglutide analog,Receptor agonism". A
// failed second preview does not stop the flow: the molecule becomes the only keyword. In the
// three cancelled rows the log ends at the cancelled question, with no "checking" and no second
// preview after it.
INSTANTIATE_TEST_SUITE_P(
    Parses, IntakeBranches,
    ::testing::Values(
        FlowCase{"AllHighAsksOnlyTheEntityType",
                 ALL_HIGH,
                 KEYWORDS,
                 {"peptide"},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)", "checking",
                  "preview(peptide,semaglutide analog,GLP-1 agonism)",
                  "keywords(semaglutide analog;semaglutide;liraglutide; note=Expanded the class to products.)"},
                 "peptide|clinical|human|GLP-1 agonism|semaglutide analog|" + DESCRIPTION},
        FlowCase{"MixedSkipsTheConfidentStage",
                 MIXED,
                 KEYWORDS,
                 {"peptide", "human", "Receptor agonism"},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)", "Species(human)", "Mechanism of action()",
                  "checking", "preview(peptide,semaglutide analog,Receptor agonism)",
                  "keywords(semaglutide analog;semaglutide;liraglutide; note=Expanded the class to products.)"},
                 "peptide|clinical|human|Receptor agonism|semaglutide analog|" + DESCRIPTION},
        FlowCase{"ModelSkippedAsksAllFour",
                 MODEL_SKIPPED,
                 KEYWORDS,
                 {"small_molecule", "preclinical", "animal", ""},
                 {"preview(" + DESCRIPTION + ")", "entity(none)", "Development stage(preclinical)", "Species(human)",
                  "Mechanism of action()", "checking", "preview(small_molecule," + DESCRIPTION + ",)",
                  "keywords(semaglutide analog;semaglutide;liraglutide; note=Expanded the class to products.)"},
                 "small_molecule|preclinical|animal||" + DESCRIPTION + "|" + DESCRIPTION},
        FlowCase{"SecondPreviewFailingListsTheMolecule",
                 ALL_HIGH,
                 std::nullopt,
                 {"peptide"},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)", "checking",
                  "preview(peptide,semaglutide analog,GLP-1 agonism)", "keywords(semaglutide analog; note=none)"},
                 "peptide|clinical|human|GLP-1 agonism|semaglutide analog|" + DESCRIPTION},
        FlowCase{"EmptyKeywordListIsTheMolecule",
                 ALL_HIGH,
                 Json{{"keywords_preview", Json::array()}, {"keywords_note", "Keyword preview failed: boom"}},
                 {"peptide"},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)", "checking",
                  "preview(peptide,semaglutide analog,GLP-1 agonism)",
                  "keywords(semaglutide analog; note=Keyword preview failed: boom)"},
                 "peptide|clinical|human|GLP-1 agonism|semaglutide analog|" + DESCRIPTION},
        FlowCase{"GuessesOutsideTheVocabularyAreAsked",
                 OFF_VOCABULARY,
                 KEYWORDS,
                 {"peptide", "clinical", "animal", "x"},
                 {"preview(" + DESCRIPTION + ")", "entity(none)", "Development stage(preclinical)", "Species(animal)",
                  "Mechanism of action(  )", "checking", "preview(peptide,x,x)",
                  "keywords(semaglutide analog;semaglutide;liraglutide; note=Expanded the class to products.)"},
                 "peptide|clinical|animal|x|x|" + DESCRIPTION},
        FlowCase{"AStageGuessNotSureEnoughIsPreselected",
                 R"J({"molecule": "x", "entity_type_guess": "peptide", "stage_guess": "clinical",
  "stage_confidence": "medium", "species_guess": "human", "species_confidence": "high", "moa_guess": "y",
  "moa_confidence": "high"})J",
                 KEYWORDS,
                 {"peptide", "clinical"},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)", "Development stage(clinical)", "checking",
                  "preview(peptide,x,y)",
                  "keywords(semaglutide analog;semaglutide;liraglutide; note=Expanded the class to products.)"},
                 "peptide|clinical|human|y|x|" + DESCRIPTION},
        FlowCase{"EntityTypeCancelled",
                 ALL_HIGH,
                 KEYWORDS,
                 {std::nullopt},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)"},
                 ""},
        FlowCase{"SpeciesCancelled",
                 MIXED,
                 KEYWORDS,
                 {"peptide", std::nullopt},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)", "Species(human)"},
                 ""},
        FlowCase{"MechanismCancelled",
                 MIXED,
                 KEYWORDS,
                 {"peptide", "human", std::nullopt},
                 {"preview(" + DESCRIPTION + ")", "entity(peptide)", "Species(human)", "Mechanism of action()"},
                 ""}),
    [](const ::testing::TestParamInfo<FlowCase>& row) { return row.param.name; });

// The window answers each request when a dialog's or a process's signal arrives; a signal that
// comes late (a preview ending after its dialog opened, a dialog closing after the intake was
// cancelled) must not move the flow or resolve an intake.
TEST(IntakeQuestions, AnswersOutOfTurnChangeNothing) {
  using Kind = IntakeRequest::Kind;
  // The members are the record, the error text and whether the user cancelled the preview.
  PreviewOutcome first{preview(MIXED), {}, false};
  PreviewOutcome keywords{KEYWORDS, {}, false};

  IntakeQuestions questions(DESCRIPTION);
  ASSERT_EQ(questions.start().kind, Kind::first_preview);
  // An answer that does not fit the open request is ignored, and the call returns that same
  // request again. The caller can therefore act on whatever comes back without tracking the turn
  // itself.
  EXPECT_EQ(questions.answered("peptide").kind, Kind::first_preview);
  EXPECT_EQ(questions.keywords_answered(KeywordAnswer{}).kind, Kind::first_preview);
  IntakeRequest request = questions.preview_done(first);
  ASSERT_EQ(request.kind, Kind::entity_type);
  EXPECT_EQ(request.preset, "peptide");
  EXPECT_EQ(questions.preview_done(first).kind, Kind::entity_type);  // a second end of the same preview
  EXPECT_EQ(questions.answered("peptide").kind, Kind::species);      // the stage was confident
  request = questions.answered("human");
  ASSERT_EQ(request.kind, Kind::mechanism);
  // An empty mechanism is a valid answer and moves the flow on; only nullopt cancels.
  request = questions.answered("");
  ASSERT_EQ(request.kind, Kind::second_preview);
  EXPECT_EQ(request.entity_type, "peptide");
  EXPECT_EQ(request.molecule, "semaglutide analog");
  EXPECT_EQ(request.moa, "");
  // All four questions are settled by now, so a late dialog answer must not replace the mechanism
  // the second preview was asked with.
  EXPECT_EQ(questions.answered("late").kind, Kind::second_preview);
  request = questions.preview_done(keywords);
  ASSERT_EQ(request.kind, Kind::keywords);
  EXPECT_EQ(request.keywords, (std::vector<std::string>{"semaglutide analog", "semaglutide", "liraglutide"}));
  EXPECT_EQ(request.note, "Expanded the class to products.");

  // Cancelled at the last question: whatever arrives afterwards resolves nothing.
  EXPECT_EQ(questions.keywords_answered(std::nullopt).kind, Kind::finished);
  // Finished is final: neither a proper keyword answer nor another preview result can turn the
  // cancelled outcome into a completed one.
  EXPECT_EQ(questions.keywords_answered(KeywordAnswer{}).kind, Kind::finished);
  EXPECT_EQ(questions.preview_done(keywords).kind, Kind::finished);
  EXPECT_EQ(questions.outcome().kind, IntakeOutcome::Kind::cancelled);

  // A preview the user cancelled ends the flow without a failure to report.
  IntakeQuestions cancelled(DESCRIPTION);
  cancelled.start();
  // The flag outweighs the error text: "killed" is dropped and the outcome is a cancel, not
  // preview_failed.
  EXPECT_EQ(cancelled.preview_done(PreviewOutcome{std::nullopt, "killed", true}).kind, Kind::finished);
  EXPECT_EQ(cancelled.outcome().kind, IntakeOutcome::Kind::cancelled);
  EXPECT_EQ(cancelled.outcome().error, "");
}

// Unlike the second preview, the first one is indispensable. Its error text is handed on
// unchanged, and the single log entry shows that no question followed it.
TEST(IntakeFlow, FirstPreviewFailureEndsTheFlow) {
  ScriptedSteps steps;
  steps.first.error = "No analysis result returned.";
  IntakeOutcome outcome = run_intake_questions(DESCRIPTION, steps);
  EXPECT_EQ(outcome.kind, IntakeOutcome::Kind::preview_failed);
  EXPECT_EQ(outcome.error, "No analysis result returned.");
  EXPECT_EQ(steps.log.size(), 1u);
}

TEST(IntakeFlow, KeywordAnswerAddsToTheContext) {
  // Pairs an addition with the context it should lead to. Real text is appended after an empty
  // line; no addition, or one made of blanks, leaves the description exactly as it was.
  for (const auto& [addition, context] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, DESCRIPTION},
           {"   ", DESCRIPTION},
           {"Also for sleep apnea.", DESCRIPTION + "\n\nAlso for sleep apnea."}}) {
    ScriptedSteps steps;
    steps.first.record = preview(ALL_HIGH);
    steps.second.record = KEYWORDS;
    steps.answers = {"peptide"};
    // Fills only the first member, the addition, and leaves the search terms unset.
    steps.keyword_answer = KeywordAnswer{addition};
    EXPECT_EQ(run_intake_questions(DESCRIPTION, steps).intake.context, context);
  }
  // No second record is set here. The keyword question is still reached, with the molecule as its
  // list, and it is the answer to that question which cancels.
  ScriptedSteps cancelled;
  cancelled.first.record = preview(ALL_HIGH);
  cancelled.answers = {"peptide"};
  cancelled.keyword_answer.reset();
  EXPECT_EQ(run_intake_questions(DESCRIPTION, cancelled).kind, IntakeOutcome::Kind::cancelled);
}

// The two parts of a keyword answer go to different places: an addition extends the context, while
// a revised list becomes the search terms and does not touch the context.
TEST(IntakeFlow, RevisedKeywordsAreTheRunsSearchTermsAndLeaveTheContext) {
  struct Case {
    const char* name;
    KeywordAnswer answer;
    // Empty means that the run gets no list from the user and the agent picks its own terms. The
    // keywords shown for confirmation are not copied here by a yes.
    std::vector<std::string> search_terms;
  } cases[] = {
      {"plain yes lets the agent choose", KeywordAnswer{}, {}},
      {"yes, plus this lets the agent choose", KeywordAnswer{"Also for sleep apnea.", std::nullopt}, {}},
      {"revised list",
       KeywordAnswer{std::nullopt, std::vector<std::string>{"semaglutide", "Ozempic"}},
       {"semaglutide", "Ozempic"}},
  };
  for (const auto& c : cases) {
    ScriptedSteps steps;
    steps.first.record = preview(ALL_HIGH);
    steps.second.record = KEYWORDS;
    steps.answers = {"peptide"};
    steps.keyword_answer = c.answer;
    IntakeOutcome outcome = run_intake_questions(DESCRIPTION, steps);
    // Stops the test at once, because the intake says nothing useful unless the flow completed.
    ASSERT_EQ(outcome.kind, IntakeOutcome::Kind::completed) << c.name;
    EXPECT_EQ(outcome.intake.search_terms, c.search_terms) << c.name;
    // The case with an addition is left out, since its context rightly differs from the
    // description.
    if (!c.answer.addition) {
      EXPECT_EQ(outcome.intake.context, DESCRIPTION) << c.name;
    }
  }
}

// Each line is one term, so a term may contain blanks but no line break. "  semaglutide
// \nOzempic\n" gives two terms: the blanks around the first go, and the final line feed does not
// add an empty third.
TEST(IntakeFlow, SearchTermsFromTheEditorOnePerLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"empty", "", {}},
      {"only blank lines", "\n  \n\t\n", {}},
      {"one per line, trimmed, order kept", "  semaglutide \nOzempic\n", {"semaglutide", "Ozempic"}},
      {"blank lines between terms dropped", "a\n\n\nb", {"a", "b"}},
      {"Windows line ends", "a\r\nb\r\n", {"a", "b"}},
      {"a pasted tab becomes a space", "GLP-1\tanalog", {"GLP-1 analog"}},
      {"repeats are the agent's to drop", "a\na", {"a", "a"}},
  };
  // The case name is printed on a failure, as the loop would not otherwise show which text was at
  // fault.
  for (const auto& c : cases) EXPECT_EQ(search_terms_from_lines(c.text), c.expected) << c.name;
}

TEST(IntakeFlow, MoleculeFromALongDescriptionIsItsFirst200Characters) {
  std::string description;
  // The character takes two bytes in UTF-8, so the text is 300 characters but 600 bytes. The
  // expected 200 characters are 400 bytes; a cut at 200 bytes would keep only 100 of them.
  for (int i = 0; i < 300; ++i) description += "\u00b5";
  std::string first_200;
  for (int i = 0; i < 200; ++i) first_200 += "\u00b5";
  EXPECT_EQ(resolve_molecule(Json{{"molecule", ""}}, description), first_200);
  // With no molecule in the record the description takes its place, uncut when it is short. A
  // molecule that is given wins over the description, however long that is.
  EXPECT_EQ(resolve_molecule(Json::object(), "short"), "short");
  EXPECT_EQ(resolve_molecule(Json{{"molecule", "aspirin"}}, description), "aspirin");
}

TEST(IntakeFlow, TheContextIsTheUsersOwnTextAndTheAISummaryIsKeptApart) {
  ScriptedSteps steps;
  steps.first.record = preview(ALL_HIGH);
  steps.second.record = KEYWORDS;
  steps.answers = {"peptide"};
  // Blanks at both ends and a line break inside: the ends are trimmed, while the break and the
  // sequence after it must reach the context untouched.
  const std::string typed = "  " + DESCRIPTION + "\nSequence HAEGTFTSDVSSYLEGQAAKEFIAWLVKGR.  ";
  IntakeOutcome outcome = run_intake_questions(typed, steps);
  ASSERT_EQ(outcome.kind, IntakeOutcome::Kind::completed);
  EXPECT_EQ(outcome.intake.context, DESCRIPTION + "\nSequence HAEGTFTSDVSSYLEGQAAKEFIAWLVKGR.");
  EXPECT_FALSE(outcome.intake.context_cut);
  // Kept in a field of its own, so the model's wording never gets mixed into what the user typed.
  EXPECT_EQ(outcome.intake.ai_summary, "Weekly injection for obesity.");

  // A summary that only repeats the description is no AI text; a long description is cut.
  EXPECT_EQ(resolve_ai_summary(*parse_json(MODEL_SKIPPED), DESCRIPTION), "");
  // One character over the limit: 10001 characters are 20002 bytes. The kept part is 20000 bytes,
  // which is 10000 whole characters, so the limit counts characters and splits none.
  std::string long_text;
  for (int i = 0; i < 10001; ++i) long_text += "\u00b5";
  bool cut = false;
  const std::string kept = resolve_context(long_text, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(kept, long_text.substr(0, 20000));
  // The flag is still true from the call before, so this also proves that resolve_context clears
  // it when nothing is cut.
  EXPECT_EQ(resolve_context("short", &cut), "short");
  EXPECT_FALSE(cut);
}

TEST(IntakeFlow, KeywordListIsBounded) {
  Json many = Json{{"keywords_preview", Json::array()}};
  // The cap shows only while the list is longer than it, so raising MAX_PREVIEW_KEYWORDS may call
  // for more terms here. The number appended afterwards puts an entry that is not a string into
  // the list.
  for (int i = 0; i < 15; ++i) many["keywords_preview"].push_back("term " + std::to_string(i));
  many["keywords_preview"].push_back(7);
  auto keywords = preview_keywords(many, "m");
  ASSERT_EQ(keywords.size(), MAX_PREVIEW_KEYWORDS);
  EXPECT_EQ(keywords.front(), "term 0");
  // A null list falls back to the molecule, as a missing or empty one does in the flow.
  EXPECT_EQ(preview_keywords(Json{{"keywords_preview", nullptr}}, "m"), std::vector<std::string>{"m"});
  // A line break inside a keyword becomes a blank, so that each keyword stays on one line.
  EXPECT_EQ(preview_keywords(Json{{"keywords_preview", {"line\nbreak"}}}, "m"), std::vector<std::string>{"line break"});
}

// Paths are compared whole: /other/a.pdf is accepted beside /docs/a.pdf although the file names
// match. A rejected path, whether repeated or fourth, leaves the list as it was.
TEST(Attachments, AtMostThreeDistinctPaths) {
  std::vector<std::string> paths;
  EXPECT_EQ(add_attachment(paths, "/docs/a.pdf"), AttachResult::added);
  EXPECT_EQ(add_attachment(paths, "/docs/a.pdf"), AttachResult::duplicate);
  EXPECT_EQ(add_attachment(paths, "/docs/b.docx"), AttachResult::added);
  EXPECT_EQ(add_attachment(paths, "/other/a.pdf"), AttachResult::added);
  EXPECT_EQ(add_attachment(paths, "/docs/d.txt"), AttachResult::limit_reached);
  EXPECT_EQ(paths, (std::vector<std::string>{"/docs/a.pdf", "/docs/b.docx", "/other/a.pdf"}));
  // Removes by path, not by position, and the others keep their order.
  remove_attachment(paths, "/docs/b.docx");
  EXPECT_EQ(paths, (std::vector<std::string>{"/docs/a.pdf", "/other/a.pdf"}));
  // The chip shows only the part after the last slash, so two attachments can carry the same name
  // and the chip text cannot identify one of them. A path without a slash is shown as it is.
  EXPECT_EQ(attachment_chip_name("/other/a.pdf"), "a.pdf");
  EXPECT_EQ(attachment_chip_name("notes.txt"), "notes.txt");
}

}  // namespace
}  // namespace mirevo
