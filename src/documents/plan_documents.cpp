/*
 * Turns a profile, the optional mechanism text and the plan record into two files, a DOCX plan and
 * a PPTX deck. Both outputs walk the same table of plan fields, and both fall back to a short text
 * when the plan is not marked available. The document is written heading by heading, while the
 * deck is first collected as plain slide records and then written one slide per record. Each path
 * rebuilds the scorecard from the profile, so that plan text can be checked against it and a
 * conflict note added.
 */
#include "documents/plan_documents.h"

#include <cstring>
#include <stdexcept>

#include "ai/ollama.h"
#include "core/text.h"
#include "core/vocab.h"
#include "documents/lookup_scope.h"
#include "documents/report_sections.h"
#include "documents/sources.h"
#include "documents/toolkit.h"
#include "documents/verdicts_view.h"
#include "platform/files.h"
#include "platform/ooxml/pptx.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// Replaces a blank slide body, so that the slide still carries one bullet.
const char* const NOT_ENOUGH_DATA = "Not enough data available for this run.";

struct PlanSection {
  const char* heading;  // in the plan document
  const char* slide;    // in the deck
  // Key looked up in the plan JSON. The pathway key is also compared by its text further down to
  // place the fixed route sentence, so a new spelling here has to be repeated there.
  const char* field;
};

// Array order is the order of headings in the document and of slides in the deck. The document
// skips an entry whose text is empty, whereas the deck keeps its slide and shows the
// not-enough-data sentence.
const PlanSection PLAN_SECTIONS[] = {
    {"Regulatory Pathway", "Regulatory Pathway", "regulatory_pathway_summary"},
    {"Development Stages Ahead", "Development Plan", "development_stages"},
    {"Manufacturing Considerations", "Manufacturing Considerations", "manufacturing_considerations"},
    {"Rough Timeline Framing", "Timeline (Rough Estimate)", "timeline_estimate"},
    {"Key Risks to Watch", "Key Risks", "key_risks"},
};

// A piece of text, and the address it links to ("" for plain text).
struct Segment {
  std::string text;
  std::string url;
};

// The text cut around every web address of the sourcing note, each address a linked segment.
std::vector<Segment> link_segments(const std::string& text) {
  // A text with one address in the middle gives three segments: plain, linked, plain.
  std::vector<Segment> segments;
  size_t pos = 0;
  while (pos < text.size()) {
    // npos is the largest size_t, so a first match wins the comparison below and a failed find
    // cannot. After the inner loop, found is the earliest address at or after pos.
    size_t found = std::string::npos;
    const NoteLink* link = nullptr;
    for (const auto& candidate : CRO_CMO_NOTE_LINKS) {
      size_t at = text.find(candidate.text, pos);
      if (at < found) {
        found = at;
        link = &candidate;
      }
    }
    if (!link) {
      segments.push_back({text.substr(pos), ""});
      break;
    }
    // An address at the start, or directly after another one, has no text before it and gets no
    // empty segment.
    if (found > pos) segments.push_back({text.substr(pos, found - pos), ""});
    segments.push_back({link->text, link->url});
    pos = found + std::strlen(link->text);
  }
  return segments;
}

// Accepts nothing but a JSON boolean true: a missing key, a null, the number 1 or the string
// "true" count as not available. The type check comes first, so get<bool> is reached for booleans
// alone.
bool plan_available(const Json& plan) {
  const Json* available = member(plan, "available");
  return available && available->is_boolean() && available->get<bool>();
}

// Folds a missing value and a whitespace-only one into ""; text with content comes back untrimmed.
std::string blank_to_empty(const std::optional<std::string>& text) { return text && !trim(*text).empty() ? *text : ""; }

// ---------------------------------------------------------------- deck

struct SlideText {
  std::string title;
  std::string body;
  bool links = false;                     // the sourcing note: its addresses become links
  std::vector<std::string> bullets = {};  // when given, the slide's bullets as they are (body unused)
};

