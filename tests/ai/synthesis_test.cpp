#include "ai/synthesis.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ai/verdict_check.h"
#include "fake_ollama.h"
#include "fakes.h"
#include "loopback_server.h"
#include "profile_fixture.h"

namespace torvane {
namespace {

using testing::CannedResponse;
using testing::fixture;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::TestContext;

// Returns a Profile by value, so a test can clear or overwrite members without affecting another
// test or a second call.
Profile human_profile() { return testing::profile_fixture("profiles/human_glp1_class_handwritten.json"); }
Profile animal_profile() { return testing::profile_fixture("profiles/animal_spinosad_handwritten.json"); }

// The insights as the profile writes them: one member per section covered, in section order.
Json insights_json(const SectionInsights& insights) {
  // The insights are put into an otherwise default Profile because the names and the order of the
  // sections are decided when a whole profile is written out.
  Profile profile;
  profile.section_insights = insights;
  return to_json(profile)["section_insights"];
}

// Fills «name» markers of a prompt template kept with the other expected prompts.
std::string filled(const std::string& template_file, const std::map<std::string, std::string>& values) {
  std::string text = fixture("ollama/expected_prompts/" + template_file);
  for (const auto& [key, value] : values) {
    // A marker for which no value is given stays in the text, so the comparison with the real
    // prompt fails instead of passing unnoticed.
    std::string marker = "\u00AB" + key + "\u00BB";
    // The search resumes behind the inserted value: with a marker at 10 and a value of 8
    // characters it goes on at 18. A value that contains its own marker therefore cannot loop
    // forever. Keys are applied in map order, so text inserted for one key is still scanned for
    // the keys after it.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
      text.replace(at, marker.size(), value);
  }
  return text;
}

// A local model on the loopback server: POST /api/generate answers {"response": answer(prompt)}.
class FakeModel {
 public:
  // The handler for generate requests captures this, so the object has to stay where it was built;
  // the mutex member already rules out copying and moving. The version and show lookups get fixed
  // replies, which leaves the tests to set only the generated answer.
  FakeModel() {
    server.on("/api/version", CannedResponse{200, R"({"version":"0.12.6"})"});
    server.on("/api/show", CannedResponse{200, testing::FakeOllama::show_body(8192)});
    server.on("/api/generate", [this](const RecordedRequest& request) {
      auto body = parse_json(request.body);
      std::string prompt = body ? string_member(*body, "prompt") : "";
      // The answer functions run while this lock is held, so they must not call answer() or
      // answer_raw() on the same model: std::mutex is not recursive and the call would block.
      std::lock_guard<std::mutex> lock(mutex_);
      // A raw reply takes precedence over answer_ for as long as one is set. Passing an empty
      // function to answer_raw() gives answer_ its turn again.
      if (raw_) return raw_(prompt);
      return CannedResponse{200, Json{{"response", answer_(prompt)}}.dump()};
    });
  }
  // Sets only the generated text; the handler wraps it in the response envelope with status 200.
  void answer(std::function<std::string(const std::string&)> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(fn);
  }
  // Sets the whole HTTP reply, status and body, which the failure tests need for error codes,
  // broken envelopes and a missing or non-text "response".
  void answer_raw(std::function<CannedResponse(const std::string&)> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    raw_ = std::move(fn);
  }
  // Counts taken from this list cover generate requests alone; version and show lookups are left
  // out. Tests that require no traffic at all look at server.requests() instead.
  std::vector<Json> bodies() const {
    std::vector<Json> out;
    for (const auto& request : server.requests_to("/api/generate")) out.push_back(*parse_json(request.body));
    return out;
  }
  std::vector<std::string> prompts() const {
    std::vector<std::string> out;
    for (const auto& body : bodies()) out.push_back(string_member(body, "prompt"));
    return out;
  }

  LoopbackServer server;

