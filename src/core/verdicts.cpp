/*
 * Turns a gathered profile into a scorecard of fixed-rule verdicts, and checks free text against
 * it. build_scorecard first flattens the profile into one Facts value, then walks a static rule
 * table in which the first matching row of a dimension decides its verdict, so the order of the
 * rows is part of the logic. The figures shown beside a verdict come from the same Facts, which
 * keeps numbers and verdicts in step. find_conflicts takes a finished scorecard, normalises a
 * passage and searches it for phrases that contradict a verdict or the settled route; its result
 * feeds the summary, note and request builders. Apart from function-local constant tables, nothing
 * is shared between calls.
 */
#include "core/verdicts.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "core/settings.h"
#include "core/text.h"

namespace torvane {

namespace {

// "41,237": the figures are read beside the rules, so large counts are grouped.
std::string grouped(long long value) {
  // The sign is taken off before grouping and put back at the end, so a minus never counts as a
  // digit. Within this unnamed namespace the name hides the function of the same name in
  // core/text.h.
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three. For 41237, i = 2
    // leaves 5 - 2 = 3 digits, giving "41,237"; the i > 0 test stops 123 from becoming ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string counted(long long value, const std::string& singular, const std::string& plural) {
  return grouped(value) + " " + (value == 1 ? singular : plural);
}

// A missing list counts as no failure, the same as a list without the endpoint. The match is
// exact, so the endpoint must be spelled as the lookup recorded it.
bool lists(const std::optional<std::vector<std::string>>& failed, const std::string& endpoint) {
  return failed && std::find(failed->begin(), failed->end(), endpoint) != failed->end();
}

// openFDA's seriousness term: 1 (FAERS) or true (the animal events) mean serious.
bool is_serious(const Json& flag) {
  // The type is tested before each read because the flag can arrive as a number, a boolean or a
  // string. A flag of another type, or another value such as 2 or "2", counts as not serious.
  if (flag.is_number_integer()) return flag.get<long long>() == 1;
  if (flag.is_boolean()) return flag.get<bool>();
  if (flag.is_string()) {
    const std::string text = flag.get<std::string>();
    return text == "1" || text == "true" || text == "True";
  }
  return false;
}

// Everything a rule reads, gathered once from the profile.
struct Facts {
  bool animal = false;
  // Regulatory pathway.
  ExpectedRoute route;
  std::string route_used;  // the expected route, or the comparables' one route when that is unknown
  bool drugsfda_failed = false;
  long long nda_approvals = 0, bla_approvals = 0, precedent = 0;
  // Decides only between Challenging and Watch for the pathway: a matched precedent is tested
  // earlier in the rules and outweighs the flags.
  long long modality_flags = 0;
  // Safety signal.
  bool events_failed = false;
  long long reports = 0, serious = 0;
  // Tells a breakdown that adds up to zero serious reports from having no breakdown; in the second
  // case `serious` holds the total instead.
  bool serious_known = false;
  long long labels = 0, boxed_labels = 0, recalls = 0, class_one_recalls = 0;
  // Competition.
  std::string competition_unassessed;  // why, when it was not assessed
  // Filled whenever a landscape record exists, even one marked as not assessed, so read these only
  // after checking that competition_unassessed is empty.
  long long comparable_approvals = 0, sponsors = 0, considered = 0;
  // Reimbursement.
  bool pricing_not_applicable = false, pricing_failed = false;
  long long price_rows = 0;
  std::string benefit_category;
  // Development activity.
  LookupStatus trials;
  long long trial_count = 0;
  // Exclusivity runway: the comparators' listings were read (the asset's own patents never are).
  bool listings_read = false;
};

// The human and animal branches fill different fields, and whatever a branch skips keeps its zero
// or empty default. Those defaults look like real findings (no approvals, no price rows), so the
// rules must test `animal` before reading human-only fields.
Facts gather(const Profile& profile) {
  Facts f;
  f.animal = profile.is_animal();
  f.listings_read = profile.patents_exclusivity && profile.patents_exclusivity->lookup.answered();
  f.route = expected_route(profile.intake);
  f.modality_flags = static_cast<long long>(profile.special_modality_flags.size());
  if (!f.animal) {
    // A profile without this record is read as a default-constructed one, which lets the code
    // below go on without testing for presence at each step.
    const OpenFdaRecord openfda = profile.openfda.value_or(OpenFdaRecord{});
    f.drugsfda_failed = lists(openfda.failed_queries, "drug/drugsfda");
    for (const Approval& approval : openfda.approvals) {
      // When the prefix is not given, the first three characters of the application number stand
      // in: "NDA123456" gives "NDA", while "ANDA123456" gives "AND" and counts for neither route.
      // With no number either, the prefix is empty and also counts for neither.
      const std::string prefix =
          approval.application_type_prefix.value_or(approval.application_number.value_or("").substr(0, 3));
      if (prefix == "NDA") ++f.nda_approvals;
      if (prefix == "BLA") ++f.bla_approvals;
    }
    f.route_used = f.route.route;
    // The comparables lend their route only when they all point one way. With 3 NDA and 0 BLA
    // approvals the route becomes NDA; with 2 and 1, or with none at all, it stays empty.
    if (f.route_used.empty() && (f.nda_approvals > 0) != (f.bla_approvals > 0))
      f.route_used = f.nda_approvals > 0 ? "NDA" : "BLA";
    // Counts only approvals by the route in use. If a BLA is expected and the matches are 4 NDA
    // and 0 BLA, the precedent is 0; with no route it is 0 as well.
    f.precedent = f.route_used == "NDA" ? f.nda_approvals : f.route_used == "BLA" ? f.bla_approvals : 0;

    f.events_failed = lists(openfda.failed_queries, "drug/event");
    f.reports = openfda.adverse_events.total_reports;
    for (const SeriousCount& bucket : openfda.adverse_events.serious_breakdown) {
      // Set by the presence of a bucket, not by its flag: a breakdown holding only non-serious
      // buckets gives a known count of zero, and the fallback to the total below must not replace
      // it.
      f.serious_known = true;
      if (is_serious(bucket.serious_flag)) f.serious += bucket.count;
    }
    f.labels = static_cast<long long>(openfda.labels.size());
    for (const Label& label : openfda.labels)
      if (label.has_boxed_warning) ++f.boxed_labels;
    f.recalls = static_cast<long long>(openfda.recalls.size());
    for (const Recall& recall : openfda.recalls) {
      const std::string cls = service_text(recall.classification);
      // Compared as a whole string, so "Class II" and "Class III" are not taken for Class I, which
      // a prefix test would do.
      if (cls == "Class I" || cls == "I") ++f.class_one_recalls;
    }

    // The first reason that applies is kept. The failed Drugs@FDA lookup comes ahead of the
    // landscape's own state, because counts built without approvals would read as an empty field.
    const auto& landscape = profile.cms_reimbursement.competitive_landscape;
    if (f.drugsfda_failed)
      f.competition_unassessed = "the Drugs@FDA lookup failed in this run, so comparable approvals are unknown";
    else if (!landscape)
      f.competition_unassessed = "this run's data holds no competitive-landscape record";
    else if (!landscape->signal || *landscape->signal == "Not assessed")
      f.competition_unassessed = landscape->note.empty() ? "no comparable-product set was assessed" : landscape->note;
    if (landscape) {
      f.comparable_approvals = landscape->comparable_products_with_approvals_found;
      f.sponsors = landscape->distinct_sponsors_found;
      f.considered = landscape->comparable_products_considered;
    }

    const ReimbursementRecord& cms = profile.cms_reimbursement;
    f.pricing_not_applicable = !cms.live_lookup_available;
    f.price_rows = static_cast<long long>(cms.pricing.size());
    // A failed query matters only when no row came back. With 2 rows and one failed query the rows
    // still count and the verdict can be Favourable; with 0 rows and one failed query nothing can
    // be concluded.
    f.pricing_failed = f.price_rows == 0 && cms.failed_queries && !cms.failed_queries->empty();
    if (cms.benefit_category) f.benefit_category = cms.benefit_category->category;
  } else {
    const AnimalRecord animal = profile.animal_veterinary.value_or(AnimalRecord{});
    f.events_failed = lists(animal.failed_queries, "animalandveterinary/event");
    f.reports = animal.adverse_events.total_reports;
    for (const SeriousCount& bucket : animal.adverse_events.serious_breakdown) {
      f.serious_known = true;
      if (is_serious(bucket.serious_flag)) f.serious += bucket.count;
    }
  }
  // Without a seriousness breakdown every report is counted as possibly serious.
  if (!f.serious_known) f.serious = f.reports;
  // Read outside both branches, because registry trials are judged the same way for human and
  // animal assets.
  f.trials = trials_lookup_status(profile);
  f.trial_count = static_cast<long long>(profile.related_trials.trials.size());
  return f;
}

// ---- the rules ---------------------------------------------------------------------------------
//
// Per dimension, the first row whose test holds gives the verdict; its text is the rule shown. A
// Not assessed row's text is built from the facts (the reason); the others are fixed.

struct Rule {
  Dimension dimension;
  Verdict verdict;
  // Takes only Facts, so a new test needs its input added there and filled by gather. It may
  // assume that the dimension's earlier rows did not hold.
  std::function<bool(const Facts&)> applies;
  std::function<std::string(const Facts&)> text;
};

// Lets a constant text fit the same field as a text built from facts. The string is moved into the
// closure, so it does not depend on the caller's argument staying alive.
std::function<std::string(const Facts&)> fixed(std::string text) {
  return [text = std::move(text)](const Facts&) { return text; };
}

// Within a dimension the Not assessed rows come first, since a failed lookup leaves zeros that
// later rows would read as findings. Each dimension ends with a row whose test is always true, so
// build_scorecard finds a verdict for each one; a row added after that one would not be reached.
const std::vector<Rule>& rules() {
  using D = Dimension;
  using V = Verdict;
  // The thresholds are turned into text from the same constants the tests compare with, so
  // changing a constant changes both the verdict and the rule shown. The table is static, so only
  // the values from the first call are built into it.
  const std::string precedent = std::to_string(PATHWAY_PRECEDENT_APPROVALS);
  const std::string serious_hi = grouped(SAFETY_SERIOUS_REPORTS_CHALLENGING);
  const std::string serious_lo = grouped(SAFETY_SERIOUS_REPORTS_WATCH);
  const std::string crowded = std::to_string(COMPETITION_APPROVALS_CHALLENGING);
  const std::string trials = std::to_string(DEVELOPMENT_TRIALS_FAVOURABLE);
  static const std::vector<Rule> table = {
      // Regulatory pathway
      {D::regulatory_pathway, V::not_assessed, [](const Facts& f) { return f.animal; },
       fixed("animal drug approvals are not queried live in this run (FDA-CVM pointer only)")},
      {D::regulatory_pathway, V::not_assessed, [](const Facts& f) { return f.drugsfda_failed; },
       fixed("the Drugs@FDA lookup failed in this run, so the comparables' routes are unknown")},
      {D::regulatory_pathway, V::favourable,
       [](const Facts& f) { return !f.route_used.empty() && f.precedent >= PATHWAY_PRECEDENT_APPROVALS; },
       fixed("Favourable: at least " + precedent + " matched approval went by the expected route (precedent)")},
      {D::regulatory_pathway, V::challenging, [](const Facts& f) { return f.modality_flags > 0; },
       fixed("Challenging: a special-modality flag is raised and no matched approval went by the expected route")},
      {D::regulatory_pathway, V::watch, [](const Facts&) { return true; },
       fixed("Watch: the route is not settled by the data, or no matched approval went by it")},

      // Safety signal
      {D::safety_signal, V::not_assessed, [](const Facts& f) { return f.events_failed; },
       [](const Facts& f) {
         return std::string(f.animal ? "the FDA-CVM" : "the FAERS") +
                " adverse-event lookup failed in this run, so the report count is unknown";
       }},
      {D::safety_signal, V::challenging,
       [](const Facts& f) {
         // For an animal asset the label and recall counts stay at zero, so only the serious count
         // can decide here. The comparison includes the threshold itself, in line with the word
         // "reach" in the text. This row stands before Watch, whose tests a recall or a high count
         // would also pass.
         return f.boxed_labels > 0 || f.class_one_recalls > 0 || f.serious >= SAFETY_SERIOUS_REPORTS_CHALLENGING;
       },
       fixed("Challenging: a comparable's label carries a boxed warning, a Class I recall exists, or serious reports "
             "reach " +
             serious_hi)},
      {D::safety_signal, V::watch,
       [](const Facts& f) { return f.serious >= SAFETY_SERIOUS_REPORTS_WATCH || f.recalls > 0; },
       fixed("Watch: serious reports reach " + serious_lo + ", or a recall exists")},
      {D::safety_signal, V::favourable, [](const Facts&) { return true; },
       fixed("Favourable: fewer than " + serious_lo + " serious reports, no boxed warning and no recall")},

      // Competition
      {D::competition, V::not_assessed, [](const Facts& f) { return f.animal; },
       fixed("competition is read from human Drugs@FDA approvals, which an animal asset is not searched in")},
      {D::competition, V::not_assessed, [](const Facts& f) { return !f.competition_unassessed.empty(); },
       [](const Facts& f) { return f.competition_unassessed; }},
      {D::competition, V::challenging,
       [](const Facts& f) { return f.comparable_approvals >= COMPETITION_APPROVALS_CHALLENGING; },
       fixed("Challenging: " + crowded + " or more comparable approval records (a crowded class)")},
      {D::competition, V::watch, [](const Facts& f) { return f.comparable_approvals > 0; },
       fixed("Watch: 1 to " + std::to_string(COMPETITION_APPROVALS_CHALLENGING - 1) +
             " comparable approval records (some competition)")},
      {D::competition, V::favourable, [](const Facts&) { return true; },
       fixed("Favourable: no comparable approval records found (low apparent crowding)")},

      // Exclusivity runway
      {D::exclusivity_runway, V::not_assessed, [](const Facts& f) { return f.animal; },
       fixed("FDA publishes animal drugs' patents and exclusivities only as monthly report pages, not read here")},
      {D::exclusivity_runway, V::not_assessed, [](const Facts& f) { return f.listings_read; },
       fixed("the comparators' listed patents and exclusivities are in the Asset Valuation & FTO report, but the "
             "asset's own patents are not covered, so its runway cannot be judged")},
      {D::exclusivity_runway, V::not_assessed, [](const Facts&) { return true; },
       fixed("patent and exclusivity listings (Orange Book, Purple Book) are not part of this run's data")},

      // Reimbursement
      {D::reimbursement, V::not_assessed, [](const Facts& f) { return f.animal || f.pricing_not_applicable; },
       fixed("Medicaid NADAC pricing applies to human drugs only")},
      {D::reimbursement, V::not_assessed, [](const Facts& f) { return f.pricing_failed; },
       fixed("the Medicaid NADAC lookup failed in this run, so whether comparables are priced is unknown")},
      {D::reimbursement, V::favourable, [](const Facts& f) { return f.price_rows > 0; },
       fixed("Favourable: comparables carry a Medicaid acquisition-cost (NADAC) benchmark")},
      {D::reimbursement, V::watch, [](const Facts&) { return true; },
       fixed("Watch: no NADAC price row found for the comparables (no price benchmark)")},

      // Development activity
      {D::development_activity, V::not_assessed, [](const Facts& f) { return !f.trials.answered(); },
       [](const Facts& f) { return f.trials.reason; }},
      {D::development_activity, V::favourable,
       [](const Facts& f) { return f.trial_count >= DEVELOPMENT_TRIALS_FAVOURABLE; },
       fixed("Favourable: at least " + trials +
             " related registry trial (active development, trial-design precedent)")},
      {D::development_activity, V::watch, [](const Facts&) { return true; },
       fixed("Watch: no related registry trial found (little trial-design precedent)")},
  };
  return table;
}

// Repeats the conditions of the Not assessed rows and returns nothing when one holds, so default
// zeros are not shown as findings. If such a condition changes in rules(), the matching guard here
// has to change with it.
std::vector<std::string> figures_of(Dimension dimension, const Facts& f) {
  switch (dimension) {
    case Dimension::regulatory_pathway: {
      if (f.animal) return {};
      std::string route = f.route_used.empty() ? "not settled" : f.route_used;
      // Marks a route borrowed from the matched approvals, so the reader does not take it for one
      // settled by the entity type.
      if (f.route.route.empty() && !f.route_used.empty()) route += " (the comparables' route)";
      std::string length =
          f.route.amino_acids ? counted(*f.route.amino_acids, "amino acid", "amino acids") : "amino-acid count unknown";
      std::vector<std::string> out = {
          "expected route: " + route,
          grouped(f.nda_approvals) + " NDA and " + grouped(f.bla_approvals) + " BLA matched approvals"};
      // The third figure is whatever explains the route. A peptide of 31 amino acids shows "31
      // amino acids" and an unsettled route shows the length or that it is unknown, while a route
      // settled by type alone, such as a small molecule's, shows the number of special-modality
      // flags.
      if (f.route.route.empty() || f.route.amino_acids)
        out.push_back(length);
      else
        out.push_back(counted(f.modality_flags, "special-modality flag", "special-modality flags"));
      return out;
    }
    case Dimension::safety_signal: {
      if (f.events_failed) return {};
      // With a breakdown this reads like "12 serious of 340 reports". Without one, `serious` only
      // mirrors the total, so the total is shown alone and marked, to avoid claiming that each
      // report was serious.
      std::vector<std::string> out = {
          f.serious_known ? grouped(f.serious) + " serious of " + counted(f.reports, "report", "reports")
                          : counted(f.reports, "report", "reports") + " (seriousness not given)"};
      if (!f.animal) {
        out.push_back("boxed warning on " + grouped(f.boxed_labels) + " of " + counted(f.labels, "label", "labels"));
        out.push_back(counted(f.recalls, "recall", "recalls") + " (" + grouped(f.class_one_recalls) + " Class I)");
      }
      return out;
    }
    case Dimension::competition:
      if (!f.competition_unassessed.empty() || f.animal) return {};
      return {counted(f.comparable_approvals, "comparable approval record", "comparable approval records"),
              counted(f.sponsors, "distinct sponsor", "distinct sponsors"),
              counted(f.considered, "comparable searched", "comparables searched")};
    case Dimension::exclusivity_runway: return {};
    case Dimension::reimbursement: {
      // Unlike an empty result, which shows "0 NADAC price rows", a lookup that failed or does not
      // apply shows no figure.
      if (f.animal || f.pricing_not_applicable || f.pricing_failed) return {};
      std::vector<std::string> out = {counted(f.price_rows, "NADAC price row", "NADAC price rows")};
      if (!f.benefit_category.empty()) out.push_back("benefit category: " + f.benefit_category);
      return out;
    }
    case Dimension::development_activity:
      if (!f.trials.answered()) return {};
      return {counted(f.trial_count, "related registry trial", "related registry trials")};
  }
  return {};
}

// ---- the consistency vocabulary ----------------------------------------------------------------

// Phrases that contradict a verdict, per dimension and the verdicts they contradict. Matched on
// whole words, lower case, hyphens read as spaces.
struct Contradiction {
  Dimension dimension;
  // Not assessed appears in none of the table's lists, so text about an unassessed dimension does
  // not conflict through this table.
  std::vector<Verdict> against;
  std::vector<const char*> phrases;
};

// Competition at Watch sits in two lists, since both "crowded" and "uncrowded" overstate it. The
// order of phrases matters for the message: the first one found is the one quoted. Phrases are
// normalised before the search, so hyphens and case in them make no difference.
const std::vector<Contradiction>& vocabulary() {
  using D = Dimension;
  using V = Verdict;
  static const std::vector<Contradiction> table = {
      {D::competition,
       {V::favourable, V::watch},
       {"crowded", "several approved", "many approved", "numerous approved", "many competitors", "numerous competitors",
        "highly competitive", "heavily marketed", "intense competition", "fierce competition", "crowded class",
        "crowded field"}},
      {D::competition,
       {V::watch, V::challenging},
       {"first in class", "no competitors", "no competition", "no approved comparators", "uncrowded", "open field",
        "white space", "little competition"}},
      {D::safety_signal,
       {V::watch, V::challenging},
       {"clear safety record", "clean safety record", "well tolerated", "no safety concerns", "no safety signal",
        "benign safety", "well established safety", "proven safety", "excellent safety", "safe and effective",
        "favourable safety", "favorable safety"}},
      {D::safety_signal,
       {V::favourable},
       {"boxed warning", "serious safety concerns", "significant safety signal", "major safety concern"}},
      {D::reimbursement,
       {V::watch},
       {"established pricing", "established reimbursement", "well reimbursed", "existing price benchmark"}},
      {D::reimbursement,
       {V::favourable},
       {"no pricing data", "no nadac", "no price benchmark", "no reimbursement data"}},
      {D::development_activity,
       {V::watch},
       {"active trial landscape", "many ongoing trials", "numerous trials", "busy trial",
        "extensive clinical activity"}},
      {D::development_activity,
       {V::favourable},
       {"no trials", "no clinical trials", "no related trials", "no registry activity", "no ongoing trials"}},
  };
  return table;
}

// Route phrases, matched apart from the table: they contradict the route an entity type settles.
const std::vector<const char*>& phrases_against_route(const std::string& route) {
  static const std::vector<const char*> against_nda = {
      "bla route",      "bla pathway", "via a bla",  "via bla", "biologics license application",
      "follow the bla", "nda or bla",  "bla or nda", "nda/bla", "bla/nda",
      "as a biologic"};
  static const std::vector<const char*> against_bla = {"nda route",  "nda pathway", "505(b)",
                                                       "via an nda", "505 b",       "as a drug (nda)"};
  static const std::vector<const char*> none;
  return route == "NDA" ? against_nda : route == "BLA" ? against_bla : none;
}

// Lower case, hyphens and dashes as spaces, runs of blanks as one space, curly apostrophes plain.
std::string normalised(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Kept unsigned because a plain char may be negative, which would break the comparison with
    // 0xE2 and is not allowed as an argument to std::tolower.
    unsigned char c = static_cast<unsigned char>(text[i]);
    // U+2010..U+2015 (dashes) and U+2019 (right single quote) are E2 80 90..95 / 99.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      unsigned char third = static_cast<unsigned char>(text[i + 2]);
      if (third >= 0x90 && third <= 0x95) {
        c = ' ';
        i += 2;
      } else if (third == 0x99) {
        c = '\'';
        i += 2;
      }
    }
    if (c == '-' || c == '\n' || c == '\t' || c == '\r') c = ' ';
    // Also drops blanks at the start, since `out` is still empty there. A single blank at the end
    // can remain.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Whether one of the three words before `at`, in the same sentence, negates what follows.
bool negated(const std::string& text, size_t at) {
  static const std::set<std::string> NEGATIONS = {"not",     "no",     "never", "isn't", "aren't", "wasn't",
                                                  "without", "hardly", "less",  "nor",   "lacks",  "lack"};
  size_t end = at;
  for (int words = 0; words < 3; ++words) {
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end == 0) return false;
    size_t start = end;
    while (start > 0 && text[start - 1] != ' ') --start;
    std::string word = text.substr(start, end - start);
    // Closing punctuation on an earlier word ends the search, so in "there is no doubt. crowded"
    // the "no" does not carry over. This must run before the trimming below, which would remove
    // the mark.
    if (word.back() == '.' || word.back() == ';' || word.back() == ':' || word.back() == '!' || word.back() == '?')
      return false;
    while (!word.empty() && !word_char(word.back()) && word.back() != '\'') word.pop_back();
    // Commas and brackets after the word are already gone, so "not," still matches. The apostrophe
    // is kept when trimming and curly ones were made plain earlier, which is what lets "isn't"
    // match.
    if (NEGATIONS.count(word)) return true;
    end = start;
  }
  return false;
}

// The position of `phrase` as whole words in `text`, not negated; npos when none.
size_t find_phrase(const std::string& text, const std::string& phrase) {
  // The phrase must not be empty, as its first and last characters are read, and both strings must
  // be normalised alike.
  size_t from = 0;
  while (true) {
    size_t at = text.find(phrase, from);
    if (at == std::string::npos) return at;
    // A boundary is asked for only where the phrase itself begins or ends in a letter or digit.
    // "crowded" is therefore not found inside "uncrowded", while "505(b)" ends in a bracket and
    // matches whatever follows it.
    const bool starts = at == 0 || !word_char(text[at - 1]) || !word_char(phrase.front());
    const size_t after = at + phrase.size();
    const bool ends = after >= text.size() || !word_char(text[after]) || !word_char(phrase.back());
    if (starts && ends && !negated(text, at)) return at;
    // A negated or partial hit does not end the search: in "not crowded today, but a crowded field
    // later" the first hit is passed over and the second is returned.
    from = at + 1;
  }
}

bool is_amino_letter(char c) { return std::string_view("ACDEFGHIKLMNPQRSTVWY").find(c) != std::string_view::npos; }

// A one-letter amino-acid sequence typed as the molecule (spaces and hyphens allowed).
std::optional<int> sequence_length(const std::string& molecule) {
  int letters = 0;
  for (char c : molecule) {
    // Only capitals from the twenty-letter set count, and the first other character rejects the
    // whole text. "HAEGTF" gives 6, while "GLP-1" fails at the digit and a name in lower case
    // fails at its first small letter.
    if (c == ' ' || c == '-') continue;
    if (!is_amino_letter(c)) return std::nullopt;
    ++letters;
  }
  // Short capitals are names (GLP, AMG), not sequences.
  return letters >= 6 ? std::optional<int>(letters) : std::nullopt;
}

// "39-amino-acid", "31 amino acids", "29 residues", "36 aa" in free text.
std::optional<int> stated_length(const std::string& text) {
  // Normalising turns "39-amino-acid" into "39 amino acid", so one spelling of each unit is
  // enough. The cut bounds the work on long text.
  const std::string lower = normalised(text.substr(0, 100000));
  for (size_t i = 0; i < lower.size(); ++i) {
    // A number must not continue a word, so the digits in "b12" are passed over.
    if (!std::isdigit(static_cast<unsigned char>(lower[i])) || (i > 0 && word_char(lower[i - 1]))) continue;
    size_t j = i;
    while (j < lower.size() && std::isdigit(static_cast<unsigned char>(lower[j]))) ++j;
    // Runs of five or more digits are skipped whole, which also keeps std::stoi within the range
    // of int.
    if (j - i > 4) {
      i = j;
      continue;
    }
    const int count = std::stoi(lower.substr(i, j - i));
    size_t k = j;
    while (k < lower.size() && lower[k] == ' ') ++k;
    for (const char* unit : {"amino acid", "residue", "aa", "mer"}) {
      const std::string u = unit;
      // Comparing at k is valid even at the end of the text, where the remainder is empty and
      // matches no unit. A plural "s" is allowed next, but a further letter or digit rejects the
      // match, so "mer" is not found in "merit".
      if (lower.compare(k, u.size(), u) != 0) continue;
      size_t end = k + u.size();
      if (end < lower.size() && lower[end] == 's') ++end;
      if (end < lower.size() && word_char(lower[end])) continue;
      // "3 amino acid substitutions" speaks of a change, not of the chain.
      const std::string next = lower.substr(end, 14);
      bool change = false;
      for (const char* word :
           {" substitution", " change", " modification", " difference", " mutation", " deletion", " insertion"})
        change = change || next.rfind(word, 0) == 0;
      // The first acceptable number wins, so the order of statements in the text matters. A count
      // of 1 is refused because a single amino acid is not a chain.
      if (!change && count >= 2) return count;
    }
    i = j;
  }
  return std::nullopt;
}

}  // namespace