// A plan slide's bullets: the plan's text, the fixed route sentence on the pathway slide, and the
// note when the text contradicts a verdict.
std::vector<std::string> plan_slide_bullets(const std::string& text, const char* field, const Scorecard& scorecard) {
  std::vector<std::string> bullets = split_slide_body(text);
  // string_view makes this a comparison of characters; two char pointers would be compared by
  // address.
  if (std::string_view(field) == "regulatory_pathway_summary" && !scorecard.route_sentence.empty())
    bullets.push_back("Route by entity type (fixed rule): " + scorecard.route_sentence);
  // Conflicts are sought in the plan's own text, without the route sentence added above, so the
  // rule's wording cannot raise a note.
  const std::vector<Conflict> conflicts = find_conflicts(text, scorecard);
  if (!conflicts.empty()) bullets.push_back(conflict_note(conflicts));
  return bullets;
}

// The crowding signal as the deck states it: a record saved without one says it was not assessed.
std::string crowding_signal(const Profile& profile) {
  const auto& landscape = profile.cms_reimbursement.competitive_landscape;
  // A missing landscape and an empty signal give the full sentence, while a landscape whose signal
  // is unset gives the short "Not assessed".
  if (!landscape) return "Competitive landscape signal not assessed";
  const std::string signal = landscape->signal.value_or("Not assessed");
  return signal.empty() ? "Competitive landscape signal not assessed" : signal;
}

// Slides come out in presentation order as plain data. Those given as bullets are shown as they
// are; those given as a body are split into sentences later, in add_content_slide.
std::vector<SlideText> deck_slides(const Profile& profile, const std::optional<std::string>& moa, const Json& plan) {
  std::vector<SlideText> slides;
  const Scorecard scorecard = build_scorecard(profile);
  const std::string mechanism = plan_mechanism(profile, moa);
  slides.push_back({"Asset & Mechanism of Action",
                    mechanism.empty() ? "Mechanism of action not specified for this run." : mechanism});
  const std::vector<std::string>& indications = profile.class_expansion.context_named_indications;
  // An empty list has size 0 and so takes the plural label: "Indications named: Not specified."
  slides.push_back({"Indication / Target Population",
                    std::string(indications.size() == 1 ? "Indication named: " : "Indications named: ") +
                        (indications.empty() ? "Not specified" : join(indications, ", ")) + "."});
  std::vector<std::string> verdicts = verdict_lines(scorecard);
  verdicts.push_back(SCORECARD_ORIENTATION_NOTE);
  // Verdict lines go in as ready bullets, so a full stop inside one does not split it.
  slides.push_back({VERDICTS_TITLE, "", false, verdicts});
  if (plan_available(plan)) {
    for (const auto& section : PLAN_SECTIONS) {
      const std::string text = string_member(plan, section.field);
      slides.push_back({section.slide, text, false, plan_slide_bullets(text, section.field, scorecard)});
    }
  } else {
    slides.push_back({"Development Plan",
                      "AI-generated plan wasn't available for this run -- see the Product Development Plan document."});
  }
  if (!profile.is_animal()) {
    // A missing openFDA record counts as zero here; whether that zero is a finding is decided from
    // the lookup status below.
    const auto approvals = static_cast<long long>(profile.openfda ? profile.openfda->approvals.size() : 0);
    const std::string signal = crowding_signal(profile);
    // Without an answer from Drugs@FDA, neither the count nor the crowding it feeds is known.
    const bool unanswered = approvals == 0 && !openfda_lookup_status(profile, "drugsfda").answered();
    // Three approvals are stated with their count and signal even if a request failed; zero
    // approvals without an answer read as not known.
    slides.push_back({"Competitive Landscape", unanswered
                                                   ? "Comparable products in Drugs@FDA: " + not_known("openFDA") +
                                                         ". Competitive landscape signal not assessed."
                                                   : counted(approvals, "comparable product", "comparable products") +
                                                         " found in Drugs@FDA. " + signal + "."});
    const std::vector<std::string> comparables = comparables_lines(profile);
    if (!comparables.empty()) slides.push_back({"Comparable Products (this run's figures)", "", false, comparables});
  }
  slides.push_back({"CRO / CMO Sourcing", CRO_CMO_NOTE, true});
  slides.push_back({"Disclaimer",
                    "This deck is an AI-generated DRAFT based on limited public data -- not a regulatory, legal, "
                    "financial, or investment determination. Edit, verify, and confirm with qualified counsel before "
                    "sharing with investors."});
  // Joining with ". " lets split_slide_body cut the text at the same joints, which puts the
  // sources back on separate bullets.
  slides.push_back({SOURCES_TITLE, join(source_lines(profile), ". ")});
  return slides;
}