 private:
  std::mutex mutex_;
  // Without a call to answer() the model replies with empty text, which is still a well-formed
  // envelope.
  std::function<std::string(const std::string&)> answer_ = [](const std::string&) { return std::string(); };
  std::function<CannedResponse(const std::string&)> raw_;
};

// Gives the member names in the order the object holds them, so that a test can check order as
// well as presence. The expected request order, "model" before "prompt" before "stream", is not
// alphabetical.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The shape of an insight that could not be given, whatever the cause: local AI off, nothing found
// to comment on, a blank answer or a failed request.
const Json NO_INSIGHT = Json{{"available", false}, {"text", nullptr}};

// ---------------------------------------------------------------------------------------------
// Findings text

TEST(SynthesisFindings, HumanClassProfileGolden) {
  Profile profile = human_profile();
  // Taken from the profile rather than spelled out, so this golden fixes where the note goes but
  // not how it is worded.
  const std::string ira_note = profile.cms_reimbursement.ira_negotiation_window->note;
  std::string expected =
      "Entity type: Peptide\n"
      "Species: Human\n"
      "Molecule/target as entered: GLP-1 receptor agonist\n"
      "Development stage: Preclinical\n"
      "Was the input a specific product or a class/mechanism description?: Class/mechanism (GLP-1 receptor "
      "agonists)\n"
      "AI-suggested products searched for this class: semaglutide, liraglutide, tirzepatide\n"
      "IMPORTANT CAVEAT: None of the comparable products' FDA labels mention the indication(s) named in your "
      "context (Prader-Willi syndrome). These products may share a general mechanism but treat a different "
      "condition -- treat any 'crowded class'/competitive-landscape signal in this report with caution, and verify "
      "independently whether a more indication-specific comparator exists (this is simple keyword matching against "
      "label text, not clinical judgment, and can miss synonyms or abbreviations).\n"
      "FDA approvals found (Drugs@FDA): 3 (sponsors: NOVO, ELI LILLY AND CO)\n"
      "FAERS adverse event reports (total, all matched products combined): 48213\n"
      "Most common reported reactions: NAUSEA (9811), VOMITING (6120), DIARRHOEA (5530), OFF LABEL USE (4210), "
      "WEIGHT DECREASED (3005)\n"
      "Recalls/enforcement actions found: 1\n"
      "Current label records found: 2\n"
      "Orphan drug designation: 4 found (Treatment of hypothalamic obesity; Treatment of Prader-Willi syndrome; "
      "Treatment of lipodystrophy)\n"
      "NADAC (Medicaid acquisition cost) pricing records found for comparable/already-marketed products in this "
      "class: 2 (this is not a prediction of whether this specific asset will be reimbursed)\n"
      "Likely Medicare benefit category (derived from comparable products' routes): Ambiguous -- Part B or Part D\n"
      "IRA price-negotiation timing estimate: " +
      ira_note +
      "\n"
      "Competitive landscape signal: Crowded class -- several comparable approved products found; formulary tier "
      "placement and step-therapy requirements are more likely for a new entrant\n"
      "Special-modality flags raised: none\n"
      "Stage-oversight status: IACUC: Typically required now; IRB: Not yet typically applicable at this stage; "
      "OHRP: Not yet typically applicable at this stage\n"
      "Related clinical trials found (cross-reference): 2";
  EXPECT_EQ(_condense_profile_for_synthesis(profile), expected);
}

// An animal asset has its own set of lines. Lookups that are not made for animals are described as
// not queried, not applicable or not searched, so that the model does not read them as a count of
// zero.
TEST(SynthesisFindings, AnimalProfileGolden) {
  std::string expected =
      "Entity type: Small molecule\n"
      "Species: Animal / Veterinary\n"
      "Molecule/target as entered: spinosad\n"
      "Development stage: Approval & Manufacturing\n"
      "Was the input a specific product or a class/mechanism description?: Specific product\n"
      "FDA-CVM animal drug approval status: not queried live (manual-check pointer only)\n"
      "FDA-CVM adverse event reports (total, all matched products combined): 210521\n"
      "Most common reported reactions (VeDDRA terms): Emesis (60008), Vomiting (51098), Lethargy (see also Central "
      "nervous system depression in 'Neurological') (23421)\n"
      "Animal species affected in reports: Dog (197880), Cat (12020), Unknown (621)\n"
      "Orphan drug designation / NADAC pricing: not applicable for animal-health assets\n"
      "Special-modality flags raised: none\n"
      "Stage-oversight status: IACUC: Typically already addressed for past work; continued/ongoing oversight still "
      "applies; FDA-CVM INAD/NADA process: Typically already addressed for past work; continued/ongoing oversight "
      "still applies\n"
      "Related clinical trials found (cross-reference): not searched (registry trials are looked up for human drugs "
      "only)";
  EXPECT_EQ(_condense_profile_for_synthesis(animal_profile()), expected);
}

// Newlines are added around both the text and the line, so the first and last lines match too and
// a partial line does not: "found: 1" is not accepted where the text has "found: 10".
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}
// Only the front is padded, so the line may go on after the given start. Mostly used to show that
// a line is absent whatever its value would be.
bool has_line_starting(const std::string& text, const std::string& start) {
  return ("\n" + text).find("\n" + start) != std::string::npos;
}

// Terms chosen by the user change what the suggested products mean. In the human golden they are
// described as searched; here the same list must be marked as not searched, or the model would
// credit them with findings that came from other terms.
TEST(SynthesisFindings, SearchTermsChosenByTheUserAreTheOnesCalledSearched) {
  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::vector<std::string> lines;
  } cases[] = {
      {"class products suggested",
       {"liraglutide", "tirzepatide"},
       {"Search terms chosen by the user (the only terms searched): Ozempic, semaglutide",
        "AI-suggested products for this class (not searched): liraglutide, tirzepatide"}},
      {"no products suggested",
       {},
       {"Search terms chosen by the user (the only terms searched): Ozempic, semaglutide"}},
  };
  for (const auto& c : cases) {
    Profile profile = human_profile();
    // Set even for the case without products, because the fixture has suggestions of its own that
    // would otherwise add the second line.
    profile.class_expansion.candidate_products = c.candidates;
    profile.intake.search_terms = {"Ozempic", "semaglutide"};
    const std::string text = _condense_profile_for_synthesis(profile);
    for (const auto& line : c.lines) EXPECT_TRUE(has_line(text, line)) << c.name << ": " << line;
    // The wording for a run without user-chosen terms must not appear next to the new lines, as
    // the two would contradict each other.
    EXPECT_FALSE(has_line_starting(text, "AI-suggested products searched")) << c.name;
  }
}

// A zero the run did not find out is not handed to the model as a finding.
TEST(SynthesisFindings, NotSearchedAndFailedLookupsAreNotZeroFindings) {
  struct Case {
    const char* name;
    // The trial cases set all three trial members, so that none of them depends on what the
    // fixture happens to hold. With no trials present, searched == false gives "not searched", a
    // failed query gives "unknown", and a completed search without failures gives a real 0.
    std::function<void(Profile&)> edit;
    std::string line;
  } cases[] = {
      {"trials switched off",
       [](Profile& p) {
         p.related_trials.trials.clear();
         p.related_trials.searched = false;
         p.related_trials.failed_queries.clear();
       },
       "Related clinical trials found (cross-reference): not searched (the ClinicalTrials.gov cross-reference was "
       "switched off for this run)"},
      {"registry lookup failed",
       [](Profile& p) {
         p.related_trials.trials.clear();
         p.related_trials.searched = true;
         p.related_trials.failed_queries = {"semaglutide"};
       },
       "Related clinical trials found (cross-reference): unknown (the ClinicalTrials.gov lookup failed in this run)"},
      {"registry searched, nothing found",
       [](Profile& p) {
         p.related_trials.trials.clear();
         p.related_trials.searched = true;
         p.related_trials.failed_queries.clear();
       },
       "Related clinical trials found (cross-reference): 0"},
      {"orphan lookup failed",
       [](Profile& p) {
         p.orphan_drug.designations.clear();
         p.orphan_drug.failed_queries = std::vector<std::string>{"v1/query"};
       },
       "Orphan drug designation: unknown (the MyChem.info lookup failed in this run)"},
  };
  for (const auto& c : cases) {
    Profile profile = human_profile();
    c.edit(profile);
    EXPECT_TRUE(has_line(_condense_profile_for_synthesis(profile), c.line)) << c.name;
  }
}

// any_match has three states: a match, no match, and no value when there was nothing to compare.
// The caveat needs checked to be true and any_match to hold false; treating a missing value as
// false would warn about a comparison that was not made.
TEST(SynthesisFindings, CaveatOnlyWhenCheckedAndExplicitlyNoMatch) {
  struct Case {
    const char* name;
    bool checked;
    std::optional<bool> any_match;
    bool caveat;
  } cases[] = {
      {"checked, no match", true, false, true},    {"checked, nothing to compare", true, std::nullopt, false},
      {"checked, match", true, true, false},       {"not checked", false, std::nullopt, false},
      {"not checked, false", false, false, false},
  };
  for (const auto& c : cases) {
    Profile profile = human_profile();
    profile.indication_alignment.checked = c.checked;
    profile.indication_alignment.any_match = c.any_match;
    // A fixed note makes the expected line known in each case, so a missing line means the caveat
    // was left out and not that its text differed.
    profile.indication_alignment.note = "the alignment note";
    EXPECT_EQ(has_line(_condense_profile_for_synthesis(profile), "IMPORTANT CAVEAT: the alignment note"), c.caveat)
        << c.name;
  }
}

