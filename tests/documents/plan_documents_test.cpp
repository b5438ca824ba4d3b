/*
 * Checks the two files made from a development plan: the Word plan and the PowerPoint investor
 * deck. Tests hand a profile, an optional mechanism text and the plan as JSON to the generators,
 * then open the saved packages and compare headings, slide titles, body texts and links. The
 * plan's contents decide which plan sections and slides appear, and the species decides whether
 * the deck has its competitive slides. split_slide_body is also tested alone, since it accounts
 * for bullets in the deck that differ from the same text in the document.
 */
#include "documents/plan_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>

#include "documents/renderers.h"
#include "docx_read_back.h"
#include "fakes.h"
#include "loopback_server.h"
#include "ooxml_check.h"
#include "package_reader.h"
#include "platform/files.h"
#include "platform/ooxml/docx.h"
#include "profile_fixture.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

Profile load_profile(const std::string& name) { return testing::profile_fixture("report/" + name); }

// The development_stages text has no closing full stop. The deck adds one and the document does
// not, which the text test relies on to tell the two treatments apart.
Json full_plan() {
  return Json{{"available", true},
              {"regulatory_pathway_summary", "A 505(b)(1) NDA typically fits. Precedent exists in the class."},
              {"development_stages", "IND-enabling tox -> Phase 1"},
              {"manufacturing_considerations", "Peptide synthesis at scale is commonly the main CMC question."},
              {"timeline_estimate", "Multi-year, typically 5-8 years. Rough framing only."},
              {"key_risks", "A crowded class. Tolerability."},
              {"note", nullptr}};
}

// The plan still counts as available but lacks one field, the case in which the document and the
// deck behave differently.
Json partial_plan() {
  Json plan = full_plan();
  plan["key_risks"] = nullptr;
  return plan;
}

// Here the note carries the reason, and the document is expected to print it in place of the
// sections.
Json no_plan() {
  return Json{{"available", false},
              {"regulatory_pathway_summary", nullptr},
              {"development_stages", nullptr},
              {"manufacturing_considerations", nullptr},
              {"timeline_estimate", nullptr},
              {"key_risks", nullptr},
              {"note", "Local AI wasn't available, so no development plan was generated for this run."}};
}

// The element name is a parameter, though the callers here pass a:t, the text element of slides.
std::string text_of(pugi::xml_node node, const char* text_element) {
  std::string text;
  for (auto t : node.select_nodes((std::string(".//") + text_element).c_str())) text += t.node().text().get();
  return text;
}

struct DeckSlide {
  std::string title;
  Texts body;   // paragraphs of the second placeholder
  Texts links;  // external link targets of the slide
};

// Reads slide1.xml, slide2.xml and so on until a part is missing, so the result follows the
// numbers in the part names, not the order kept in the presentation part.
std::vector<DeckSlide> read_deck(const std::string& path) {
  std::vector<DeckSlide> slides;
  for (int n = 1;; ++n) {
    auto xml = ooxml::read_package_part(path, "ppt/slides/slide" + std::to_string(n) + ".xml");
    if (!xml) break;
    pugi::xml_document doc;
    doc.load_string(xml->c_str());
    DeckSlide slide;
    // Shapes are told apart only by their order on the slide: the first is taken as the title and
    // the second as the body. A slide with a single shape has an empty body.
    auto shapes = doc.select_nodes("//p:sp");
    if (!shapes.empty()) slide.title = text_of(shapes[0].node(), "a:t");
    if (shapes.size() > 1)
      for (auto p : shapes[1].node().select_nodes(".//a:p")) slide.body.push_back(text_of(p.node(), "a:t"));
    auto rels = ooxml::read_package_part(path, "ppt/slides/_rels/slide" + std::to_string(n) + ".xml.rels");
    pugi::xml_document rel_doc;
    // A slide without a relationships part gives an empty document here, and so no links.
    rel_doc.load_string(rels.value_or("").c_str());
    // Filters on the target mode, because a slide's relationships to other parts of the package,
    // such as its layout, are internal and would otherwise count as links.
    for (auto r : rel_doc.select_nodes("//*[@TargetMode='External']"))
      slide.links.push_back(r.node().attribute("Target").value());
    slides.push_back(slide);
  }
  return slides;
}