const char* verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::favourable: return "Favourable";
    case Verdict::watch: return "Watch";
    case Verdict::challenging: return "Challenging";
    case Verdict::not_assessed: return "Not assessed";
  }
  return "Not assessed";
}

const char* dimension_name(Dimension dimension) {
  switch (dimension) {
    case Dimension::regulatory_pathway: return "Regulatory pathway";
    case Dimension::safety_signal: return "Safety signal";
    case Dimension::competition: return "Competition";
    case Dimension::exclusivity_runway: return "Exclusivity runway";
    case Dimension::reimbursement: return "Reimbursement";
    case Dimension::development_activity: return "Development activity";
  }
  return "";
}

// The reference points into this scorecard's rows and lasts only as long as they do. A scorecard
// that lacks the dimension throws, so hand-built ones must hold each dimension that is asked for;
// build_scorecard adds all of them.
const DimensionVerdict& Scorecard::at(Dimension dimension) const {
  for (const DimensionVerdict& row : rows)
    if (row.dimension == dimension) return row;
  throw std::out_of_range("scorecard without that dimension");
}

// An entity type not handled here returns an empty route and sentence. For a peptide of unknown
// length the route is empty but the sentence is filled, so test the route, not the sentence, to
// learn whether it is settled.
ExpectedRoute expected_route(const Intake& intake) {
  ExpectedRoute out;
  const std::string& type = intake.entity_type;
  if (type == "small_molecule" || type == "natural_product") {
    out.route = "NDA";
    out.sentence = "A small molecule or natural-product drug is approved as a drug, through an NDA.";
    return out;
  }
  if (type == "biologic_gene_cell_therapy") {
    out.route = "BLA";
    out.sentence = "A biologic, gene therapy or cell therapy is licensed as a biological product, through a BLA.";
    return out;
  }
  if (type != "peptide") return out;
  // Sources are tried from the most direct to the least: the sequence itself, a length stated with
  // the molecule, then one stated in the context. A later source is read only when the earlier
  // ones gave nothing.
  out.amino_acids = sequence_length(intake.molecule);
  if (!out.amino_acids) out.amino_acids = stated_length(intake.molecule);
  if (!out.amino_acids && intake.context) out.amino_acids = stated_length(*intake.context);
  const std::string limit = std::to_string(PEPTIDE_MAX_AMINO_ACIDS);
  if (!out.amino_acids) {
    out.sentence = "A peptide of " + limit +
                   " amino acids or fewer is regulated as a drug (NDA) however it is made, synthetic or "
                   "recombinant; a longer chain is a protein, licensed as a biologic (BLA). This run does not know "
                   "the asset's amino-acid count.";
  } else if (*out.amino_acids <= PEPTIDE_MAX_AMINO_ACIDS) {
    out.route = "NDA";
    out.sentence = "A peptide of " + std::to_string(*out.amino_acids) + " amino acids (" + limit +
                   " or fewer) is regulated as a drug, through an NDA, however it is made, synthetic or recombinant.";
  } else {
    out.route = "BLA";
    out.sentence = "A chain of " + std::to_string(*out.amino_acids) + " amino acids (more than " + limit +
                   ") is a protein, licensed as a biologic through a BLA.";
  }
  return out;
}