TEST(SynthesisFindings, OptionalLinesAndFallbacks) {
  // Local AI off upstream: no class expansion answer, nothing found anywhere.
  Profile profile = human_profile();
  profile.class_expansion = ClassExpansion{};
  // A missing openFDA section is not the same as a failed lookup. It still gives the count lines
  // below, each with 0.
  profile.openfda.reset();
  profile.orphan_drug.designations.clear();
  profile.cms_reimbursement.pricing.clear();
  profile.cms_reimbursement.benefit_category->category = "";
  profile.cms_reimbursement.ira_negotiation_window->note = "";
  profile.cms_reimbursement.competitive_landscape->signal.reset();  // not assessed
  // The second member of each flag is the label that the findings show; the two blank members do
  // not appear in the line.
  profile.special_modality_flags = {ModalityFlag{"dea", "Controlled Substance (DEA)", "", ""},
                                    ModalityFlag{"nrc", "Radiopharmaceutical (NRC)", "", ""}};
  profile.related_trials.trials.clear();
  // The species comes from reading an intake that names only a molecule, so the "Species: Human"
  // check below covers the value that applies when none was given.
  profile.intake.species = read_intake(Json{{"molecule", "GLP-1 receptor agonist"}}).species;  // none named
  std::string text = _condense_profile_for_synthesis(profile);

  EXPECT_TRUE(has_line(text, "Species: Human"));
  EXPECT_TRUE(
      has_line(text, "Was the input a specific product or a class/mechanism description?: Class/mechanism (N/A)"));
  EXPECT_FALSE(has_line_starting(text, "AI-suggested products"));
  // Lines that carry a count stay and show 0, with "none" where names would be listed. Lines that
  // consist of a description, such as the benefit category or the reactions, are dropped when that
  // description is empty, since a label without a value would tell the model nothing.
  EXPECT_TRUE(has_line(text, "FDA approvals found (Drugs@FDA): 0 (sponsors: none)"));
  EXPECT_TRUE(has_line(text, "FAERS adverse event reports (total, all matched products combined): 0"));
  EXPECT_FALSE(has_line_starting(text, "Most common reported reactions"));
  EXPECT_TRUE(has_line(text, "Recalls/enforcement actions found: 0"));
  EXPECT_TRUE(has_line(text, "Orphan drug designation: 0 found (none)"));
  // Only the start up to the count is checked; the explanation in parentheses is covered by the
  // full golden.
  EXPECT_TRUE(has_line_starting(text,
                                "NADAC (Medicaid acquisition cost) pricing records found for "
                                "comparable/already-marketed products in this class: 0 ("));
  EXPECT_FALSE(has_line_starting(text, "Likely Medicare benefit category"));
  EXPECT_FALSE(has_line_starting(text, "IRA price-negotiation"));
  EXPECT_FALSE(has_line_starting(text, "Competitive landscape signal"));
  EXPECT_TRUE(has_line(text, "Special-modality flags raised: Controlled Substance (DEA), Radiopharmaceutical (NRC)"));
  EXPECT_TRUE(has_line(text, "Related clinical trials found (cross-reference): 0"));

  // An animal asset without reactions or species drops both lines.
  Profile animal = animal_profile();
  animal.animal_veterinary->adverse_events.top_reactions.clear();
  // The species breakdown is removed altogether while the reactions are an empty list: both an
  // absent value and an empty one have to drop their line.
  animal.animal_veterinary->adverse_events.species_breakdown.reset();
  std::string animal_text = _condense_profile_for_synthesis(animal);
  EXPECT_FALSE(has_line_starting(animal_text, "Most common reported reactions"));
  EXPECT_FALSE(has_line_starting(animal_text, "Animal species affected"));
}

// The section texts are more detailed than the whole-profile findings: single records appear with
// their status or phase.
TEST(SectionFindings, HumanProfileGoldens) {
  Profile profile = human_profile();
  EXPECT_EQ(_condense_openfda_for_insight(*profile.openfda),
            "- RYBELSUS: ORAL SEMAGLUTIDE, route/dosage form: TABLET, status: Prescription\n"
            "- WEGOVY: SEMAGLUTIDE, route/dosage form: SOLUTION, status: Prescription\n"
            "- MOUNJARO: TIRZEPATIDE, route/dosage form: SOLUTION, status: Prescription\n"
            "Total FAERS adverse event reports across matched comparators: 48213\n"
            "Most common reported reactions: NAUSEA (9811), VOMITING (6120), DIARRHOEA (5530), OFF LABEL USE (4210), "
            "WEIGHT DECREASED (3005)");
  // The withdrawn designation is kept here because its status stands beside it. The whole-profile
  // findings have no room for the status and leave this one out of the names.
  EXPECT_EQ(_condense_orphan_for_insight(profile.orphan_drug),
            "- liraglutide: Treatment of hypothalamic obesity (status: Designated, designated: 2019-05-14)\n"
            "- semaglutide: Treatment of Prader-Willi syndrome (status: Designated, designated: 2022-02-01)\n"
            "- tirzepatide: Treatment of lipodystrophy (status: Designated, designated: 2023-08-22)\n"
            "- liraglutide: Treatment of pediatric type 2 diabetes (status: Withdrawn, designated: 2017-10-03)");
  const ReimbursementRecord& cms = profile.cms_reimbursement;
  // The basis and the IRA note are read from the profile, while the note on the competitive
  // landscape is written out, so its wording is fixed by this test.
  EXPECT_EQ(_condense_cms_for_insight(cms),
            "2 NADAC pricing record(s) found for comparable products.\n"
            "Likely benefit category: Ambiguous -- Part B or Part D (" +
                cms.benefit_category->basis +
                ")\n"
                "IRA negotiation-window estimate: " +
                cms.ira_negotiation_window->note +
                "\n"
                "Competitive landscape signal: Crowded class -- several comparable approved products found; formulary "
                "tier placement and step-therapy requirements are more likely for a new entrant (Based on 3 "
                "AI-suggested comparable product(s) in this class, 3 approval record(s) were found across 2 distinct "
                "sponsor(s) in this run. This reflects products this specific search matched, not a complete count of "
                "every product in the class.)");
  // The trial's phase member already holds phase and recruiting status together, so it is put in
  // parentheses as it stands.
  EXPECT_EQ(_condense_trials_for_insight(profile.related_trials),
            "- A Research Study Looking at How Semaglutide Works in People With Prader-Willi Syndrome "
            "(Phase 2 \u00B7 Recruiting)\n"
            "- Liraglutide in Adolescents With Obesity and Prader-Willi Syndrome (Phase 3 \u00B7 Completed)");
}

