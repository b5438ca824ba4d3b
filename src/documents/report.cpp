/*
 * Assembles the regulatory pre-screen report from a fixed table of sections. The table says for
 * which runs a section is shown and which renderer writes it; the run's profile then filters it
 * into a plan. That plan is walked twice, first for the table of contents and then for the
 * sections themselves, so the numbers in both agree. A small pass object carries the profile and a
 * running entry number through the renderers, and the bookmarks the summary list points to depend
 * on that number.
 */
#include <optional>
#include <string>
#include <vector>

#include "documents/renderers.h"
#include "documents/report_sections.h"
#include "documents/sources.h"
#include "documents/verdicts_view.h"

namespace torvane {

namespace {

// What the section renderers read, and the entry numbers that run on across sections.
struct ReportPass {
  // Held by reference, so the profile must outlive the pass.
  const Profile& profile;
  // Handed by reference to the renderers that number their entries. It must still be 0 when the
  // openFDA section starts, because build_summary_rows counts approvals from 1 and recalls after
  // them.
  int entry_number = 0;
};

// Points into the profile's own optional, or is null when there is no insight;
// render_section_start accepts both.
const Insight* insight_of(const std::optional<Insight>& insight) { return insight ? &*insight : nullptr; }

// The first three values decide by species, the last one by whether the run raised any modality
// flags.
enum class ShownFor { human, animal, every_species, modality_flags };

struct ReportSection {
  const char* title;
  const char* contents_title;  // the trials entry uses "--" where its heading has an em dash
  HeadingBookmark bookmark;
  ShownFor shown_for;
  // A plain function pointer is enough because the lambdas in the table capture nothing; what they
  // need arrives through pass.
  void (*render)(Document& doc, const SectionFrame& frame, ReportPass& pass);
};

// The report's sections in their order; each is numbered by its place among those shown.
const std::vector<ReportSection>& report_sections() {
  // Built on the first call and kept for the life of the program, so the pointers generate_report
  // collects into it stay valid.
  static const std::vector<ReportSection> sections = {
      {"FDA-CVM Animal & Veterinary Adverse Events (openFDA)", nullptr, ANIMAL_VET_BOOKMARK, ShownFor::animal,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         // A missing record is rendered as an empty one, so an animal report keeps this section.
         render_animal_veterinary_section(doc, pass.profile.animal_veterinary.value_or(AnimalRecord{}), frame,
                                          insight_of(pass.profile.section_insights.animal_vet));
       }},
      {"FDA Approvals, Safety Signals & Labeling (openFDA)", nullptr, OPENFDA_BOOKMARK, ShownFor::human,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_openfda_section(doc, pass.profile.openfda.value_or(OpenFdaRecord{}), frame,
                                insight_of(pass.profile.section_insights.openfda), pass.entry_number);
       }},
      {"FDA Orphan Drug Designation & Approvals", nullptr, ORPHAN_BOOKMARK, ShownFor::human,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_orphan_drug_section(doc, pass.profile.orphan_drug, frame,
                                    insight_of(pass.profile.section_insights.orphan));
       }},
      {"CMS Drug Reimbursement Benchmark (NADAC -- Comparable Products)", nullptr, CMS_BOOKMARK, ShownFor::human,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         const Profile& profile = pass.profile;
         // The last argument tells the renderer that zero approvals are not a finding. It is true
         // only when an openFDA record exists, lists no approvals and its Drugs@FDA lookup got no
         // answer.
         render_cms_reimbursement_section(doc, profile.cms_reimbursement, frame,
                                          insight_of(profile.section_insights.cms),
                                          profile.openfda ? profile.openfda->approvals : std::vector<Approval>{},
                                          profile.openfda && profile.openfda->approvals.empty() &&
                                              !openfda_lookup_status(profile, "drugsfda").answered());
       }},
      {"Special-Modality Regulatory Flags", nullptr, SPECIAL_BOOKMARK, ShownFor::modality_flags,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_special_modality_section(doc, pass.profile.special_modality_flags, frame);
       }},
      {"Stage-Appropriate Oversight Guidance (IACUC / IRB / OHRP)", nullptr, OVERSIGHT_BOOKMARK,
       ShownFor::every_species,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_oversight_section(doc, pass.profile.oversight_guidance, frame);
       }},
      {"Related Clinical Trials (cross-reference \u2014 ClinicalTrials.gov)",
       "Related Clinical Trials (cross-reference -- ClinicalTrials.gov)", TRIALS_BOOKMARK, ShownFor::every_species,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         std::vector<std::string> orphan_sponsors;
         // The sponsor is a JSON value, so entries of another type are left out before the names
         // are compared.
         for (const Designation& designation : pass.profile.orphan_drug.designations)
           if (designation.sponsor.is_string()) orphan_sponsors.push_back(designation.sponsor.get<std::string>());
         render_related_trials_section(
             doc, pass.profile.related_trials.trials, frame, insight_of(pass.profile.section_insights.trials),
             pass.entry_number, pass.profile.intake.species, trials_lookup_status(pass.profile), orphan_sponsors);
       }},
      {"Deferred / Fast-Follow Sources", nullptr, DEFERRED_BOOKMARK, ShownFor::every_species,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_deferred_sources_note(doc, frame, pass.profile.intake.species);
       }},
      {"Important Disclaimers & Limitations", nullptr, DISCLAIMERS_BOOKMARK, ShownFor::every_species,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_disclaimers_section(doc, frame, data_sharing_text(pass.profile));
       }},
      {"Recent News (Google News)", nullptr, NEWS_BOOKMARK, ShownFor::every_species,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_news_section(doc, pass.profile.news, frame);
       }},
      {SOURCES_TITLE, nullptr, SOURCES_BOOKMARK, ShownFor::every_species,
       [](Document& doc, const SectionFrame& frame, ReportPass& pass) {
         render_sources_section(doc, pass.profile, frame);
       }},
  };
  return sections;
}