// nullopt means that seriousness is unknown, and 0 that the breakdown holds no serious report.
// This differs from the scorecard, which counts all reports as serious when there is no breakdown.
std::optional<long long> serious_reports(const AdverseEvents& events) {
  if (events.serious_breakdown.empty()) return std::nullopt;
  long long serious = 0;
  for (const auto& bucket : events.serious_breakdown)
    if (is_serious(bucket.serious_flag)) serious += bucket.count;
  return serious;
}

Scorecard build_scorecard(const Profile& profile) {
  const Facts facts = gather(profile);
  Scorecard card;
  // For an animal asset both fields stay empty, which leaves the route line out of the prompt
  // block and turns off the route check in find_conflicts.
  if (!facts.animal) {
    card.settled_route = facts.route.route;
    card.route_sentence = facts.route.sentence;
  }
  // This order is also the order of the rows, and so of the lines in the prompt block.
  for (Dimension dimension :
       {Dimension::regulatory_pathway, Dimension::safety_signal, Dimension::competition, Dimension::exclusivity_runway,
        Dimension::reimbursement, Dimension::development_activity}) {
    for (const Rule& rule : rules()) {
      if (rule.dimension != dimension || !rule.applies(facts)) continue;
      DimensionVerdict row;
      row.dimension = dimension;
      row.verdict = rule.verdict;
      row.rule = rule.text(facts);
      // An unassessed row explains itself through its rule text, so its figures stay empty and
      // later text does not quote numbers for it.
      if (rule.verdict != Verdict::not_assessed) row.figures = figures_of(dimension, facts);
      card.rows.push_back(row);
      // Stops at the first row that holds. Without it the catch-all rows would add a second
      // verdict for the same dimension.
      break;
    }
  }
  return card;
}