struct PlanDocument {
  Texts heading1;
  Texts paragraphs;
  Texts links;
};

// Only top-level headings are kept apart; the paragraph list holds the document's paragraph texts
// for exact lookups.
PlanDocument read_plan(const std::string& path) {
  testing::DocxReadBack doc = testing::read_docx(path);
  return {doc.with_style("Heading1"), doc.paragraphs, doc.external_links};
}

bool contains(const Texts& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Compared as whole lists, so the order counts and a further external link in the plan document
// would fail the tests.
const Texts MARKETPLACES = {"https://www.scienceexchange.com", "https://www.scientist.com"};

// A split needs a full stop with a space behind it. In "v1.2 release. 3.5 mg" the dots within the
// numbers have none, so there are two bullets, and the second gains its missing stop. Extra spaces
// are dropped, and blank text gives one fallback bullet instead of an empty slide.
TEST(SlideBody, SplitsAtFullStopsFollowedByASpace) {
  struct Case {
    const char* text;
    Texts bullets;
  };
  const std::vector<Case> cases = {
      {"Phase 1 -> Phase 2. Then Phase 3", {"Phase 1 -> Phase 2.", "Then Phase 3."}},
      {"IND-enabling tox -> Phase 1", {"IND-enabling tox -> Phase 1."}},
      {"Ends with its stop.", {"Ends with its stop."}},
      {"One.  Two. ", {"One.", "Two."}},
      {"v1.2 release. 3.5 mg", {"v1.2 release.", "3.5 mg."}},
      {"", {"Not enough data available for this run."}},
      {" \n ", {"Not enough data available for this run."}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_slide_body(c.text), c.bullets) << c.text;
}

// The slide list of each case: species decides the competitive slide, the plan the five plan slides.
TEST(PlanAndDeck, SlidesAndSectionsFollowTheSpeciesAndThePlan) {
  const Texts plan_slides = {"Regulatory Pathway", "Development Plan", "Manufacturing Considerations",
                             "Timeline (Rough Estimate)", "Key Risks"};
  // Builds the expected titles in deck order: four opening slides, the plan's slides, two
  // competitive slides for a human asset, then sourcing and disclaimer. With the Sources slide
  // added later, a full human deck has 4 + 5 + 2 + 2 + 1 = 14 slides.
  auto slides_of = [](const Texts& middle, bool human) {
    Texts titles = {"semaglutide", "Asset & Mechanism of Action", "Indication / Target Population",
                    "Verdict at a glance"};
    titles.insert(titles.end(), middle.begin(), middle.end());
    if (human) titles.insert(titles.end(), {"Competitive Landscape", "Comparable Products (this run's figures)"});
    titles.insert(titles.end(), {"CRO / CMO Sourcing", "Disclaimer"});
    return titles;
  };
  // The document's section headings, which are worded differently from the slide titles for the
  // same plan fields.
  const Texts all_sections = {"Regulatory Pathway",
                              "Development Stages Ahead",
                              "Manufacturing Considerations",
                              "Rough Timeline Framing",
                              "Key Risks to Watch",
                              "CRO / CMO Sourcing",
                              "Disclaimer"};
  struct Case {
    const char* name;
    const char* profile;
    Json plan;
    Texts slides;
    Texts headings;
  };
  // When key risks are empty the document drops the section, but the deck keeps the slide. Without
  // a plan the document has no plan sections at all, while the deck shows one "Development Plan"
  // slide in place of five.
  const std::vector<Case> cases = {
      {"human, plan", "human_profile.json", full_plan(), slides_of(plan_slides, true), all_sections},
      {"human, key risks empty",
       "human_profile.json",
       partial_plan(),
       slides_of(plan_slides, true),
       {"Regulatory Pathway", "Development Stages Ahead", "Manufacturing Considerations", "Rough Timeline Framing",
        "CRO / CMO Sourcing", "Disclaimer"}},
      {"human, no plan",
       "human_profile.json",
       no_plan(),
       slides_of({"Development Plan"}, true),
       {"CRO / CMO Sourcing", "Disclaimer"}},
      {"animal, plan", "animal_profile.json", full_plan(), slides_of(plan_slides, false), all_sections},
      {"animal, key risks empty",
       "animal_profile.json",
       partial_plan(),
       slides_of(plan_slides, false),
       {"Regulatory Pathway", "Development Stages Ahead", "Manufacturing Considerations", "Rough Timeline Framing",
        "CRO / CMO Sourcing", "Disclaimer"}},
      {"animal, no plan",
       "animal_profile.json",
       no_plan(),
       slides_of({"Development Plan"}, false),
       {"CRO / CMO Sourcing", "Disclaimer"}},
  };
  testing::TestContext tc;
  const testing::TempFolder scratch;
  const fs::path folder = scratch.path();
  for (const auto& c : cases) {
    Profile profile = load_profile(c.profile);
    // Also gives the human and animal profiles the same title slide, so slides_of needs only one
    // expected name.
    profile.intake.molecule = "semaglutide";  // the deck's title slide: the molecule as typed
    // The case name becomes the file name, spaces and comma included, which is why the paths are
    // quoted for the validity check below.
    const std::string name = (folder / c.name).string();
    generate_product_development_plan_docx(*tc.ctx, profile, std::nullopt, c.plan, name + ".docx");
    ASSERT_TRUE(generate_investor_deck_pptx(*tc.ctx, profile, std::nullopt, c.plan, name + ".pptx")) << c.name;

    Texts titles;
    for (const auto& slide : read_deck(name + ".pptx")) titles.push_back(slide.title);
    // Both end with where the run's findings came from.
    Texts slides = c.slides, headings = c.headings;
    slides.push_back("Sources");
    headings.push_back("Sources");
    EXPECT_EQ(titles, slides) << c.name;
    PlanDocument plan = read_plan(name + ".docx");
    EXPECT_EQ(plan.heading1, headings) << c.name;
    EXPECT_EQ(plan.links, MARKETPLACES) << c.name;
    EXPECT_OOXML_VALID("'" + name + ".docx' '" + name + ".pptx'");
  }
}

// Uses one mechanism text and one plan for both files, so the differences come from the writers:
// the deck splits text into bullets with closing stops, and the document keeps it as entered.
TEST(PlanAndDeck, HumanPlanTextsAsWrittenToBothDocuments) {
  testing::TestContext tc;
  const testing::TempFolder scratch;
  const fs::path folder = scratch.path();
  const std::string docx = (folder / "plan.docx").string(), pptx = (folder / "deck.pptx").string();
  Json plan = partial_plan();
  generate_product_development_plan_docx(*tc.ctx, load_profile("human_profile.json"),
                                         std::string("Long-acting GLP-1 agonist. Once weekly"), plan, docx);
  generate_investor_deck_pptx(*tc.ctx, load_profile("human_profile.json"),
                              std::string("Long-acting GLP-1 agonist. Once weekly"), plan, pptx);

  std::vector<DeckSlide> slides = read_deck(pptx);
  // Slides 0 to 3 open the deck, 4 to 8 hold the plan, 9 and 10 the competition, 11 the sourcing,
  // 12 the disclaimer and 13 the sources. The indexes below rely on this order.
  ASSERT_EQ(slides.size(), 14u);  // the last one the Sources
  EXPECT_EQ(slides[0].body, (Texts{"Peptide \u2014 Clinical \u2014 DRAFT for internal use, edit before sharing"}));
  // The entered text has no stop after "Once weekly"; the bullet gains one.
  EXPECT_EQ(slides[1].body, (Texts{"Long-acting GLP-1 agonist.", "Once weekly."}));
  EXPECT_EQ(slides[2].body, (Texts{"Indication named: obesity."}));
  EXPECT_EQ(slides[5].body, (Texts{"IND-enabling tox -> Phase 1."}));
  // The null field is shown as the same fallback bullet that split_slide_body gives for blank
  // text.
  EXPECT_EQ(slides[8].body, (Texts{"Not enough data available for this run."}));  // key risks empty
  EXPECT_EQ(slides[9].body, (Texts{"2 comparable products found in Drugs@FDA.", "Not assessed."}));
  EXPECT_EQ(slides[11].links, MARKETPLACES);
  EXPECT_EQ(slides[11].body.size(), 3u);
  // External links belong on the sourcing slide only; even the Sources slide must have none.
  for (size_t i = 0; i < slides.size(); ++i)
    if (i != 11) {
      EXPECT_TRUE(slides[i].links.empty()) << slides[i].title;
    }

  PlanDocument doc = read_plan(docx);
  for (const char* text : {
           "Product Development Plan (30,000-Foot Summary)",
           "This is a high-level planning aid generated from this run's Torvane findings -- not a substitute for a CMC "
           "consultant, regulatory counsel, or a formal development plan.",
           "Target / molecule: semaglutide",
           "Entity type: Peptide",
           "Current development stage: Clinical",
           "Mechanism of action (as entered): Long-acting GLP-1 agonist. Once weekly",
           "IND-enabling tox -> Phase 1",  // unchanged in the document
           CRO_CMO_NOTE,
       })
    EXPECT_TRUE(contains(doc.paragraphs, text)) << text;
  EXPECT_OOXML_VALID("--render '" + docx + "'");
  // The expected page count is the slide count, one page for each slide.
  EXPECT_OOXML_VALID("--render --expect-pages 14 '" + pptx + "'");
}

// openFDA and NADAC were asked with the plain-ASCII form: the plan and the hub reports name it
// beside the user's, as the pre-screen does.
TEST(PlanAndDeck, TheSearchedFormIsNamedWhereItDiffers) {
  Profile greek = load_profile("human_profile.json");
  // Three kinds of term: one that can be written in ASCII (the Greek letter becomes "alpha"), one
  // that is ASCII already, and one with no ASCII form. Only the first and the last may appear in
  // the note.
  greek.openfda->search_terms = {"TNF-\u03b1 inhibitor", "adalimumab", "\u6297\u4f53"};
  const std::string label = "Searched in openFDA and Medicaid NADAC as: ";
  const struct {
    const char* name;
    Profile profile;
    std::string line;  // "" when no line is expected
  } cases[] = {
      {"transliterated and dropped terms", greek,
       label + "TNF-\u03b1 inhibitor (searched as \u201cTNF-alpha inhibitor\u201d), \u6297\u4f53 (not searched: none "
               "of it is plain ASCII)"},
      {"every term searched as given", load_profile("human_profile.json"), ""},
      {"an animal run", load_profile("animal_profile.json"), ""},
  };
  for (const auto& c : cases) {
    testing::TestContext tc;
    const testing::TempFolder scratch;
    const std::string docx = (fs::path(scratch.path()) / "plan.docx").string();
    generate_product_development_plan_docx(*tc.ctx, c.profile, std::nullopt, partial_plan(), docx);
    const Texts paragraphs = read_plan(docx).paragraphs;
    // Looks for the label alone, so a note with unexpected wording still counts as present and
    // fails the cases that expect no line.
    const bool any =
        std::any_of(paragraphs.begin(), paragraphs.end(), [&](const std::string& p) { return p.rfind(label, 0) == 0; });
    EXPECT_EQ(any, !c.line.empty()) << c.name;
    if (!c.line.empty()) {
      EXPECT_TRUE(contains(paragraphs, c.line)) << c.name;
    }
  }
  testing::TestContext tc;
  const testing::TempFolder scratch;
  const std::string hub = (fs::path(scratch.path()) / "hub.docx").string();
  generate_asset_valuation_fto_report(*tc.ctx, greek, hub);
  // The hub report puts the searched form next to the term and names openFDA only, so the wording
  // differs from the plan's line.
  EXPECT_TRUE(testing::read_docx(hub).mentions(
      "TNF-\u03b1 inhibitor (searched in openFDA as \u201cTNF-alpha inhibitor\u201d)"));
}

TEST(PlanAndDeck, WithoutAPlanBothDocumentsSaySoAndTheMechanismIsNotSpecified) {
  testing::TestContext tc;
  const testing::TempFolder scratch;
  const fs::path folder = scratch.path();
  const std::string docx = (folder / "plan.docx").string(), pptx = (folder / "deck.pptx").string();
  Json plan = no_plan();
  const Profile animal = load_profile("animal_profile.json");
  // A mechanism of one space must be treated as not given. The deck below gets no value at all, so
  // both kinds of missing input are covered.
  generate_product_development_plan_docx(*tc.ctx, animal, std::string(" "), plan, docx);
  generate_investor_deck_pptx(*tc.ctx, animal, std::nullopt, plan, pptx);

  std::vector<DeckSlide> slides = read_deck(pptx);
  // Four opening slides, one placeholder for the plan, sourcing, disclaimer and sources; an animal
  // asset has no competitive slides.
  ASSERT_EQ(slides.size(), 8u);  // the last one the Sources
  EXPECT_EQ(slides[0].title, "spinosad");
  EXPECT_EQ(slides[1].body, (Texts{"Mechanism of action not specified for this run."}));
  EXPECT_EQ(slides[2].body, (Texts{"Indications named: Not specified."}));
  // Index 4 is the single slide that replaces the five plan slides, and it sends the reader to the
  // other document.
  EXPECT_EQ(slides[4].body,
            (Texts{"AI-generated plan wasn't available for this run -- see the Product Development Plan document."}));
  PlanDocument doc = read_plan(docx);
  EXPECT_TRUE(contains(doc.paragraphs, "Mechanism of action (as entered): Not specified"));
  EXPECT_TRUE(
      contains(doc.paragraphs, "Local AI wasn't available, so no development plan was generated for this run."));

  // A plan record without a note still says why there are no sections.
  plan["note"] = nullptr;
  // Written to the same path again, which works because the first version has already been read
  // into doc.
  generate_product_development_plan_docx(*tc.ctx, animal, std::nullopt, plan, docx);
  EXPECT_TRUE(contains(read_plan(docx).paragraphs, "No AI-generated plan available for this run."));
  EXPECT_OOXML_VALID("--render '" + docx + "'");
  EXPECT_OOXML_VALID("--render --expect-pages 8 '" + pptx + "'");
}

// A missing landscape and an empty signal must both lead to the "not assessed" sentence, while a
// real signal is shown with a closing stop.
TEST(PlanAndDeck, CompetitiveSlideWithoutASignal) {
  testing::TestContext tc;
  const testing::TempFolder scratch;
  const fs::path folder = scratch.path();
  const std::string pptx = (folder / "deck.pptx").string();
  for (Json signal : {Json(), Json(""), Json("Crowded class -- several comparable approved products found")}) {
    Profile profile = load_profile("human_profile.json");
    // A landscape always holds a signal ("Not assessed" when none): without one, there is no landscape.
    if (signal.is_null()) {
      profile.cms_reimbursement.competitive_landscape.reset();
    } else {
      // The fixture's landscape has to be present here, since the signal is set through the
      // optional.
      profile.cms_reimbursement.competitive_landscape->signal = signal.get<std::string>();
    }
    generate_investor_deck_pptx(*tc.ctx, profile, std::nullopt, no_plan(), pptx);
    std::string expected = signal.is_string() && !signal.get<std::string>().empty()
                               ? signal.get<std::string>() + "."
                               : "Competitive landscape signal not assessed.";
    // Without a plan there is one plan slide, so the competitive slide is at index 5 (four opening
    // slides and the placeholder) and not at 9 as in the full deck.
    EXPECT_EQ(read_deck(pptx)[5].body, (Texts{"2 comparable products found in Drugs@FDA.", expected})) << signal;
  }
}

TEST(PlanAndDeck, AFailedSaveLeavesNoFileAndSaysWhy) {
  testing::TestContext tc;
  const testing::TempFolder scratch;
  const fs::path folder = scratch.path();
  // Folders that already hold the output names make the final save fail, since a file cannot take
  // the place of a folder.
  fs::create_directories(folder / "plan.docx");
  fs::create_directories(folder / "deck.pptx");
  const Profile profile = load_profile("human_profile.json");
  EXPECT_THROW(generate_product_development_plan_docx(*tc.ctx, profile, std::nullopt, full_plan(),
                                                      (folder / "plan.docx").string()),
               std::runtime_error);
  // The deck's generator returns a bool, yet a failed save must reach the caller as an exception
  // and not as false.
  EXPECT_THROW(
      generate_investor_deck_pptx(*tc.ctx, profile, std::nullopt, full_plan(), (folder / "deck.pptx").string()),
      std::runtime_error);
  // Counts whatever is left in the folder, so a temporary file of any name would be noticed.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 2u);  // the two folders, no temporary files
}

}  // namespace
}  // namespace torvane
