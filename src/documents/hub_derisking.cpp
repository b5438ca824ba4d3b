/*
 * Turns a run's profile into the text of a de-risking report: a framing paragraph picked by stage,
 * the comparable products' safety record, the pathway with its oversight table, and the orphan
 * designations others hold. The section renderers open their section with render_section_start and
 * then append to the shared Document, so the order of calls is the order on the page. The helpers
 * that work out shares, recall groups, drug sameness and designation meaning only return values
 * and leave the document alone. Where a lookup lies behind a part, its answer is tested before the
 * data is tested for emptiness, so a failed lookup does not read as "nothing found". Animal assets
 * branch to their own wording early, because the human-drug records do not apply to them.
 */
#include "documents/hub_derisking.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "core/vocab.h"
#include "documents/comparables.h"
#include "documents/hub_reports.h"
#include "documents/lookup_scope.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

void bullet(Document& doc, const std::string& text) { doc.add_paragraph(text, "List Bullet"); }

std::string stage_label(const std::string& key) {
  // A key the vocabulary has no label for is shown as it is, so a stage saved under an unlisted
  // key still appears in the report.
  const std::string label = label_of(STAGES(), key);
  return label.empty() ? key : label;
}

// A table of text: a shaded header row repeated on every page, each cell's lines as paragraphs.
void text_table(Document& doc, const std::vector<std::string>& headers,
                const std::vector<std::vector<std::vector<std::string>>>& rows, const std::vector<double>& widths) {
  // The extra row is the header, which is why data row r is written to grid row r + 1 below.
  ooxml::Table grid = doc.add_table(rows.size() + 1, headers.size());
  grid.set_column_widths(widths);
  for (size_t c = 0; c < headers.size(); ++c) {
    ooxml::TableCell cell = grid.cell(0, c);
    cell.set_shading(SUMMARY_TITLE_SHADING);
    cell.first_paragraph().add_run(headers[c]).set_bold().set_size(9);
  }
  repeat_header_row(grid);
  // The nesting of `rows` is row, then cell, then line. Cells beyond the last header are dropped,
  // and a row shorter than the header leaves its remaining cells blank, so uneven input cannot
  // index outside the grid.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && c < headers.size(); ++c) {
      ooxml::TableCell cell = grid.cell(r + 1, c);
      for (size_t line = 0; line < rows[r][c].size(); ++line) {
        // A table cell already holds one paragraph, so the first line fills it; adding a paragraph
        // for that line too would leave a blank one at the top of the cell.
        Paragraph paragraph = line == 0 ? cell.first_paragraph() : cell.add_paragraph();
        Run run = paragraph.add_run(rows[r][c][line]);
        run.set_size(9);
        // Only the first line of the first column is bold: in the orphan table that is the drug's
        // name, with its sponsor below in plain type.
        if (c == 0 && line == 0) run.set_bold();
      }
    }
  // The empty paragraph keeps the table apart from what follows; Word joins two tables that have
  // nothing between them.
  doc.add_paragraph();
}

// Takes the generic name first and the trade name second, skipping a blank or an "N/A" in any
// letter case. With neither usable it returns an empty string, and callers put in their own
// wording, such as "the designated drug" in a sentence or "Orphan designation" in the table.
std::string designation_name(const Designation& designation) {
  for (const Json* value : {&designation.generic_name, &designation.trade_name}) {
    const std::string text = trim(service_text(*value));
    if (!text.empty() && to_upper(text) != "N/A") return text;
  }
  return "";
}

// Words the product of one recall according to the target attribute_recalls gave it.
// `target.application` is an index into `approvals`, so both must come from the same record. A
// by_description target leaves the switch and falls to the last line, which shows the recall's own
// description shortened to 80.
std::string recall_product(const Recall& recall, const RecallTarget& target, const std::vector<Approval>& approvals) {
  switch (target.kind) {
    case RecallTarget::Kind::application: {
      const Approval& approval = approvals[target.application];
      // Brand names win over generic names; with neither, the application number stands in, and
      // "N/A" when that is absent too.
      const std::string names = join(approval.brand_names.empty() ? approval.generic_names : approval.brand_names);
      return names.empty() ? "application " + approval.application_number.value_or("N/A") : names;
    }
    case RecallTarget::Kind::unlisted_product: return target.product;
    case RecallTarget::Kind::none: return "not attributed to a product";
    case RecallTarget::Kind::by_description: break;
  }
  return truncate(service_text(recall.product_description), 80);
}

