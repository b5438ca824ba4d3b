#include <optional>
#include <string>
#include <vector>

#include "documents/renderers.h"
#include "documents/report_sections.h"

namespace torvane {

namespace {

struct PlannedSection {
  std::string title;
  std::string contents_title;  // the trials entry uses "--" where its heading has an em dash
  std::string anchor;
  long long id;
};

}  // namespace

void generate_report(Context& ctx, const Json& profile, const std::string& output_path) {
  const std::string species = [&] {
    std::string s = string_member(object_member(profile, "intake"), "species");
    return s.empty() ? std::string("human") : s;
  }();
  const bool animal = species == "animal";
  const Json flags = list_member(profile, "special_modality_flags");
  const Json news = object_member(profile, "news");

  Document doc = start_report_document(ctx, "Torvane Report");
  render_intake_and_disclaimer(doc, profile, ctx.clock.local_now());

  std::vector<PlannedSection> plan;
  auto add = [&](const std::string& title, const std::string& anchor, long long id) {
    plan.push_back({title, title, anchor, id});
  };
  if (animal) {
    add("FDA-CVM Animal & Veterinary Adverse Events (openFDA)", "sec_animal_vet", 90000);
  } else {
    add("FDA Approvals, Safety Signals & Labeling (openFDA)", "sec_openfda", 90001);
    add("FDA Orphan Drug Designation & Approvals", "sec_orphan", 90002);
    add("CMS Drug Reimbursement Benchmark (NADAC -- Comparable Products)", "sec_cms", 90003);
  }
  if (!flags.empty()) add("Special-Modality Regulatory Flags", "sec_special", 90004);
  add("Stage-Appropriate Oversight Guidance (IACUC / IRB / OHRP)", "sec_oversight", 90005);
  plan.push_back({"Related Clinical Trials (cross-reference \u2014 ClinicalTrials.gov)",
                  "Related Clinical Trials (cross-reference -- ClinicalTrials.gov)", "sec_trials", 90006});
  add("Deferred / Fast-Follow Sources", "sec_deferred", 90007);
  add("Important Disclaimers & Limitations", "sec_disclaimers", 90008);
  add("Recent News (Google News)", "sec_news", 90009);

  std::vector<ContentsEntry> contents;
  for (size_t i = 0; i < plan.size(); ++i)
    contents.push_back({plan[i].anchor, "Section " + std::to_string(i + 1) + ": " + plan[i].contents_title});
  add_table_of_contents(doc, contents, "Table of Contents", std::string(TOC_ANCHOR));

  render_executive_summary_section(doc, profile);

  std::vector<SummaryRow> rows = build_summary_rows(profile);
  if (!rows.empty()) {
    Paragraph heading = add_section_heading(doc, "Summary (click a title to jump to its full entry)", 1);
    add_bookmark(heading, "summary_top", 0);
    add_back_to_summary_link(doc, TOC_ANCHOR, BACK_TO_TOC_LABEL);
    add_summary_list(doc, rows);
  }

  int entry_number = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    const PlannedSection& section = plan[i];
    SectionFrame frame{static_cast<int>(i + 1), section.title, section.anchor, section.id, true};
    if (section.anchor == "sec_animal_vet") {
      render_animal_veterinary_section(doc, object_member(profile, "animal_veterinary"), frame,
                                       section_insight(profile, "animal_vet"));
    } else if (section.anchor == "sec_openfda") {
      render_openfda_section(doc, object_member(profile, "openfda"), frame, section_insight(profile, "openfda"),
                             entry_number);
    } else if (section.anchor == "sec_orphan") {
      render_orphan_drug_section(doc, object_member(profile, "orphan_drug"), frame, section_insight(profile, "orphan"));
    } else if (section.anchor == "sec_cms") {
      const Json openfda = object_member(profile, "openfda");
      render_cms_reimbursement_section(doc, object_member(profile, "cms_reimbursement"), frame,
                                       section_insight(profile, "cms"), list_member(openfda, "approvals"));
    } else if (section.anchor == "sec_special") {
      render_special_modality_section(doc, flags, frame);
    } else if (section.anchor == "sec_oversight") {
      render_oversight_section(doc, list_member(profile, "oversight_guidance"), frame);
    } else if (section.anchor == "sec_trials") {
      render_related_trials_section(doc, list_member(profile, "related_trials"), frame,
                                    section_insight(profile, "trials"), entry_number, species,
                                    trials_lookup_scope(profile));
    } else if (section.anchor == "sec_deferred") {
      render_deferred_sources_note(doc, frame, species);
    } else if (section.anchor == "sec_disclaimers") {
      render_disclaimers_section(doc, frame);
    } else if (section.anchor == "sec_news") {
      render_news_section(doc, news, frame);
    }
  }

  const Json intake = object_member(profile, "intake");
  doc.core_properties().title = "Torvane Report: " + string_member(intake, "molecule");
  doc.save(output_path);
}

}  // namespace torvane
