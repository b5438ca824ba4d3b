#include "core/verdicts.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/text.h"
#include "loopback_server.h"

namespace torvane {
namespace {

Profile saved_profile(const std::string& name) {
  auto json = parse_json(testing::fixture("saved_runs/" + name));
  EXPECT_TRUE(json) << name;
  return read_profile(json ? (*json)["profile"] : Json());
}

// The demo's GLP-1 class run: 2 NDA approvals by one sponsor, 41,237 FAERS reports (30,012
// serious), a boxed warning, 2 recalls, 5 NADAC rows, 3 registry trials.
Profile human() { return saved_profile("human_demo.json"); }
Profile animal() { return saved_profile("animal_demo.json"); }

std::string figures(const DimensionVerdict& row) { return join(row.figures, " | "); }

TEST(Scorecard, RulesGiveTheVerdictTheFiguresBesideThemShow) {
  using D = Dimension;
  using V = Verdict;
  struct Case {
    const char* name;
    std::function<Profile()> profile;
    Dimension dimension;
    Verdict verdict;
    const char* figures_or_reason;  // a piece of the figures, or of the rule for Not assessed
  };
  const Case cases[] = {
      {"peptide route adopted from the comparables' NDA approvals", human, D::regulatory_pathway, V::favourable,
       "expected route: NDA (the comparables' route) | 2 NDA and 0 BLA matched approvals | amino-acid count unknown"},
      {"a 31-residue sequence settles NDA",
       [] {
         Profile p = human();
         p.intake.molecule = "HAEGTFTSDVSSYLEGQAAKEFIAWLVKGRG";
         return p;
       },
       D::regulatory_pathway, V::favourable,
       "expected route: NDA | 2 NDA and 0 BLA matched approvals | 31 amino acids"},
      {"a 60-amino-acid peptide is a BLA product without BLA precedent",
       [] {
         Profile p = human();
         p.intake.context = "A 60-amino-acid engineered chain";
         return p;
       },
       D::regulatory_pathway, V::watch, "expected route: BLA | 2 NDA and 0 BLA matched approvals | 60 amino acids"},
      {"a gene therapy with a modality flag and no BLA precedent",
       [] {
         Profile p = human();
         p.intake.entity_type = "biologic_gene_cell_therapy";
         p.special_modality_flags.push_back({"gene_therapy", "Gene therapy", "", ""});
         return p;
       },
       D::regulatory_pathway, V::challenging, "1 special-modality flag"},
      {"Drugs@FDA failed",
       [] {
         Profile p = human();
         p.openfda->failed_queries = std::vector<std::string>{"drug/drugsfda"};
         return p;
       },
       D::regulatory_pathway, V::not_assessed, "Drugs@FDA lookup failed"},
      {"boxed warning and 30,012 serious reports", human, D::safety_signal, V::challenging,
       "30,012 serious of 41,237 reports | boxed warning on 1 of 1 label | 2 recalls (0 Class I)"},
      {"serious reports between the thresholds, no boxed warning",
       [] {
         Profile p = human();
         p.openfda->labels.clear();
         p.openfda->recalls.clear();
         p.openfda->adverse_events.serious_breakdown = {{Json(1), 150}, {Json(2), 5000}};
         return p;
       },
       D::safety_signal, V::watch, "150 serious of 41,237 reports"},
      {"few serious reports, no label warning, no recall",
       [] {
         Profile p = human();
         p.openfda->labels.clear();
         p.openfda->recalls.clear();
         p.openfda->adverse_events.total_reports = 120;
         p.openfda->adverse_events.serious_breakdown = {{Json("1"), 99}, {Json("2"), 21}};
         return p;
       },
       D::safety_signal, V::favourable, "99 serious of 120 reports"},
      {"no seriousness breakdown counts every report",
       [] {
         Profile p = human();
         p.openfda->labels.clear();
         p.openfda->recalls.clear();
         p.openfda->adverse_events.total_reports = 400;
         p.openfda->adverse_events.serious_breakdown.clear();
         return p;
       },
       D::safety_signal, V::watch, "400 reports (seriousness not given)"},
      {"FAERS failed",
       [] {
         Profile p = human();
         p.openfda->failed_queries = std::vector<std::string>{"drug/event"};
         return p;
       },
       D::safety_signal, V::not_assessed, "FAERS adverse-event lookup failed"},
      {"animal: 39,317 serious FDA-CVM reports", animal, D::safety_signal, V::challenging,
       "39,317 serious of 210,521 reports"},
      {"two approvals by one sponsor is some competition", human, D::competition, V::watch,
       "2 comparable approval records | 1 distinct sponsor | 4 comparables searched"},
      {"three approvals is a crowded class",
       [] {
         Profile p = human();
         p.cms_reimbursement.competitive_landscape->comparable_products_with_approvals_found = 3;
         return p;
       },
       D::competition, V::challenging, "3 comparable approval records"},
      {"no approvals is low crowding",
       [] {
         Profile p = human();
         p.cms_reimbursement.competitive_landscape->comparable_products_with_approvals_found = 0;
         return p;
       },
       D::competition, V::favourable, "0 comparable approval records"},
      {"a specific product has no comparable set",
       [] {
         Profile p = human();
         p.cms_reimbursement.competitive_landscape->signal = "Not assessed";
         p.cms_reimbursement.competitive_landscape->note = "Input was treated as a specific product";
         return p;
       },
       D::competition, V::not_assessed, "Input was treated as a specific product"},
      {"animal competition", animal, D::competition, V::not_assessed, "animal asset"},
      {"exclusivity waits for patent data", human, D::exclusivity_runway, V::not_assessed, "Orange Book"},
      {"the comparators' listings do not judge the asset's own runway",
       [] {
         Profile p = human();
         p.patents_exclusivity = PatentExclusivityRecord{};
         return p;
       },
       D::exclusivity_runway, V::not_assessed, "asset's own patents are not covered"},
      {"animal exclusivity", animal, D::exclusivity_runway, V::not_assessed, "monthly report pages"},
      {"NADAC rows priced", human, D::reimbursement, V::favourable,
       "5 NADAC price rows | benefit category: Ambiguous -- Part B or Part D"},
      {"NADAC answered with no rows",
       [] {
         Profile p = human();
         p.cms_reimbursement.pricing.clear();
         return p;
       },
       D::reimbursement, V::watch, "0 NADAC price rows"},
      {"NADAC failed",
       [] {
         Profile p = human();
         p.cms_reimbursement.pricing.clear();
         p.cms_reimbursement.failed_queries = std::vector<std::string>{"datastore"};
         return p;
       },
       D::reimbursement, V::not_assessed, "NADAC lookup failed"},
      {"animal pricing", animal, D::reimbursement, V::not_assessed, "human drugs only"},
      {"three related trials", human, D::development_activity, V::favourable, "3 related registry trials"},
      {"registry answered with none",
       [] {
         Profile p = human();
         p.related_trials.trials.clear();
         return p;
       },
       D::development_activity, V::watch, "0 related registry trials"},
      {"registry switched off",
       [] {
         Profile p = human();
         p.related_trials.trials.clear();
         p.related_trials.searched = false;
         return p;
       },
       D::development_activity, V::not_assessed, "switched off"},
      {"registry failed",
       [] {
         Profile p = human();
         p.related_trials.trials.clear();
         p.related_trials.failed_queries = {"studies"};
         return p;
       },
       D::development_activity, V::not_assessed, "lookup failed"},
  };
  for (const Case& c : cases) {
    const Scorecard card = build_scorecard(c.profile());
    ASSERT_EQ(card.rows.size(), 6u) << c.name;
    const DimensionVerdict& row = card.at(c.dimension);
    EXPECT_STREQ(verdict_word(row.verdict), verdict_word(c.verdict)) << c.name << ": " << row.rule;
    const std::string shown = c.verdict == V::not_assessed ? row.rule : figures(row);
    EXPECT_NE(shown.find(c.figures_or_reason), std::string::npos) << c.name << ": " << shown;
    if (c.verdict == V::not_assessed)
      EXPECT_TRUE(row.figures.empty()) << c.name;
    else
      EXPECT_EQ(row.rule.rfind(verdict_word(c.verdict), 0), 0u) << c.name << ": the rule names its verdict";
  }
}

TEST(Scorecard, PromptBlockNamesEveryVerdictWithItsFiguresOrReason) {
  EXPECT_EQ(scorecard_prompt_block(build_scorecard(human())),
            "COMPUTED VERDICTS (fixed rules over this run's data; facts your text must not contradict):\n"
            "- Regulatory pathway: Favourable (expected route: NDA (the comparables' route); 2 NDA and 0 BLA matched "
            "approvals; amino-acid count unknown)\n"
            "- Safety signal: Challenging (30,012 serious of 41,237 reports; boxed warning on 1 of 1 label; 2 recalls "
            "(0 Class I))\n"
            "- Competition: Watch (2 comparable approval records; 1 distinct sponsor; 4 comparables searched)\n"
            "- Exclusivity runway: Not assessed (patent and exclusivity listings (Orange Book, Purple Book) are not "
            "part of this run's data)\n"
            "- Reimbursement: Favourable (5 NADAC price rows; benefit category: Ambiguous -- Part B or Part D)\n"
            "- Development activity: Favourable (3 related registry trials)\n"
            "- Route by entity type: A peptide of 40 amino acids or fewer is regulated as a drug (NDA) however it "
            "is made, synthetic or recombinant; a longer chain is a protein, licensed as a biologic (BLA). This run "
            "does not know the asset's amino-acid count.");
}

TEST(ExpectedRoute, PeptidesUpToFortyAminoAcidsAreDrugsHoweverMade) {
  struct Case {
    const char* entity_type;
    const char* molecule;
    const char* context;
    const char* route;
    int amino_acids;  // 0: unknown
  };
  const Case cases[] = {
      {"small_molecule", "spinosad", "", "NDA", 0},
      {"natural_product", "artemisinin", "", "NDA", 0},
      {"biologic_gene_cell_therapy", "AAV9-SMN1", "", "BLA", 0},
      {"peptide", "GLP-1 receptor agonist", "Once-weekly injectable peptide for obesity", "", 0},
      {"peptide", "HAEGTFTSDVSSYLEGQAAKEFIAWLVKGRG", "", "NDA", 31},
      {"peptide", "HAEGT FTSDV-SSYLE", "", "NDA", 15},
      {"peptide", "GLP", "", "", 0},  // capitals too short to be a sequence
      {"peptide", "exenatide analogue", "a 39-amino-acid recombinant peptide", "NDA", 39},
      {"peptide", "insulin analogue", "51 amino acids in two chains", "BLA", 51},
      {"peptide", "X", "A 40 residue chain", "NDA", 40},
      {"peptide", "X", "A 41-mer", "BLA", 41},
      {"peptide", "X", "differs by 3 amino acid substitutions", "", 0},
      {"peptide", "X", "dose 2.4 mg weekly", "", 0},
  };
  for (const Case& c : cases) {
    Intake intake;
    intake.entity_type = c.entity_type;
    intake.molecule = c.molecule;
    intake.context = c.context;
    const ExpectedRoute route = expected_route(intake);
    EXPECT_EQ(route.route, c.route) << c.molecule << " / " << c.context;
    EXPECT_EQ(route.amino_acids.value_or(0), c.amino_acids) << c.molecule << " / " << c.context;
    EXPECT_FALSE(route.sentence.empty());
    if (std::string(c.entity_type) == "peptide" && !route.amino_acids) {
      EXPECT_NE(route.sentence.find("does not know the asset's amino-acid count"), std::string::npos);
    }
    if (route.route == "NDA" && std::string(c.entity_type) == "peptide") {
      EXPECT_NE(route.sentence.find("however it is made"), std::string::npos);
    }
  }
}

std::vector<std::string> conflict_dimensions(const std::string& passage, const Scorecard& card) {
  std::vector<std::string> out;
  for (const Conflict& conflict : find_conflicts(passage, card))
    out.push_back(std::string(dimension_name(conflict.dimension)) + ": " + conflict.phrase);
  return out;
}

TEST(ConsistencyCheck, VocabularyFlagsStatementsAgainstTheVerdicts) {
  Profile peptide = human();
  peptide.intake.molecule = "HAEGTFTSDVSSYLEGQAAKEFIAWLVKGRG";
  const Scorecard demo = build_scorecard(human());  // competition Watch, safety Challenging
  const Scorecard settled = build_scorecard(peptide);
  Profile quiet = human();
  quiet.openfda->labels.clear();
  quiet.openfda->recalls.clear();
  quiet.openfda->adverse_events.total_reports = 10;
  quiet.openfda->adverse_events.serious_breakdown = {{Json(1), 2}};
  quiet.related_trials.trials.clear();
  quiet.cms_reimbursement.competitive_landscape->comparable_products_with_approvals_found = 5;
  const Scorecard calm = build_scorecard(quiet);  // safety Favourable, competition Challenging, trials Watch

  struct Case {
    const char* name;
    const Scorecard* card;
    const char* passage;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"crowded against some competition",
       &demo,
       "The comparator landscape is crowded, with several approved agents.",
       {"Competition: crowded"}},
      {"hyphenated and upper case", &demo, "A Well-Tolerated class.", {"Safety signal: well tolerated"}},
      {"a clear safety record beside serious reports",
       &demo,
       "a known ingredient with a clear safety record",
       {"Safety signal: clear safety record"}},
      {"first-in-class beside approved comparators",
       &demo,
       "This first-in-class peptide",
       {"Competition: first in class"}},
      {"negated phrases pass", &demo, "The class is not crowded and it is not well tolerated by all.", {}},
      {"a negation does not reach past a sentence",
       &demo,
       "Not a small field. Crowded, in fact.",
       {"Competition: crowded"}},
      {"whole words only", &demo, "Its overcrowdedness index is low.", {}},
      {"uncrowded beside approved comparators", &demo, "An uncrowded niche", {"Competition: uncrowded"}},
      {"agreeing text passes",
       &demo,
       "Some competition from two approved products; the class carries a boxed warning.",
       {}},
      {"BLA for a peptide the entity type settles as NDA",
       &settled,
       "A recombinant product would typically follow the BLA route instead.",
       {"Regulatory pathway: bla route"}},
      {"NDA or BLA for a settled peptide",
       &settled,
       "commonly filed as an NDA or BLA",
       {"Regulatory pathway: nda or bla"}},
      {"NDA or BLA when the count is unknown", &demo, "commonly follow the NDA or BLA route", {}},
      {"several dimensions at once",
       &calm,
       "There is little competition, a boxed warning to watch, and many ongoing trials.",
       {"Competition: little competition", "Safety signal: boxed warning",
        "Development activity: many ongoing trials"}},
      {"no verdict to contradict", &calm, "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(conflict_dimensions(c.passage, *c.card), c.expected) << c.name;
}

// Phrasings a model writes, collected apart from the vocabulary: the check catches what its
// words name and misses paraphrases. The misses are listed so a reader knows what it does not see.
TEST(ConsistencyCheck, RealModelPhrasingsShowWhatTheVocabularyMisses) {
  const Scorecard demo = build_scorecard(human());  // competition Watch, safety Challenging
  struct Case {
    const char* passage;
    bool caught;
  };
  const Case cases[] = {
      {"GLP-1 agonists compete in a saturated market dominated by two large sponsors.", false},
      {"Comparators show an excellent tolerability profile in long-term use.", false},
      {"The field is already full of approved agents.", false},
      {"Patients generally tolerate these agents well.", false},
      {"Safety has been reassuring across the class.", false},
      {"It enters a highly competitive space.", true},
      {"The class is generally well-tolerated with manageable GI effects.", true},
      {"Semaglutide has a clean safety record in adults.", true},
      {"With numerous competitors already approved, differentiation is key.", true},
  };
  for (const Case& c : cases) EXPECT_EQ(!find_conflicts(c.passage, demo).empty(), c.caught) << c.passage;
}

TEST(ConsistencyCheck, NoteAndRequestNameTheConflict) {
  const std::vector<Conflict> conflicts = find_conflicts("the landscape is crowded", build_scorecard(human()));
  EXPECT_EQ(conflict_note(conflicts),
            "This AI reading differs from the computed verdict above: the text says \"crowded\", the computed "
            "competition verdict is Watch (2 comparable approval records, 1 distinct sponsor, 4 comparables "
            "searched).");
  EXPECT_NE(conflict_request(conflicts).find("the text says \"crowded\""), std::string::npos);
}

}  // namespace
}  // namespace torvane