// The top reactions with their share of the reports, and the serious share, of one adverse-event record.
void render_event_shares(Document& doc, const AdverseEvents& events, bool answered, const std::string& service,
                         const std::string& database) {
  doc.add_heading("Most reported reactions (" + database + ")", 2);
  // This test has to come first: without an answer the record can be an empty one with zero
  // reports, which the next test would word as "no reports matched".
  if (!answered) {
    doc.add_paragraph(not_known(service) + ": the " + database + " lookup got no answer in this run.");
    return;
  }
  // A total of zero or less ends here, so the shares below have a positive divisor.
  if (events.total_reports <= 0 || events.top_reactions.empty()) {
    doc.add_paragraph("No " + database + " reports matched the searched products in this run.");
    return;
  }
  // For example, with 200 reports, 120 naming nausea and 90 naming vomiting, the list shows 60%
  // and 45%, which is 105% together because some reports name both.
  italic_note(doc, "Share of the " + counted(events.total_reports, "report", "reports") +
                       " matching the searched products; a report can name several reactions, so the shares add up "
                       "to more than 100%. The list shows " +
                       top_terms(events.top_reactions.size(), events.reaction_terms, "reaction terms") + ".");
  for (const TermCount& reaction : events.top_reactions)
    bullet(doc, reaction.term + ": " + counted(reaction.count, "report", "reports") + " (" +
                    share_of(reaction.count, events.total_reports) + ")");
  // FDA-CVM files a person's exposure to an animal drug under the species "Human".
  if (events.species_breakdown && !events.species_breakdown->empty()) {
    // Species shares are taken from the same total as the reaction shares. An absent or empty
    // breakdown prints nothing at all, whereas missing seriousness counts are stated as not known
    // further down.
    labeled_paragraph(doc, "Species in the reports",
                      top_terms(events.species_breakdown->size(), events.species_terms, "species"));
    for (const TermCount& species : *events.species_breakdown)
      bullet(doc, (equals_ignore_case(trim(species.term), "human") ? std::string("Human (human-exposure reports)")
                                                                   : species.term) +
                      ": " + counted(species.count, "report", "reports") + " (" +
                      share_of(species.count, events.total_reports) + ")");
  }
  // The result may hold no value, which is different from zero serious reports; the line then says
  // the counts are not known and shows no share.
  const auto serious = serious_reports(events);
  labeled_paragraph(doc, "Serious reports",
                    serious ? grouped(*serious) + " of " + counted(events.total_reports, "report", "reports") + " (" +
                                  share_of(*serious, events.total_reports) + ")"
                            : std::string("not known: the answer gave no seriousness counts"));
}