void set_text(ooxml::Placeholder placeholder, const std::string& text) {
  ooxml::TextFrame frame = placeholder.text_frame();
  frame.clear();
  frame.first_paragraph().add_run(text);
}

void add_content_slide(ooxml::Presentation& deck, const SlideText& content) {
  ooxml::Slide slide = deck.add_slide(ooxml::Presentation::TITLE_AND_CONTENT_LAYOUT);
  std::vector<ooxml::Placeholder> placeholders = slide.placeholders();
  set_text(slide.title(), content.title);
  // Index 1 is the body next to the title; at() throws if the slide has fewer than two
  // placeholders.
  ooxml::TextFrame body = placeholders.at(1).text_frame();
  body.clear();
  // The first bullet reuses the frame's existing paragraph; adding one for it would leave an empty
  // bullet on top.
  bool first = true;
  for (const auto& bullet : content.bullets.empty() ? split_slide_body(content.body) : content.bullets) {
    ooxml::TextParagraph paragraph = first ? body.first_paragraph() : body.add_paragraph();
    first = false;
    if (!content.links) {
      paragraph.add_run(bullet);
      continue;
    }
    for (const auto& segment : link_segments(bullet)) {
      ooxml::TextRun run = paragraph.add_run(segment.text);
      if (!segment.url.empty()) run.set_hyperlink(segment.url);
    }
  }
}

}  // namespace