std::string scorecard_prompt_block(const Scorecard& scorecard) {
  std::vector<std::string> lines = {
      "COMPUTED VERDICTS (fixed rules over this run's data; facts your text must not contradict):"};
  for (const DimensionVerdict& row : scorecard.rows) {
    // A row becomes, for instance, "- Competition: Favourable (0 comparable approval records; 0
    // distinct sponsors; 4 comparables searched)". For an unassessed row the brackets hold the
    // reason instead.
    std::string line = std::string("- ") + dimension_name(row.dimension) + ": " + verdict_word(row.verdict);
    if (row.verdict == Verdict::not_assessed)
      line += " (" + row.rule + ")";
    else if (!row.figures.empty())
      line += " (" + join(row.figures, "; ") + ")";
    lines.push_back(line);
  }
  if (!scorecard.route_sentence.empty()) lines.push_back("- Route by entity type: " + scorecard.route_sentence);
  return join(lines, "\n");
}

// An empty passage or scorecard gives no conflicts. Otherwise the scorecard must hold each
// dimension the vocabulary names, because looking up a missing one throws.
std::vector<Conflict> find_conflicts(const std::string& passage, const Scorecard& scorecard) {
  std::vector<Conflict> conflicts;
  if (passage.empty() || scorecard.rows.empty()) return conflicts;
  const std::string text = normalised(passage.substr(0, 200000));
  std::set<Dimension> found;
  auto add = [&](Dimension dimension, const std::string& phrase) {
    // Each dimension is reported once, with the first phrase found, even when several table
    // entries or phrases match.
    if (!found.insert(dimension).second) return;
    const DimensionVerdict& row = scorecard.at(dimension);
    conflicts.push_back({dimension, phrase, row.verdict, join(row.figures, ", ")});
  };
  for (const Contradiction& entry : vocabulary()) {
    const Verdict verdict = scorecard.at(entry.dimension).verdict;
    if (std::find(entry.against.begin(), entry.against.end(), verdict) == entry.against.end()) continue;
    for (const char* phrase : entry.phrases)
      if (find_phrase(text, normalised(phrase)) != std::string::npos) {
        // The phrase is reported as the table spells it, not as the passage does, so case and
        // hyphens may differ from the text.
        add(entry.dimension, phrase);
        break;
      }
  }
  // The route is checked only where the entity type settles it: a comparable's route is no rule.
  for (const char* phrase : phrases_against_route(scorecard.settled_route))
    if (find_phrase(text, normalised(phrase)) != std::string::npos) {
      // The conflict is with the settled route, but the row supplies the verdict and figures. When
      // the Drugs@FDA lookup failed, that row is Not assessed and its figures are empty, though
      // the route is still known from the entity type.
      add(Dimension::regulatory_pathway, phrase);
      break;
    }
  return conflicts;
}