// Works in two passes: the labels are first grouped by their warning text, then each distinct text
// is printed once under the names of the products that carry it. The three early exits keep apart
// a lookup without an answer, an answer without labels, and labels that were read but carry no
// boxed warning.
void render_boxed_warnings(Document& doc, const OpenFdaRecord& record, const LookupStatus& labels) {
  doc.add_heading("Boxed warnings on comparable products' labels", 2);
  if (!labels.answered()) {
    doc.add_paragraph(not_known("openFDA") + ": the label lookup got no answer in this run.");
    return;
  }
  // Several products of one molecule carry the same boxed warning: shown once, naming them all.
  std::vector<std::pair<std::vector<std::string>, const Label*>> warnings;
  // The groups keep pointers into `record.labels`, so the record must stay unchanged until the
  // printing loop below is done.
  for (const Label& label : record.labels) {
    if (!label.has_boxed_warning) continue;
    const std::string name = join(label.brand_names.empty() ? label.generic_names : label.brand_names);
    // Texts are compared exactly, so two warnings that differ by a single character stay separate
    // entries.
    auto same = std::find_if(warnings.begin(), warnings.end(), [&](const auto& w) {
      return w.second->boxed_warning_snippet == label.boxed_warning_snippet;
    });
    // A new text opens a group, and a known text only gains a name it does not have yet. Labels A,
    // B and B again with one text give a single group named A and B. A label without any name is
    // stored with an empty one, which the printing loop filters out.
    if (same == warnings.end())
      warnings.push_back({{name}, &label});
    else if (std::find(same->first.begin(), same->first.end(), name) == same->first.end())
      same->first.push_back(name);
  }
  // Says "n of total" only when openFDA holds more labels than were read. The singular needs one
  // label read and no larger total: one label out of 40 still takes "labels", since the noun
  // belongs to the 40.
  const std::string listed =
      (record.totals && record.totals->labels > static_cast<long long>(record.labels.size())
           ? count_of_total(record.labels.size(), record.totals->labels)
           : grouped(static_cast<long long>(record.labels.size()))) +
      (record.labels.size() == 1 && !(record.totals && record.totals->labels > 1) ? " label" : " labels");
  if (record.labels.empty()) {
    doc.add_paragraph("No label records were found for the searched products, so no boxed warning was read.");
    return;
  }
  if (warnings.empty()) {
    doc.add_paragraph("No boxed warning on the " + listed + " read.");
    return;
  }
  italic_note(doc, "Read from " + listed +
                       ". A boxed warning on a comparable product is what a reviewer will "
                       "ask this asset's safety data to answer.");
  for (const auto& [names, label] : warnings) {
    // Empty names are left out before joining, so the bold line has no stray separators; a group
    // with no name left is headed "Label".
    std::vector<std::string> shown;
    for (const auto& name : names)
      if (!name.empty()) shown.push_back(name);
    doc.add_paragraph().add_run(shown.empty() ? std::string("Label") : join(shown)).set_bold();
    // A name is passed along only when the text belongs to a single product; for a shared text no
    // one name would be right.
    render_boxed_warning(doc, *label, names.size() == 1 ? names.front() : "");
  }
}

// Lists the recalls group by group, most serious class first, with date, firm, product and the
// first sentence of the reason. The groups come from recalls_by_class and the product wording from
// attribute_recalls through recall_product.
void render_recalls_by_class(Document& doc, const OpenFdaRecord& record, const LookupStatus& enforcement) {
  doc.add_heading("Recalls by classification", 2);
  if (!enforcement.answered()) {
    doc.add_paragraph(not_known("openFDA") + ": the recall lookup got no answer in this run.");
    return;
  }
  if (record.recalls.empty()) {
    doc.add_paragraph("No recall or enforcement report matched the searched products in this run.");
    return;
  }
  std::string intro =
      "Class I: a reasonable probability of serious harm; Class II: temporary or reversible harm; "
      "Class III: unlikely to cause harm.";
  // Added only when the record holds fewer recalls than openFDA counts, so the reader knows the
  // list is partial.
  if (record.totals && record.totals->recalls > static_cast<long long>(record.recalls.size()))
    intro += " Listed: " + count_of_total(record.recalls.size(), record.totals->recalls) + " recalls openFDA holds.";
  italic_note(doc, intro);
  // Attribution runs once over the whole record, and its result is read by recall index. Groups
  // carry those same indices and not copies, so the recalls must not be reordered or filtered
  // between this call and the loop.
  const std::vector<RecallTarget> targets = attribute_recalls(record);
  for (const RecallClassGroup& group : recalls_by_class(record.recalls)) {
    doc.add_paragraph()
        .add_run(group.label + ": " + counted(static_cast<long long>(group.recalls.size()), "recall", "recalls"))
        .set_bold();
    for (size_t index : group.recalls) {
      const Recall& recall = record.recalls[index];
      // An absent firm and a blank one are treated alike, and a missing date gets its own wording
      // below, so each bullet keeps the same order of parts.
      std::string firm = trim(recall.recalling_firm.value_or(""));
      if (firm.empty()) firm = "recalling firm not named";
      const std::string date = readable_date(trim(service_text(recall.recall_initiation_date)));
      bullet(doc, (date.empty() ? std::string("date not given") : date) + " \u00b7 " + firm + " \u00b7 " +
                      recall_product(recall, targets[index], record.approvals) + ": " +
                      first_sentence(service_text(recall.reason_for_recall)));
    }
  }
}