// The cut looks for the two characters ". " and nothing else: "Dose is 2.5 mg. Phase 2 next" gives
// "Dose is 2.5 mg." and "Phase 2 next.".
std::vector<std::string> split_slide_body(const std::string& text) {
  const std::string body = trim(text).empty() ? NOT_ENOUGH_DATA : text;
  std::vector<std::string> bullets;
  size_t start = 0;
  // With <=, a text ending in ". " reaches start == size, where substr is still valid and the
  // empty piece is skipped.
  while (start <= body.size()) {
    size_t stop = body.find(". ", start);
    std::string piece = trim(body.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    // The cut removes the full stop from a piece, so it is put back here unless the last piece
    // still has its own.
    if (!piece.empty()) bullets.push_back(piece.ends_with('.') ? piece : piece + ".");
    if (stop == std::string::npos) break;
    start = stop + 2;
  }
  return bullets;
}

// The save comes last, so an exception raised while the content is built leaves output_path
// untouched.
void generate_product_development_plan_docx(Context& ctx, const Profile& profile, const std::optional<std::string>& moa,
                                            const Json& plan, const std::string& output_path) {
  const Intake& intake = profile.intake;
  const std::string& molecule = intake.molecule;
  Document doc = start_report_document(ctx, "Product Development Plan (30,000-Foot Summary)");
  const Scorecard scorecard = build_scorecard(profile);
  italic_note(doc, plan_provenance(ctx.clock.local_now(), molecule, string_member(plan, "source_report")));
  italic_note(doc,
              "This is a high-level planning aid generated from this run's Torvane findings -- not a substitute for a "
              "CMC consultant, regulatory counsel, or a formal development plan.");
  labeled_paragraph(doc, "Target / molecule", molecule, 13, std::string("1E90FF"), true);
  labeled_paragraph(doc, "Entity type", label_of(ENTITY_TYPES(), intake.entity_type));
  labeled_paragraph(doc, "Current development stage", label_of(STAGES(), intake.stage));
  // The findings come from searches made with the plain-ASCII form openFDA and NADAC accept.
  if (const std::string forms = differing_search_forms(profile); !forms.empty())
    labeled_paragraph(doc, "Searched in openFDA and Medicaid NADAC as", forms);
  const std::string mechanism = plan_mechanism(profile, moa);
  // "(as entered)" is dropped when moa is blank but plan_mechanism still returned a text, because
  // the user did not type that text as the moa value.
  labeled_paragraph(
      doc,
      blank_to_empty(moa).empty() && !mechanism.empty() ? "Mechanism of action" : "Mechanism of action (as entered)",
      mechanism.empty() ? "Not specified" : mechanism);
  render_verdicts_table(doc, scorecard, 2);

  if (plan_available(plan)) {
    for (const auto& section : PLAN_SECTIONS) {
      std::string text = string_member(plan, section.field);
      if (text.empty()) continue;
      doc.add_heading(section.heading, 1);
      doc.add_paragraph(text);
      render_conflict_note(doc, text, scorecard);
      if (std::string_view(section.field) == "regulatory_pathway_summary" && !scorecard.route_sentence.empty())
        italic_note(doc, "Route by entity type (fixed rule): " + scorecard.route_sentence);
    }
  } else {
    // An unavailable plan may carry its own reason, which goes before the generic sentence.
    std::string note = string_member(plan, "note");
    doc.add_paragraph(note.empty() ? "No AI-generated plan available for this run." : note);
  }

  doc.add_heading("CRO / CMO Sourcing", 1);
  // One paragraph takes all the segments, so the note reads as running text with links inside it.
  Paragraph sourcing = doc.add_paragraph();
  for (const auto& segment : link_segments(CRO_CMO_NOTE)) {
    if (segment.url.empty()) {
      sourcing.add_run(segment.text);
    } else {
      add_hyperlink(sourcing, segment.url, segment.text);
    }
  }

  doc.add_heading("Disclaimer", 1);
  italic_note(doc,
              "This plan is AI-generated orientation only, based on limited public data gathered for this run -- it is "
              "not a regulatory, legal, financial, or CMC determination. Confirm all of the above with qualified "
              "regulatory, CMC, and development counsel before acting on it.");

  // The plan is written from the run's findings: the reader sees where they came from.
  add_section_heading(doc, SOURCES_TITLE, 1);
  render_sources_body(doc, profile);

  doc.core_properties().title = "Product Development Plan: " + molecule;
  // The whole document is turned into bytes before the file is touched, and a failed Status
  // becomes an exception that carries the reason.
  const Status written = write_file_atomically(output_path, doc.to_bytes());
  if (!written) throw std::runtime_error(written.reason());
}

bool generate_investor_deck_pptx(Context&, const Profile& profile, const std::optional<std::string>& moa,
                                 const Json& plan, const std::string& output_path) {
  const Intake& intake = profile.intake;
  const std::string& molecule = intake.molecule;
  ooxml::Presentation deck;
  deck.core_properties().title = "Investor Deck (DRAFT): " + molecule;

  ooxml::Slide title_slide = deck.add_slide(ooxml::Presentation::TITLE_LAYOUT);
  std::vector<ooxml::Placeholder> placeholders = title_slide.placeholders();
  set_text(title_slide.title(), molecule);
  // The subtitle is written only if the layout offers a second placeholder; the title does not
  // depend on it.
  if (placeholders.size() > 1) {
    set_text(placeholders[1], label_of(ENTITY_TYPES(), intake.entity_type) + " \u2014 " +
                                  label_of(STAGES(), intake.stage) +
                                  " \u2014 DRAFT for internal use, edit before sharing");
  }
  for (const auto& content : deck_slides(profile, moa, plan)) add_content_slide(deck, content);

  deck.save(output_path);
  return true;
}

}  // namespace torvane