std::string conflict_summary(const std::vector<Conflict>& conflicts) {
  std::vector<std::string> parts;
  for (const Conflict& conflict : conflicts) {
    // Copied into a string because the name is lower-cased in place to sit mid-sentence, as in:
    // the text says "crowded", the computed competition verdict is Favourable. Figures follow in
    // brackets only when there are some.
    std::string name = dimension_name(conflict.dimension);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    parts.push_back("the text says \"" + conflict.phrase + "\", the computed " + name + " verdict is " +
                    verdict_word(conflict.verdict) + (conflict.figures.empty() ? "" : " (" + conflict.figures + ")"));
  }
  return join(parts, "; ");
}

// Reads properly only for a non-empty list; with no conflicts nothing would follow the colon. The
// same holds for conflict_request.
std::string conflict_note(const std::vector<Conflict>& conflicts) {
  return "This AI reading differs from the computed verdict above: " + conflict_summary(conflicts) + ".";
}

std::string conflict_request(const std::vector<Conflict>& conflicts) {
  // The leading blank line sets the request apart when it is appended to an earlier prompt. It
  // quotes the phrases and verdicts in conflict, so the next answer can avoid those exact points.
  return "\n\nYOUR PREVIOUS ANSWER CONTRADICTED THE COMPUTED VERDICTS: " + conflict_summary(conflicts) +
         ". Answer again in the same form, keeping to the findings, without contradicting any computed verdict.";
}

}  // namespace torvane