// The oversight bodies with the stage each applies from and what it means at the user's stage.
void render_oversight_table(Document& doc, const std::vector<OversightItem>& items, const std::string& stage) {
  doc.add_heading("Oversight by stage", 2);
  if (items.empty()) {
    doc.add_paragraph("This run's record holds no oversight guidance.");
    return;
  }
  std::vector<std::vector<std::vector<std::string>>> rows;
  // The first cell has two lines, the body in bold and the stage it applies from, while the status
  // and the guidance take one line each.
  for (const OversightItem& item : items)
    rows.push_back({{item.body, "From: " + stage_label(item.applies_from)}, {item.status}, {item.guidance}});
  // The three widths add up to 6.5, the same total as in the orphan table.
  text_table(doc, {"Oversight", "At your stage (" + stage_label(stage) + ")", "What it asks"}, rows, {1.7, 1.5, 3.3});
}

}  // namespace

// Picks the paragraph by comparing the stage with four exact keys; the last paragraph serves when
// none matches. A stage key that is added or renamed therefore needs its branch here as well.
// Within a stage, animal assets swap in the veterinary counterpart of a phrase: target-animal
// studies for IRB review, or MUMS marketing rights for orphan exclusivity.
std::string stage_framing(const Intake& intake) {
  const bool animal = intake.species.is_animal();
  // The phrase is worded to fit two sentences: it follows "what to settle before" in the
  // preclinical text and is the subject of "is already in place" in the clinical one. Check both
  // when changing it.
  const std::string investigational =
      animal ? "an investigational new animal drug (INAD) file with FDA's Center for Veterinary Medicine"
             : "an IND with FDA";
  const std::string stage = intake.stage;
  if (stage == "preclinical")
    return "At the preclinical stage this report is the IND-enabling check it is named for: what to settle before " +
           investigational +
           " -- the safety signals of comparable products to design the toxicology around, the pathway, the "
           "oversight to have in place, the designations others hold and the overhead of the modality.";
  if (stage == "clinical")
    return "At the clinical stage the asset is past IND-enabling: " + investigational +
           " is already in place. What still applies: the comparable products' safety signals a reviewer will ask "
           "about, the pathway to the marketing application, the oversight of the trials now running (" +
           (animal ? std::string("target-animal studies and their IACUC protocols")
                   : std::string("IRB review and safety reporting to the IND")) +
           "), the exclusivity others hold in the indication, and the overhead of the modality as trials and "
           "manufacturing grow.";
  if (stage == "approval_manufacturing")
    return "At the approval and manufacturing stage the asset is past IND-enabling and most of its development. "
           "What still applies: the marketing application's pathway and review, the pre-approval inspection and "
           "current good manufacturing practice (cGMP), " +
           std::string(animal ? "the exclusive marketing rights a MUMS-designated drug may hold"
                              : "orphan exclusivity that can block approval for the same use") +
           ", the comparable products' safety record the label will be read against, and the overhead of the "
           "modality in manufacturing and distribution.";
  if (stage == "post_market")
    return "At the post-market stage the asset is approved and IND-enabling is long behind it. What still applies: "
           "post-marketing safety (" +
           std::string(animal ? "adverse drug experience reports to FDA's Center for Veterinary Medicine"
                              : "FAERS reports and label changes such as a boxed warning") +
           "), recalls and cGMP, exclusivity for new uses, and the overhead of the modality in distribution.";
  return "The stage of this asset was not given, so the report reads as an IND-enabling check; at a later stage, "
         "the safety profile, the pathway, the oversight of the stage, the exclusivity others hold and the overhead "
         "of the modality still apply.";
}

// Gives the percentage as text: 37 of 1,200 is 3.083…, shown as 3.1%. A total of zero or less
// returns an empty string in place of a division by zero; render_event_shares leaves before it
// could ask for such a share.
std::string share_of(long long count, long long total) {
  if (total <= 0) return "";
  return one_decimal(100.0 * static_cast<double>(count) / static_cast<double>(total)) + "%";
}