TEST(SectionFindings, FallbacksInsideLines) {
  // Approvals without brand names, generic names, forms or statuses; one without a named sponsor.
  OpenFdaRecord openfda;
  // The three records start out with default members, and each is given less than the one before.
  // The name at the start of a line falls back from brand name to sponsor and then to "Unknown
  // sponsor"; the other parts fall back to "N/A".
  openfda.approvals.resize(3);
  openfda.approvals[0].sponsor_name = "HIKMA";
  openfda.approvals[0].substance_names = {"LIRAGLUTIDE"};
  openfda.approvals[0].dosage_forms = {"INJECTABLE", "SOLUTION"};
  openfda.approvals[1].sponsor_name = "TEVA";
  EXPECT_EQ(_condense_openfda_for_insight(openfda),
            "- HIKMA: LIRAGLUTIDE, route/dosage form: INJECTABLE, SOLUTION, status: N/A\n"
            "- TEVA: N/A, route/dosage form: N/A, status: N/A\n"
            "- Unknown sponsor: N/A, route/dosage form: N/A, status: N/A\n"
            "Total FAERS adverse event reports across matched comparators: 0");
  // An absent section still gives the total line, so the insight is still requested.
  EXPECT_EQ(_condense_openfda_for_insight(OpenFdaRecord{}),
            "Total FAERS adverse event reports across matched comparators: 0");

  // Six approvals: only five lines.
  OpenFdaRecord many;
  for (int i = 0; i < 6; ++i) {
    many.approvals.emplace_back();
    many.approvals.back().brand_names = {"B" + std::to_string(i)};
  }
  EXPECT_FALSE(has_line_starting(_condense_openfda_for_insight(many), "- B5"));
  // Together with the line above this fixes the limit at five: B4, the fifth approval, is still
  // listed and B5 is not.
  EXPECT_TRUE(has_line_starting(_condense_openfda_for_insight(many), "- B4"));

  // Orphan: trade name when the generic name is not set; six records give five lines.
  Designation saxenda;
  saxenda.generic_name = "";
  saxenda.trade_name = "Saxenda";
  saxenda.designated_date = "2019-05-14";
  saxenda.designation_status = "Designated";
  saxenda.orphan_designation = "Treatment of hypothalamic obesity";
  OrphanRecord orphan;
  orphan.designations.assign(6, saxenda);
  std::string orphan_text = _condense_orphan_for_insight(orphan);
  EXPECT_EQ(orphan_text.substr(0, orphan_text.find('\n')),
            "- Saxenda: Treatment of hypothalamic obesity (status: Designated, designated: 2019-05-14)");
  // Five lines joined without a final newline contain four newline characters, so 4 here stands
  // for the limit of five lines out of six records.
  EXPECT_EQ(std::count(orphan_text.begin(), orphan_text.end(), '\n'), 4);
  // The record's "N/A" for a name MyChem.info did not send is no name either.
  orphan.designations.assign(1, saxenda);
  orphan.designations[0].generic_name = "N/A";
  EXPECT_EQ(_condense_orphan_for_insight(orphan),
            "- Saxenda: Treatment of hypothalamic obesity (status: Designated, designated: 2019-05-14)");
  orphan.designations[0].trade_name = "N/A";
  // With neither name usable the line is still written, with "N/A" in front, so the designation
  // itself is not lost.
  EXPECT_EQ(_condense_orphan_for_insight(orphan).rfind("- N/A: Treatment", 0), 0u);
  EXPECT_EQ(_condense_orphan_for_insight(OrphanRecord{}), "");

  // Reimbursement: absent basis leaves empty parentheses; "Not assessed" is dropped; nothing present is empty.
  ReimbursementRecord cms;
  cms.benefit_category = BenefitCategory{"Not determinable", ""};
  cms.competitive_landscape = CompetitiveLandscape{};
  // The note is set without a signal so that the test fails if a note alone were enough to write a
  // landscape line.
  cms.competitive_landscape->note = "x";  // its signal not assessed
  EXPECT_EQ(_condense_cms_for_insight(cms), "Likely benefit category: Not determinable ()");
  EXPECT_EQ(_condense_cms_for_insight(ReimbursementRecord{}), "");

  // Trials: at most eight, "(untitled)" for a missing title, no parentheses without a phase.
  RelatedTrials trials;
  // The trials are plain JSON objects, so a member may be missing altogether as well as empty.
  // This one has no title and the next has an empty phase.
  trials.trials.push_back(Json{{"phase", "Phase 1 \u00B7 Recruiting"}});
  trials.trials.push_back(Json{{"title", "No phase"}, {"phase", ""}});
  // Brings the list to ten trials. The two odd ones use two of the eight places, which leaves T0
  // to T5 and drops T6 and T7.
  for (int i = 0; i < 8; ++i) trials.trials.push_back(Json{{"title", "T" + std::to_string(i)}});
  EXPECT_EQ(_condense_trials_for_insight(trials),
            "- (untitled) (Phase 1 \u00B7 Recruiting)\n- No phase\n- T0\n- T1\n- T2\n- T3\n- T4\n- T5");
}

// ---------------------------------------------------------------------------------------------
// Synthesis

std::string synthesis_answer(const Json& fields) { return dump_pretty_json(fields); }