bool shown(const ReportSection& section, bool animal, const Profile& profile) {
  switch (section.shown_for) {
    case ShownFor::human: return !animal;
    case ShownFor::animal: return animal;
    case ShownFor::modality_flags: return !profile.special_modality_flags.empty();
    case ShownFor::every_species: return true;
  }
  // The four enumerators have returned by now; this gives a result for a value outside them.
  return true;
}

}  // namespace

// The order of steps is the order on the page. The plan has to be settled before the contents are
// written, since the contents come first and need the final section numbers.
void generate_report(Context& ctx, const Profile& profile, const std::string& output_path) {
  const bool animal = profile.is_animal();

  Document doc = start_report_document(ctx, "Regulatory Pre-Screen", profile.intake.molecule);
  render_intake_and_disclaimer(doc, profile, ctx.clock.local_now());
  const Scorecard scorecard = build_scorecard(profile);
  render_verdicts_table(doc, scorecard, 2);

  std::vector<const ReportSection*> plan;
  for (const ReportSection& section : report_sections())
    if (shown(section, animal, profile)) plan.push_back(&section);

  // Numbers count the sections shown, not the table's rows: in a human report without modality
  // flags, oversight is Section 4, and with flags it is Section 5.
  std::vector<ContentsEntry> contents;
  for (size_t i = 0; i < plan.size(); ++i)
    contents.push_back(
        {plan[i]->bookmark.anchor, "Section " + std::to_string(i + 1) + ": " +
                                       (plan[i]->contents_title ? plan[i]->contents_title : plan[i]->title)});
  add_table_of_contents(doc, contents, "Table of Contents", std::string(TOC_ANCHOR));

  render_executive_summary_section(doc, profile, civil_date_of(ctx.clock.local_now()));

  std::vector<SummaryRow> rows = build_summary_rows(profile);
  // An animal run has no rows, so the heading and its bookmark are left out as well.
  if (!rows.empty()) {
    Paragraph heading = add_section_heading(doc, "Summary (click a title to jump to its full entry)", 1);
    // Id 0 stays clear of the numbered entries, whose bookmark ids start at 1.
    add_bookmark(heading, "summary_top", 0);
    add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);
    add_summary_list(doc, rows);
  }

  ReportPass pass{profile};
  for (size_t i = 0; i < plan.size(); ++i) {
    const ReportSection& section = *plan[i];
    // The frame points at the local scorecard, which lives until the function ends, so insights
    // can be checked against the same verdicts shown in the table.
    section.render(doc,
                   SectionFrame{static_cast<int>(i + 1), section.title, section.bookmark.anchor, section.bookmark.id,
                                true, false, &scorecard},
                   pass);
  }

  doc.core_properties().title = profile.intake.molecule + " \u2014 Regulatory Pre-Screen";
  doc.save(output_path);
}

}  // namespace torvane