std::vector<RecallClassGroup> recalls_by_class(const std::vector<Recall>& recalls) {
  // The three classes are seeded to fix their order whatever order the recalls arrive in; other
  // labels are appended behind them as they are first met.
  std::vector<RecallClassGroup> groups = {{"Class I", {}}, {"Class II", {}}, {"Class III", {}}};
  for (size_t i = 0; i < recalls.size(); ++i) {
    // Blank, "N/A" and "Unclassified" become one label, and a bare numeral goes through
    // recall_class_label. That function has to spell its labels as the seeds above do, or the same
    // class would appear as two groups.
    std::string label = trim(service_text(recalls[i].classification));
    const std::string upper = to_upper(label);
    if (label.empty() || upper == "N/A" || upper == "UNCLASSIFIED")
      label = "Unclassified";
    else if (upper == "I" || upper == "II" || upper == "III")
      label = recall_class_label(upper);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.label == label; });
    // Growing the vector can move its elements, so the iterator is taken anew from insert before
    // it is used on the next line.
    if (group == groups.end()) group = groups.insert(groups.end(), RecallClassGroup{label, {}});
    group->recalls.push_back(i);
  }
  // Removes the seeded classes that got no recall, which would otherwise print as headings over
  // nothing.
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const auto& g) { return g.recalls.empty(); }),
               groups.end());
  return groups;
}

// Judges sameness by name alone, ignoring case: the names match when either contains the other. An
// asset "imatinib mesylate" and a designation for "imatinib" count as the same. The designation's
// trade name is not consulted, and a missing generic name or molecule gives unknown, not
// different.
SameDrug same_drug_as_asset(const Designation& designation, const Profile& profile) {
  const std::string generic = to_lower(trim(service_text(designation.generic_name)));
  const std::string asset = to_lower(trim(profile.intake.molecule));
  if (generic.empty() || generic == "n/a" || asset.empty()) return SameDrug::unknown;
  // Names are compared only when the asset is recorded as a specific product; if that flag is
  // false or absent, a mismatch could come from a class description, so the answer stays unknown.
  if (!profile.class_expansion.is_specific_product.value_or(false)) return SameDrug::unknown;
  return asset.find(generic) != std::string::npos || generic.find(asset) != std::string::npos ? SameDrug::same
                                                                                              : SameDrug::different;
}

// Returns the context's indications that occur whole inside the designated use, ignoring case.
// "Cystic fibrosis" is found in "Treatment of cystic fibrosis", but a longer indication is not
// matched by a shorter use. The results keep the context's order and spelling, trimmed.
std::vector<std::string> shared_indications(const Designation& designation, const Profile& profile) {
  const std::string use = to_lower(designation.orphan_designation);
  std::vector<std::string> shared;
  for (const std::string& indication : profile.class_expansion.context_named_indications) {
    const std::string wanted = to_lower(trim(indication));
    // The emptiness test matters because an empty string is found in any text, so a blank
    // indication would match every designation.
    if (!wanted.empty() && use.find(wanted) != std::string::npos) shared.push_back(trim(indication));
  }
  return shared;
}