// The answer is awkward on purpose. It sits in a Markdown code fence, the overview has stray
// spaces and a line break, and one member is unknown. The fence and the unknown member must be
// gone from the result, and each run of whitespace must become one space.
TEST(RegulatorySynthesis, FullAnswerAndTheExactRequest) {
  FakeModel model;
  model.answer([](const std::string&) {
    return "```json\n" +
           synthesis_answer(
               Json{{"overview", "  An early GLP-1\n peptide. "},
                    {"competitive_positioning", "Crowded, but the comparators may not fit the indication."},
                    {"manufacturing_and_regulatory_considerations", "Typically an NDA pathway."},
                    {"clinical_trial_considerations", "Rare-disease recruitment is typically slow."},
                    {"bottom_line", "Orientation only."},
                    {"extra", "ignored"}}) +
           "\n```";
  });
  TestContext tc(model.server.base());
  tc.ctx->ollama_model = "llama3.1:8b";
  Profile profile = human_profile();
  // The last argument says whether local AI is available; with false no request would be made, as
  // the LocalAiOff test shows.
  Json synthesis = to_json(generate_regulatory_synthesis(*tc.ctx, profile, true));

  // "text" repeats the overview, so a reader that knows only available and text has something to
  // show.
  EXPECT_EQ(synthesis, Json::parse(R"({
    "available": true,
    "text": "An early GLP-1 peptide.",
    "overview": "An early GLP-1 peptide.",
    "competitive_positioning": "Crowded, but the comparators may not fit the indication.",
    "manufacturing_and_regulatory_considerations": "Typically an NDA pathway.",
    "clinical_trial_considerations": "Rare-disease recruitment is typically slow.",
    "bottom_line": "Orientation only.",
    "note": null})"));
  // Compares names and their order alone; the zeros are there merely to make the text valid JSON.
  EXPECT_EQ(keys_of(synthesis), keys_of(Json::parse(R"({"available":0,"text":0,"overview":0,"competitive_positioning":0,
    "manufacturing_and_regulatory_considerations":0,"clinical_trial_considerations":0,"bottom_line":0,"note":0})")));
  EXPECT_EQ(tc.lines(), std::vector<std::string>{"Generating AI synthesis & insights..."});

  auto bodies = model.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(keys_of(bodies[0]),
            (std::vector<std::string>{"model", "prompt", "stream", "format", "options", "keep_alive"}));
  EXPECT_EQ(bodies[0]["model"], "llama3.1:8b");
  EXPECT_EQ(bodies[0]["stream"], true);
  // The members that the schema requires are the same ones the result is built from, in the same
  // order. A new synthesis section has to be added to the schema as well as to the result.
  EXPECT_EQ(bodies[0]["format"]["required"],
            Json::array({"overview", "competitive_positioning", "manufacturing_and_regulatory_considerations",
                         "clinical_trial_considerations", "bottom_line"}));
  // The findings are rebuilt with the same functions the generator relies on, and their text is
  // fixed by the tests above. What this check adds is the template around them and the computed
  // verdicts, which are taken from the same profile.
  EXPECT_EQ(bodies[0]["prompt"].get<std::string>(),
            filled("synthesis_prompt_template.txt",
                   {{"findings",
                     findings_with_verdicts(_condense_profile_for_synthesis(profile), build_scorecard(profile))}}));
}

// The demo's outage run replays an answer stating Drugs@FDA and FAERS counts although openFDA did
// not answer: those sentences are removed and the record says so.
TEST(RegulatorySynthesis, CountsFromAFailedSourceAreRemoved) {
  // The fixture is a complete reply envelope. Only its "response" text is taken out, as FakeModel
  // adds an envelope of its own.
  const std::string replayed =
      Json::parse(fixture("ollama/generate_synthesis_demo_counts_handwritten.json"))["response"].get<std::string>();
  // The overview is one long sentence that names Drugs@FDA, FAERS and the label. A failure of
  // FAERS alone therefore removes it whole and leaves the overview null. The competitive section
  // counts approvals, so it is untouched while Drugs@FDA answered; when that fails too, its first
  // sentence goes and the section begins with the next one.
  struct Case {
    const char* name;
    std::vector<std::string> failed_openfda;
    std::string overview;
    std::string competitive;  // its start
    bool noted;
  } cases[] = {
      {"openFDA answered",
       {},
       "The input describes a mechanism class (GLP-1 receptor agonists) rather than one product, and the search "
       "found two Drugs@FDA applications for semaglutide from one sponsor, 41,237 FAERS reports across the "
       "searched products (30,012 of them serious), and a current label carrying a boxed warning for thyroid "
       "C-cell tumors.",
       "The computed competition verdict is Watch: two comparable approval records",
       false},
      {"every openFDA lookup failed",
       {"drug/drugsfda.json", "drug/event.json", "drug/enforcement.json", "drug/label.json"},
       "",
       "A new peptide typically still needs a clear differentiator",
       true},
      {"only FAERS failed: the sentence naming its count goes",
       {"drug/event.json"},
       "",
       "The computed competition verdict is Watch: two comparable approval records",
       true},
  };
  for (const auto& c : cases) {
    FakeModel model;
    model.answer([&](const std::string&) { return replayed; });
    TestContext tc(model.server.base());
    Profile profile = human_profile();
    // Only the record of failures changes; the figures in the profile stay. Removal therefore
    // depends on which lookup failed and not on whether the profile holds a number.
    profile.openfda->failed_queries = c.failed_openfda;
    Json synthesis = to_json(generate_regulatory_synthesis(*tc.ctx, profile, true));
    // A synthesis that lost its overview in this way is still available. That differs from a model
    // that sends an empty overview, which is treated as a failure further down.
    EXPECT_EQ(synthesis["available"], true) << c.name;
    if (c.overview.empty()) {
      EXPECT_TRUE(synthesis["overview"].is_null()) << c.name;
    } else {
      EXPECT_EQ(synthesis["overview"], c.overview) << c.name;
    }
    EXPECT_EQ(synthesis["competitive_positioning"].get<std::string>().rfind(c.competitive, 0), 0u)
        << c.name << ": " << synthesis["competitive_positioning"];
    EXPECT_EQ(synthesis["note"].is_string(), c.noted) << c.name;
    // The text read first is what remains, never a removed sentence.
    if (c.noted) {
      EXPECT_EQ(synthesis["text"].get<std::string>().find("41,237"), std::string::npos) << c.name;
      // With the overview gone, "text" moves on to the next section that still has content, here
      // the competitive positioning.
      EXPECT_EQ(synthesis["text"], synthesis["competitive_positioning"]) << c.name;
    }
  }
}

// The sources whose counts are unknown, each from its own lookup's record of failures.
TEST(RegulatorySynthesis, FailedCountSourcesFollowEachLookup) {
  const struct {
    const char* name;
    std::function<void(Profile&)> edit;
    std::vector<std::string> failed;
  } cases[] = {
      {"every lookup answered", [](Profile&) {}, {}},
      {"openFDA: each endpoint once, in the order it failed",
       [](Profile& p) {
         p.openfda->failed_queries =
             std::vector<std::string>{"drug/label.json", "drug/event.json", "drug/event.json", "drug/enforcement.json"};
       },
       {"label", "event", "enforcement"}},
      {"openFDA absent", [](Profile& p) { p.openfda.reset(); }, {}},
      {"NADAC",
       [](Profile& p) { p.cms_reimbursement.failed_queries = std::vector<std::string>{"semaglutide"}; },
       {"nadac"}},
      {"NADAC recorded, nothing failed",
       [](Profile& p) { p.cms_reimbursement.failed_queries = std::vector<std::string>{}; },
       {}},
      {"orphan", [](Profile& p) { p.orphan_drug.failed_queries = std::vector<std::string>{"v1/query"}; }, {"orphan"}},
      {"registry", [](Profile& p) { p.related_trials.failed_queries = {"semaglutide"}; }, {"trials"}},
      {"registry switched off",
       [](Profile& p) {
         // Failures are left in the list on purpose: once the search is switched off they must not
         // make "trials" a failed source.
         p.related_trials.searched = false;
         p.related_trials.failed_queries = {"semaglutide"};
       },
       {}},
  };
  for (const auto& c : cases) {
    Profile profile = human_profile();
    c.edit(profile);
    EXPECT_EQ(failed_count_sources(profile), c.failed) << c.name;
  }
}

// A sentence is flagged when it both gives a count and speaks of what a failed source counts.
// Counts can be words, as in "Both matched approvals" or "Two recalls". The 2 in "Type 2 diabetes
// trials" belongs to the name of a disease and is not a count, even when the trials lookup failed.
// Each sentence is judged by itself, so the one after a flagged sentence stays.
TEST(RegulatorySynthesis, ASentenceIsFlaggedForACountOfWhatTheFailedSourceCounts) {
  const struct {
    const char* text;
    std::vector<std::string> failed;
    std::vector<std::string> flagged;
  } cases[] = {
      {"It found 41,237 FAERS reports. Type 2 diabetes trials are large.",
       {"event"},
       {"It found 41,237 FAERS reports."}},
      {"Both matched approvals went by the NDA route.",
       {"drugsfda"},
       {"Both matched approvals went by the NDA route."}},
      {"Two recalls were found. No count here.", {"enforcement", "nadac"}, {"Two recalls were found."}},
      {"It found 41,237 FAERS reports.", {"drugsfda"}, {}},  // FAERS answered
      {"Obesity and type 2 diabetes trials are large and recruit readily.", {"trials", "event"}, {}},
      {"The label carries a boxed warning.", {"label"}, {}},  // no count
      {"", {"event"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sentences_counting_failed_sources(c.text, c.failed), c.flagged) << c.text;
}

// A usable overview is enough; the other sections may be missing. Values of the wrong type are
// turned into text where possible. The list case joins its two strings with a space, reduces the
// double space inside the second and skips the null, giving "First sentence. Second sentence.";
// the object is kept as its compact JSON text.
TEST(RegulatorySynthesis, OverviewDecidesAvailability) {
  struct Case {
    const char* name;
    Json answer;
    Json expected;  // without the note
  } cases[] = {
      {"overview and bottom line only", Json{{"overview", "Overview text."}, {"bottom_line", "Orientation only."}},
       Json::parse(R"({"available": true, "text": "Overview text.", "overview": "Overview text.",
         "competitive_positioning": null, "manufacturing_and_regulatory_considerations": null,
         "clinical_trial_considerations": null, "bottom_line": "Orientation only.", "note": null})")},
      {"lists where text is expected are joined; null and false are unset; numbers are text",
       Json{{"overview", Json::array({"First sentence.", "Second  sentence.", nullptr})},
            {"competitive_positioning", nullptr},
            {"manufacturing_and_regulatory_considerations", 42},
            {"clinical_trial_considerations", false},
            {"bottom_line", Json{{"text", "odd"}}}},
       Json::parse(R"({"available": true, "text": "First sentence. Second sentence.",
         "overview": "First sentence. Second sentence.", "competitive_positioning": null,
         "manufacturing_and_regulatory_considerations": "42", "clinical_trial_considerations": null,
         "bottom_line": "{\"text\":\"odd\"}", "note": null})")},
      {"numeric overview", Json{{"overview", 7}},
       Json::parse(R"({"available": true, "text": "7", "overview": "7", "competitive_positioning": null,
         "manufacturing_and_regulatory_considerations": null, "clinical_trial_considerations": null,
         "bottom_line": null, "note": null})")},
  };
  for (const auto& c : cases) {
    FakeModel model;
    model.answer([&](const std::string&) { return c.answer.dump(); });
    TestContext tc(model.server.base());
    EXPECT_EQ(to_json(generate_regulatory_synthesis(*tc.ctx, human_profile(), true)), c.expected) << c.name;
    // One line means that just the heading was printed: a converted value is not reported as a
    // problem.
    EXPECT_EQ(tc.lines().size(), 1u) << c.name;
  }
}

// The result expected after a failure: every section is null and the note quotes the error. The
// members are all present, so readers of the profile meet the same shape as on success.
Json failed_synthesis(const std::string& error) {
  return Json{{"available", false},
              {"text", nullptr},
              {"overview", nullptr},
              {"competitive_positioning", nullptr},
              {"manufacturing_and_regulatory_considerations", nullptr},
              {"clinical_trial_considerations", nullptr},
              {"bottom_line", nullptr},
              {"note", "Local AI's synthesis step didn't complete (" + error + ")."}};
}

// Even when other sections were filled in, a blank, null or empty-list overview turns the whole
// synthesis into a failure, and "Crowded." from the first case is not kept.
TEST(RegulatorySynthesis, FailuresFallBackWithOneBracketedLine) {
  struct Case {
    const char* name;
    CannedResponse response;
    std::string error;  // "" when the decoder's own text is used
  } cases[] = {
      {"empty overview, other fields present",
       {200, Json{{"response",
                   Json{{"overview", "  "}, {"competitive_positioning", "Crowded."}, {"bottom_line", "B."}}.dump()}}
                 .dump()},
       "empty overview field"},
      {"overview null",
       {200, Json{{"response", R"({"overview": null, "bottom_line": "B."})"}}.dump()},
       "empty overview field"},
      {"overview an empty list", {200, Json{{"response", R"({"overview": []})"}}.dump()}, "empty overview field"},
      {"no response member", {200, R"({"done": true})"}, ""},
      {"answer is a list", {200, Json{{"response", R"(["overview"])"}}.dump()}, ""},
      {"prose around the JSON", {200, Json{{"response", "Sure! {\"overview\": \"x\"}"}}.dump()}, ""},
      {"server error", {500, R"({"error": "model crashed"})"}, ""},
      {"envelope not JSON", {200, "<html>"}, ""},
  };
  for (const auto& c : cases) {
    FakeModel model;
    model.answer_raw([&](const std::string&) { return c.response; });
    TestContext tc(model.server.base());
    Json synthesis = to_json(generate_regulatory_synthesis(*tc.ctx, human_profile(), true));
    auto lines = tc.lines();
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[0], "Generating AI synthesis & insights...");
    const std::string prefix = "  [Regulatory synthesis skipped: ";
    // Asserted before the text is cut, because the substr below relies on both the prefix and the
    // closing bracket being there.
    ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << c.name << ": " << lines[1];
    ASSERT_EQ(lines[1].back(), ']');
    // Cuts the error out from between the prefix and the final "]". The same text must then appear
    // in the note, which ties the printed line to the stored result even where the decoder's
    // wording is not fixed here.
    std::string error = lines[1].substr(prefix.size(), lines[1].size() - prefix.size() - 1);
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(synthesis, failed_synthesis(error)) << c.name;
    // An answer that does not decode is asked for once more, unstreamed.
    const std::string name = c.name;
    // These replies arrived with a valid envelope but gave no JSON object to read. An error status
    // or a broken envelope is not asked again, and neither is an empty overview, which did decode.
    const bool undecodable =
        name == "no response member" || name == "answer is a list" || name == "prose around the JSON";
    EXPECT_EQ(model.bodies().size(), undecodable ? 2u : 1u) << c.name;
  }
}

TEST(RegulatorySynthesis, UnreachableModelIsAFailureNotACrash) {
  TestContext tc("http://127.0.0.1:" + std::to_string(testing::closed_port()));
  Json synthesis = to_json(generate_regulatory_synthesis(*tc.ctx, human_profile(), true));
  EXPECT_FALSE(synthesis["available"].get<bool>());
  // The heading is printed before the connection is tried, so the reason for the failure is the
  // second line.
  ASSERT_EQ(tc.lines().size(), 2u);
  EXPECT_EQ(tc.lines()[1].rfind("  [Regulatory synthesis skipped: ", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Local AI off

TEST(LocalAiOff, SynthesisNoteAndNoRequests) {
  FakeModel model;
  TestContext tc(model.server.base());
  // Both kinds of asset are run, as they cover different sections. Each synthesis call prints its
  // heading even with local AI off, hence the two equal lines expected below; the insights print
  // nothing.
  for (const Profile& profile : {human_profile(), animal_profile()}) {
    Json synthesis = to_json(generate_regulatory_synthesis(*tc.ctx, profile, false));
    EXPECT_EQ(synthesis, Json::parse(R"({"available": false, "text": null, "overview": null,
      "competitive_positioning": null, "manufacturing_and_regulatory_considerations": null,
      "clinical_trial_considerations": null, "bottom_line": null,
      "note": "Local AI wasn't available, so no synthesis was generated for this run."})"));
    Json insights = insights_json(generate_section_insights(*tc.ctx, profile, false));
    for (const auto& [key, insight] : insights.items()) EXPECT_EQ(insight, NO_INSIGHT) << key;
  }
  EXPECT_EQ(tc.lines(), (std::vector<std::string>{"Generating AI synthesis & insights...",
                                                  "Generating AI synthesis & insights..."}));
  // Checks every path and not just generate, so even a version lookup would fail the test.
  EXPECT_TRUE(model.server.requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Section insights

std::string section_of(const std::string& prompt) {
  auto at = prompt.find("\nSECTION: ");
  if (at == std::string::npos) return "";
  // Skips the marker: one newline and the nine characters of "SECTION: ". If no newline follows
  // the label, the length passed to substr becomes very large and is cut at the end of the prompt.
  at += 10;
  return prompt.substr(at, prompt.find('\n', at) - at);
}

TEST(SectionInsights, HumanAssetAsksForFourInOrder) {
  FakeModel model;
  // The answer repeats the section's label, so an insight stored under the wrong key would show.
  // The padding and the line break check that whitespace is tidied here as well.
  model.answer([](const std::string& prompt) { return "  Insight for\n" + section_of(prompt) + ".  "; });
  TestContext tc(model.server.base());
  Profile profile = human_profile();
  Json insights = insights_json(generate_section_insights(*tc.ctx, profile, true));

  EXPECT_EQ(keys_of(insights), (std::vector<std::string>{"openfda", "orphan", "cms", "trials"}));
  EXPECT_EQ(insights["openfda"],
            (Json{{"available", true}, {"text", "Insight for FDA Approvals, Safety Signals & Labeling."}}));
  EXPECT_EQ(insights["trials"]["text"], "Insight for Related Clinical Trials.");

  auto bodies = model.bodies();
  ASSERT_EQ(bodies.size(), 4u);
  // There is no "format" member, because an insight is free prose and not a JSON object like the
  // synthesis.
  EXPECT_EQ(keys_of(bodies[0]), (std::vector<std::string>{"model", "prompt", "stream", "options", "keep_alive"}));
  std::vector<std::string> sections;
  for (const auto& body : bodies) sections.push_back(section_of(body["prompt"].get<std::string>()));
  EXPECT_EQ(sections, (std::vector<std::string>{
                          "FDA Approvals, Safety Signals & Labeling", "FDA Orphan Drug Designation & Approvals",
                          "CMS Drug Reimbursement Benchmark (NADAC)", "Related Clinical Trials"}));
  // One prompt is compared in full, as the template is shared by the sections. The verdicts come
  // from the scorecard of the whole profile, although the findings cover just the orphan section.
  EXPECT_EQ(bodies[1]["prompt"].get<std::string>(),
            filled("section_insight_prompt_template.txt",
                   {{"molecule", "GLP-1 receptor agonist"},
                    {"entity type label", "Peptide"},
                    {"stage label", "Preclinical"},
                    {"named mechanism", "once-weekly GLP-1 receptor agonism"},
                    {"named indications", "Prader-Willi syndrome"},
                    {"section label", "FDA Orphan Drug Designation & Approvals"},
                    {"findings", findings_with_verdicts(_condense_orphan_for_insight(profile.orphan_drug),
                                                        build_scorecard(profile))}}));
  // Unlike the synthesis, the insights print no heading; a line appears only when a request fails.
  EXPECT_TRUE(tc.lines().empty());
}

// Trials are not looked up for animal assets, so that section is listed as unavailable without a
// request to the model, and just the animal adverse events are asked about.
TEST(SectionInsights, AnimalAssetAsksOnceAndTrialsStayUnavailable) {
  FakeModel model;
  model.answer([](const std::string&) { return "Emesis typically dominates."; });
  TestContext tc(model.server.base());
  Json insights = insights_json(generate_section_insights(*tc.ctx, animal_profile(), true));

  EXPECT_EQ(keys_of(insights), (std::vector<std::string>{"animal_vet", "trials"}));
  EXPECT_EQ(insights["animal_vet"], (Json{{"available", true}, {"text", "Emesis typically dominates."}}));
  EXPECT_EQ(insights["trials"], NO_INSIGHT);
  auto prompts = model.prompts();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(
      prompts[0],
      filled("section_insight_prompt_template.txt",
             {{"molecule", "spinosad"},
              {"entity type label", "Small molecule"},
              {"stage label", "Approval & Manufacturing"},
              {"named mechanism", "not specified"},
              {"named indications", "flea infestation"},
              {"section label", "FDA-CVM Animal & Veterinary Adverse Events"},
              {"findings", findings_with_verdicts("Total FDA-CVM adverse event reports: 210521\n"
                                                  "Most common reported reactions: Emesis (60008), Vomiting (51098), "
                                                  "Lethargy (see also Central nervous system depression in "
                                                  "'Neurological') (23421)",
                                                  build_scorecard(animal_profile()))}}));

  // Without a total or reactions the findings still hold the total line.
  model.server.clear_requests();
  Profile bare = animal_profile();
  bare.animal_veterinary.reset();
  generate_section_insights(*tc.ctx, bare, true);
  prompts = model.prompts();
  ASSERT_EQ(prompts.size(), 1u);
  // The total line must be followed directly by a blank line and the verdicts. This also shows
  // that no reactions line is written when there are none.
  EXPECT_NE(prompts[0].find("FINDINGS IN THIS SECTION:\nTotal FDA-CVM adverse event reports: 0\n\nCOMPUTED VERDICTS"),
            std::string::npos);
}

// A section whose findings are blank is skipped, so the model is not asked to comment on nothing.
// openFDA is still asked about, because its text holds at least the total line, even at 0.
TEST(SectionInsights, EmptyFindingsMakeNoRequest) {
  FakeModel model;
  model.answer([](const std::string&) { return "Some insight."; });
  TestContext tc(model.server.base());
  Profile profile = human_profile();
  profile.orphan_drug.designations.clear();
  // The default record gives empty findings, since none of its parts is present.
  profile.cms_reimbursement = ReimbursementRecord{};
  profile.related_trials.trials.clear();
  Json insights = insights_json(generate_section_insights(*tc.ctx, profile, true));

  EXPECT_EQ(insights["openfda"]["available"], true);
  EXPECT_EQ(insights["orphan"], NO_INSIGHT);
  EXPECT_EQ(insights["cms"], NO_INSIGHT);
  EXPECT_EQ(insights["trials"], NO_INSIGHT);
  ASSERT_EQ(model.prompts().size(), 1u);
  EXPECT_EQ(section_of(model.prompts()[0]), "FDA Approvals, Safety Signals & Labeling");

  // Calls the single-section function directly to show that it makes the check itself and that
  // whitespace counts as empty.
  for (const char* blank : {"", "   ", "\n\t\n"})
    EXPECT_EQ(to_json(generate_section_insight(*tc.ctx, profile, "Related Clinical Trials", blank, true)), NO_INSIGHT);
  // Still the one request from the full run above: none of the three blank findings reached the
  // model.
  EXPECT_EQ(model.prompts().size(), 1u);
}

TEST(SectionInsight, PromptFallbacksForTheNamedContext) {
  FakeModel model;
  model.answer([](const std::string&) { return "x"; });
  TestContext tc(model.server.base());
  Profile profile = human_profile();
  profile.intake.entity_type = "antibody";  // not in the vocabulary: shown as the key
  // Mechanism and indications are emptied while the rest of the expansion stays, so "not
  // specified" must follow from the blank values and not from a missing expansion.
  profile.class_expansion.context_named_mechanism = "";
  profile.class_expansion.context_named_indications.clear();
  generate_section_insight(*tc.ctx, profile, "Related Clinical Trials", "- A trial", true);
  // The second call starts from a blank expansion with two indications, which appear in the prompt
  // joined by a comma.
  profile.class_expansion = ClassExpansion{};
  profile.class_expansion.context_named_indications = {"obesity", "type 2 diabetes"};
  generate_section_insight(*tc.ctx, profile, "Related Clinical Trials", "- A trial", true);

  auto prompts = model.prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_NE(prompts[0].find("Asset: GLP-1 receptor agonist (antibody, Preclinical stage)\n"
                            "Mechanism/purpose named in user's own context (if any): not specified\n"
                            "Indication(s) named in user's own context (if any): not specified\n"),
            std::string::npos)
      << prompts[0];
  EXPECT_NE(prompts[1].find("Indication(s) named in user's own context (if any): obesity, type 2 diabetes\n"),
            std::string::npos);
}

// A blank or null answer is not a failure: the insight is merely unavailable and nothing is
// printed, whereas the synthesis reports an empty overview as an error. A number is kept as its
// text, "12". An error status and an unreadable envelope give the same empty insight but also
// print a line.
TEST(SectionInsight, AnswersAndFailures) {
  struct Case {
    const char* name;
    CannedResponse response;
    Json expected;
    bool logged;
  } cases[] = {
      {"prose is collapsed",
       {200, Json{{"response", "  Two\n\nlines.  "}}.dump()},
       Json{{"available", true}, {"text", "Two lines."}},
       false},
      {"blank answer", {200, Json{{"response", " \n "}}.dump()}, NO_INSIGHT, false},
      {"null response", {200, Json{{"response", nullptr}}.dump()}, NO_INSIGHT, false},
      {"numeric response", {200, Json{{"response", 12}}.dump()}, Json{{"available", true}, {"text", "12"}}, false},
      {"server error", {404, R"({"error": "model 'llama3' not found"})"}, NO_INSIGHT, true},
      {"envelope not JSON", {200, "not json"}, NO_INSIGHT, true},
  };
  for (const auto& c : cases) {
    FakeModel model;
    model.answer_raw([&](const std::string&) { return c.response; });
    TestContext tc(model.server.base());
    EXPECT_EQ(to_json(generate_section_insight(*tc.ctx, human_profile(), "CMS Drug Reimbursement Benchmark (NADAC)",
                                               "Likely benefit category: Part D (likely) (oral)", true)),
              c.expected)
        << c.name;
    auto lines = tc.lines();
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      // The line names the section, since several insights are requested in one run. The label has
      // parentheses of its own, so they appear doubled; the error text after the colon is left
      // open.
      EXPECT_EQ(lines[0].rfind("  [Section insight (CMS Drug Reimbursement Benchmark (NADAC)) skipped: ", 0), 0u)
          << lines[0];
      EXPECT_EQ(lines[0].back(), ']');
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

// The requests are independent. The orphan section is the second of four, so the later sections
// show that a failure does not stop the run.
TEST(SectionInsights, OneFailureLeavesTheOthers) {
  FakeModel model;
  model.answer_raw([](const std::string& prompt) {
    // Fails by section and not by request number, so the test does not depend on the order in
    // which the sections are asked about.
    if (section_of(prompt) == "FDA Orphan Drug Designation & Approvals") return CannedResponse{500, "{}"};
    return CannedResponse{200, Json{{"response", "Fine."}}.dump()};
  });
  TestContext tc(model.server.base());
  Json insights = insights_json(generate_section_insights(*tc.ctx, human_profile(), true));
  EXPECT_EQ(insights["orphan"], NO_INSIGHT);
  for (const char* key : {"openfda", "cms", "trials"}) EXPECT_EQ(insights[key]["text"], "Fine.") << key;
  // Exactly one line is expected: the sections that succeeded stay silent.
  ASSERT_EQ(tc.lines().size(), 1u);
  EXPECT_EQ(tc.lines()[0].rfind("  [Section insight (FDA Orphan Drug Designation & Approvals) skipped: HTTP 500", 0),
            0u)
      << tc.lines()[0];
}

}  // namespace
}  // namespace torvane