// Chooses one sentence by going from the strongest fact to the weakest: a readable approval date,
// then a sign of designation, then neither, which asks the reader to confirm the status. Within
// the first two, `same` decides whether the exclusivity concerns this asset. The runway row must
// belong to this designation, since its expiry and remaining years are used without a check.
std::string orphan_designation_meaning(const Designation& designation, SameDrug same, const RunwayRow& runway_row) {
  const std::string name = designation_name(designation);
  const std::string drug = name.empty() ? "the designated drug" : name;
  const auto approved = _parse_any_date(designation.marketing_approval_date);
  if (approved) {
    const std::string until = runway_row.expiry ? iso_text(*runway_row.expiry) : "";
    const double years = runway_row.years_remaining.value_or(0.0);
    // Exactly zero years left counts as ended. With an expiry recorded, 1.5 years remaining leads
    // to the blocking sentences below, and 0 or a negative figure to the "have ended" one.
    const bool running = !until.empty() && years > 0;
    const std::string when = "Approved for this use on " + iso_text(*approved);
    if (!running)
      return when + "; its seven years have ended (estimate), so it no longer blocks the same drug for this use.";
    // All three values return from inside the switch. A value added to SameDrug needs its own case
    // here, or control would run on to the "not approved" test below for an approved drug.
    switch (same) {
      case SameDrug::same:
        return when + ", and it is the same drug as this asset: FDA may not approve this asset for this use until " +
               until + " (estimate) unless it is clinically superior.";
      case SameDrug::different:
        return when +
               ", but it is a different drug from this asset, so it does not block this asset; it is an "
               "approved competitor for this use.";
      case SameDrug::unknown:
        return when + ": until " + until +
               " (estimate) it blocks this asset for this use only if the asset is the "
               "same drug (" +
               drug + "); a different drug is not blocked.";
    }
  }
  // Either a readable designation date or a status containing "designated", in any letter case, is
  // enough to reach these sentences.
  if (_parse_any_date(designation.designated_date) ||
      to_lower(service_text(designation.designation_status)).find("designated") != std::string::npos) {
    switch (same) {
      case SameDrug::same:
        return "Designated, not approved: it blocks nothing yet; approved first, it would block this asset (the same "
               "drug) for this use for seven years unless this asset is clinically superior.";
      case SameDrug::different:
        return "Designated, not approved: it blocks nothing yet, and as a different drug it would not block this "
               "asset even once approved.";
      case SameDrug::unknown:
        return "Designated, not approved: it blocks nothing yet; approved first, it would block the same drug (" +
               drug + ") for this use, not a different one.";
    }
  }
  return "The record gives no approval date: confirm its status in FDA's database before relying on it.";
}

void render_stage_framing(Document& doc, const Profile& profile, const SectionFrame& frame) {
  render_section_start(doc, frame);
  doc.add_paragraph(stage_framing(profile.intake));
}

// An animal asset gets only the FDA-CVM event shares and returns; a human one gets boxed warnings,
// FAERS shares and recalls, in that order.
void render_safety_profile_section(Document& doc, const Profile& profile, const SectionFrame& frame) {
  render_section_start(doc, frame);
  if (profile.is_animal()) {
    // An absent record becomes an empty one, so the renderer needs no check for it; the lookup
    // status passed beside it decides whether the emptiness means no answer or no match.
    const AnimalRecord record = profile.animal_veterinary.value_or(AnimalRecord{});
    italic_note(doc,
                "An animal drug's safety record is read from FDA-CVM's adverse event reports; human labels, boxed "
                "warnings and drug recalls are not searched for an animal asset.");
    render_event_shares(doc, record.adverse_events, openfda_lookup_status(profile, "animalandveterinary").answered(),
                        "openFDA", "FDA-CVM");
    return;
  }
  const OpenFdaRecord record = profile.openfda.value_or(OpenFdaRecord{});
  italic_note(doc,
              "The comparable products' safety record, which a reviewer will read this asset's data against. Adverse "
              "event reports are spontaneous and not causally verified.");
  // Each of the three parts gets the status of its own openFDA lookup, so one that failed is
  // stated in its own part while the others still show their data.
  render_boxed_warnings(doc, record, openfda_lookup_status(profile, "label"));
  render_event_shares(doc, record.adverse_events, openfda_lookup_status(profile, "event").answered(), "openFDA",
                      "FAERS");
  render_recalls_by_class(doc, record, openfda_lookup_status(profile, "enforcement"));
}

// The human pathway is taken from the scorecard's verdict, while an animal asset gets fixed text
// and its scorecard is not read. The oversight table closes the section in both cases.
void render_pathway_and_oversight_section(Document& doc, const Profile& profile, const Scorecard& scorecard,
                                          const SectionFrame& frame) {
  render_section_start(doc, frame);
  doc.add_heading("Regulatory pathway", 2);
  if (profile.is_animal()) {
    doc.add_paragraph(
        "An animal drug is regulated by FDA's Center for Veterinary Medicine (CVM), not by the human-drug centres: "
        "development runs under an investigational new animal drug (INAD) file, and marketing needs an approved new "
        "animal drug application (NADA), a conditional approval (for minor uses and minor species, or a serious "
        "unmet need) or, for some minor species, an index listing. The human-drug rules do not apply: no IND, NDA or "
        "BLA, no human orphan designation and no Medicare price negotiation.");
  } else {
    const DimensionVerdict& pathway = scorecard.at(Dimension::regulatory_pathway);
    labeled_paragraph(doc, "Verdict", verdict_word(pathway.verdict), std::nullopt, std::string(LINK_COLOR), true);
    // Figures and the route sentence are left out when empty, so no bare label is printed; the
    // verdict and the rule are printed regardless.
    if (!pathway.figures.empty()) labeled_paragraph(doc, "Figures", join(pathway.figures, "; "));
    labeled_paragraph(doc, "Rule", pathway.rule);
    if (!scorecard.route_sentence.empty()) doc.add_paragraph(scorecard.route_sentence);
  }
  render_oversight_table(doc, profile.oversight_guidance, profile.intake.stage);
}

// Goes from the general to the particular: an animal asset gets the MUMS explanation and returns,
// a human one gets the blocking rule, then either the reason there is no table or one row per
// designation.
void render_orphan_holders_section(Document& doc, const Profile& profile, const OrphanRunway& runway,
                                   const SectionFrame& frame) {
  render_section_start(doc, frame);
  if (profile.is_animal()) {
    doc.add_paragraph(
        "Human orphan designations do not apply to an animal drug. Their counterpart is MUMS designation (a minor use "
        "in a major species, or a minor species): a designated drug that is approved or conditionally approved gets "
        "seven years of exclusive marketing rights for that use. MUMS designations are not searched in this run.");
    labeled_link(doc, "FDA's list of MUMS designations: ", MUMS_DESIGNATION_URL);
    return;
  }
  const OrphanRecord& record = profile.orphan_drug;
  // The rule is printed before the lookup is examined, so it is there even when the lookup failed
  // or found nothing.
  doc.add_paragraph(ORPHAN_BLOCKING_RULE);
  const LookupStatus lookup = orphan_lookup_status(profile);
  if (!lookup.answered()) {
    doc.add_paragraph(lookup_sentence(lookup));
    return;
  }
  // Reached only after an answered lookup, which is what allows the text to say that none was
  // found; it still sends the reader to FDA's database to confirm.
  if (record.designations.empty()) {
    doc.add_paragraph(
        "No orphan designation was found for the searched products in this run, so none is known to block this "
        "asset; confirm against FDA's own database before relying on it.");
    labeled_link(doc, "FDA's database: ", record.search_url);
    return;
  }
  italic_note(doc,
              "Designations found for the searched products, each held by its sponsor, with the rare disease it is "
              "for, compared with the indications local AI read from your context. Sameness of drug and use is "
              "FDA's judgement (for a large molecule, by its principal structural features).");
  const std::vector<RunwayRow>& rows = runway.rows;
  std::vector<std::vector<std::vector<std::string>>> table;
  for (size_t i = 0; i < record.designations.size(); ++i) {
    const Designation& designation = record.designations[i];
    const std::string name = designation_name(designation);
    std::string sponsor = trim(service_text(designation.sponsor));
    if (sponsor.empty() || to_upper(sponsor) == "N/A") sponsor = "Sponsor not given";
    std::string use = trim(designation.orphan_designation);
    if (use.empty()) use = "Use not given";
    // Runway rows are paired with designations by position, so `runway` must have been built from
    // this same record in the same order. The bound check keeps a shorter list from being read
    // past its end.
    const RunwayRow row = i < rows.size() ? rows[i] : RunwayRow{};
    std::vector<std::string> designated_for = {use};
    const auto& named = profile.class_expansion.context_named_indications;
    // Adds a second line to the cell in two cases: the indications that match, or, when the
    // context names some and none matches, the full list it names. If the context names no
    // indication, the line is left out, as there is nothing to compare with.
    if (const auto shared = shared_indications(designation, profile); !shared.empty())
      designated_for.push_back("Names an indication from your context: " + join(shared));
    else if (!named.empty())
      designated_for.push_back("Not an indication your context names (" + join(named) + ")");
    table.push_back({{name.empty() ? std::string("Orphan designation") : name, sponsor},
                     designated_for,
                     {orphan_designation_meaning(designation, same_drug_as_asset(designation, profile), row)}});
  }
  text_table(doc, {"Drug and holder", "Designated for", "What it can mean for this asset"}, table, {1.6, 1.9, 3.0});
  labeled_link(doc, "Verify against FDA's own database: ", record.search_url);
}

}  // namespace torvane
