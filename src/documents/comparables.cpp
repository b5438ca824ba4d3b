/*
 * Builds and renders the table that compares the products of a run, and words the counts shown
 * with such lists. build_comparables_table picks the human or the animal table; the human one
 * joins approvals with adverse event totals, recalls and prices, using CellIndex for matches by
 * name and attribute_recalls for matches by product fields. Rows for approvals come first and in
 * the order of the record, and the protection column relies on that. render_comparables_table then
 * writes the finished table without looking anything up. unpriced_products reuses the same index,
 * so its price matching agrees with the table's.
 */
#include "documents/comparables.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "core/listed_protection.h"
#include "core/text.h"
#include "core/vocab.h"
#include "documents/figures.h"
#include "documents/report_sections.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

// Blank text and "N/A" both become the empty-cell mark; other text passes unchanged, outer spaces
// included.
std::string cell(const std::string& text) { return trim(text).empty() || text == "N/A" ? EMPTY_CELL : text; }

// Lower-cased, non-blank names, each once.
std::vector<std::string> lowered(const std::vector<std::string>& names) {
  // Blank names must go, because an empty name would be found in every text by the substring
  // searches. The order of first appearance is kept.
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (trim(name).empty()) continue;
    std::string low = to_lower(name);
    if (std::find(out.begin(), out.end(), low) == out.end()) out.push_back(std::move(low));
  }
  return out;
}

// A plain substring search, so both sides must already be lower-cased. An empty list of names
// matches nothing.
bool names_any(const std::string& lowered_text, const std::vector<std::string>& lowered_names) {
  return std::any_of(lowered_names.begin(), lowered_names.end(),
                     [&](const std::string& name) { return lowered_text.find(name) != std::string::npos; });
}

// The whole text has to be a number: "12.5" is read, while "12.5 USD" gives nullopt because strtod
// stops before the end.
std::optional<double> price_of(const PricingRow& row) {
  const std::string text = service_text(row.nadac_per_unit);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return std::nullopt;
  return value;
}

// The product's brand names first; its generic names only when no brand name matches anything.
template <typename Match>
auto by_brand_else_generic(const std::vector<std::string>& brands, const std::vector<std::string>& generics,
                           Match match) {
  // `match` must return something that tests false when nothing was found, such as an optional;
  // only then are the generic names tried.
  auto found = match(brands);
  return found ? found : match(generics);
}

// Returns a reference into the approval, so the result must not outlive it.
const std::vector<std::string>& generic_names_of(const Approval& approval) {
  return approval.generic_names.empty() ? approval.substance_names : approval.generic_names;
}

std::string upper_trimmed(const std::string& text) { return to_upper(trim(text)); }

// The records the cells read, each distinct text lower-cased once: a cell's cost follows the
// distinct texts, not the repeats of a record, and a product seen before costs a look-up.
class CellIndex {
 public:
  // The index keeps pointers to rows of the profile's pricing, so the profile must outlive it and
  // that vector must not change meanwhile. Recalls and report totals are read only when the
  // openFDA record is there; prices are read either way.
  explicit CellIndex(const Profile& profile) {
    if (profile.openfda) {
      for (const TermTotal& row : profile.openfda->adverse_events.per_term_totals) {
        if (trim(row.term).empty()) continue;
        std::string low = to_lower(row.term);
        // When a term repeats in another letter case, the first row's total stands; totals are not
        // added up.
        if (std::none_of(terms_.begin(), terms_.end(), [&](const Term& t) { return t.lowered == low; }))
          terms_.push_back({std::move(low), row.term, row.total_reports});
      }
      for (const Recall& recall : profile.openfda->recalls) {
        if (recall.product) continue;  // attributed by its own product fields
        std::string low = to_lower(service_text(recall.product_description));
        auto it =
            std::find_if(described_.begin(), described_.end(), [&](const Described& d) { return d.lowered == low; });
        // Repeated descriptions raise a count instead of adding an entry, so a later search reads
        // the text once and still counts all its recalls.
        if (it == described_.end())
          described_.push_back({std::move(low), 1});
        else
          ++it->count;
      }
    }
    const auto& pricing = profile.cms_reimbursement.pricing;
    for (size_t i = 0; i < pricing.size(); ++i) {
      const auto price = price_of(pricing[i]);
      // A row without a readable price is left out, so it can never come out as the cheapest.
      if (!price) continue;
      std::string low = to_lower(service_text(pricing[i].ndc_description));
      // One entry per description, holding its cheapest row. The strict comparison below keeps the
      // earlier row when prices are equal.
      auto it = std::find_if(priced_.begin(), priced_.end(), [&](const Priced& p) { return p.lowered == low; });
      if (it == priced_.end())
        priced_.push_back({std::move(low), &pricing[i], *price, i});
      else if (*price < it->price)
        *it = {it->lowered, &pricing[i], *price, i};
    }
  }

  // `term` keeps the spelling of the searched term, because the table shows it to the reader.
  struct Reports {
    long long count;
    std::string term;
  };
  // The first searched term a name holds ("semaglutide" in "ORAL SEMAGLUTIDE").
  std::optional<Reports> faers(const std::vector<std::string>& names) const {
    // The search runs the other way round from recalls and prices: here the product name must
    // contain the term. The outer loop goes over the terms, so their order decides when several
    // match.
    const auto low = lowered(names);
    for (const Term& term : terms_)
      for (const auto& name : low)
        if (name.find(term.lowered) != std::string::npos) return Reports{term.total, term.term};
    return std::nullopt;
  }

  // A description adds its count once, however many of the names it holds. Zero is returned as
  // nullopt so that by_brand_else_generic goes on to the generic names.
  std::optional<long long> recalls_described(const std::vector<std::string>& names) const {
    const auto low = lowered(names);
    long long count = 0;
    for (const Described& d : described_)
      if (names_any(d.lowered, low)) count += d.count;
    return count > 0 ? std::optional<long long>(count) : std::nullopt;
  }

  // The cheapest priced row naming the product; the first such row on a tie.
  std::optional<const PricingRow*> cheapest(const std::vector<std::string>& names) const {
    const auto low = lowered(names);
    const Priced* best = nullptr;
    for (const Priced& p : priced_) {
      if (!names_any(p.lowered, low)) continue;
      // The position must be compared because an entry keeps its place when a cheaper row replaces
      // its first one. With rows A 5, B 3, A 3, the entry for A comes first but holds the third
      // row, so B's second row wins the tie.
      if (!best || p.price < best->price || (p.price == best->price && p.position < best->position)) best = &p;
    }
    if (!best) return std::nullopt;
    return best->row;
  }

  std::optional<std::string> lowest_price(const std::vector<std::string>& brands,
                                          const std::vector<std::string>& generics) const {
    const auto row = by_brand_else_generic(brands, generics, [&](const auto& names) { return cheapest(names); });
    if (!row) return std::nullopt;
    // The first star opens the optional, the second follows the pointer, which cheapest takes from
    // a stored row and so is not null.
    const PricingRow& best = **row;
    return price_per_unit(service_text(best.nadac_per_unit), service_text(best.pricing_unit)) + " (" +
           readable_date(service_text(best.effective_date)) + ")";
  }

 private:
  struct Term {
    std::string lowered, term;
    long long total;
  };
  struct Described {
    std::string lowered;
    long long count;
  };
  struct Priced {
    std::string lowered;
    const PricingRow* row;
    double price;
    size_t position;
  };
  std::vector<Term> terms_;
  std::vector<Described> described_;
  std::vector<Priced> priced_;
};

std::string count_cell(const std::optional<long long>& count) { return count ? std::to_string(*count) : EMPTY_CELL; }

ComparablesTable human_table(const Profile& profile) {
  ComparablesTable table;
  table.headers = {"Brand name",       "Generic name",  "Sponsor", "First approved",
                   "Marketing status", "FAERS reports", "Recalls", "Lowest NADAC per unit (date)"};
  // The widths add up to 6.5, as those of the animal table do.
  table.widths = {0.85, 1.0, 0.7, 0.75, 0.8, 0.6, 0.55, 1.25};
  table.note =
      "Each product's FAERS reports are those of the searched term its brand name holds; where only its generic "
      "name holds one, the count is the molecule's, shared by every product of that generic, and says so. Its "
      "recalls are the recall entries below whose own product fields (application number, NDC or brand name) name "
      "it; its price the lowest NADAC row below naming it (brand name, else generic name). \u2014: none found in "
      "this run.";
  // Without an openFDA record the table has headers and a note but no rows, and rendering then
  // writes nothing.
  if (!profile.openfda) return table;
  const OpenFdaRecord& openfda = *profile.openfda;
  const CellIndex index(profile);
  const std::vector<RecallTarget> targets = attribute_recalls(openfda);
  // Runs parallel to the approvals: a target's application index selects the counter, and the row
  // loop reads it back by the same index.
  std::vector<long long> attributed(openfda.approvals.size(), 0);
  bool described = false;
  for (const RecallTarget& target : targets) {
    if (target.kind == RecallTarget::Kind::application) ++attributed[target.application];
    // One recall without product fields is enough to switch the note to the wording about
    // descriptions.
    if (target.kind == RecallTarget::Kind::by_description) described = true;
  }
  if (described)
    table.note =
        "Each product's FAERS reports are those of the searched term its brand name holds; where only its generic "
        "name holds one, the count is the molecule's, shared by every product of that generic, and says so. Its "
        "recalls are the recall entries below whose product description names it (this run did not record the "
        "recalls' own product fields), and its price the lowest NADAC row below naming it, matched the same way. "
        "\u2014: none found in this run.";

  // A product seen before (the same names) reads the same cells.
  std::map<std::string, std::array<std::string, 3>> seen;
  for (size_t i = 0; i < openfda.approvals.size(); ++i) {
    const Approval& approval = openfda.approvals[i];
    const auto& brands = approval.brand_names;
    const auto& generics = generic_names_of(approval);
    // Separate marks divide names and lists, so brands "a", "b" with no generics do not share a
    // key with brand "a" and generic "b".
    const std::string key = join(brands, "\x1f") + "\x1e" + join(generics, "\x1f");
    auto cached = seen.find(key);
    if (cached == seen.end()) {
      std::string reports = EMPTY_CELL;
      // A count found through the generic name belongs to the whole molecule, so the searched term
      // is added, as in "40 (all semaglutide)".
      if (const auto by_brand = index.faers(brands))
        reports = grouped(by_brand->count);
      else if (const auto by_generic = index.faers(generics))
        reports = grouped(by_generic->count) + " (all " + by_generic->term + ")";
      // No match is cached as an empty string rather than the empty-cell mark, because the text is
      // turned back into a number further down.
      const auto recalled =
          by_brand_else_generic(brands, generics, [&](const auto& names) { return index.recalls_described(names); });
      const auto price = index.lowest_price(brands, generics);
      cached = seen.emplace(key, std::array<std::string, 3>{reports, recalled ? std::to_string(*recalled) : "",
                                                            price ? *price : EMPTY_CELL})
                   .first;
    }
    const auto& [reports, recalled, price] = cached->second;
    // The attributed count belongs to one application, so it stays outside the cache shared by
    // products of the same names. The two sources do not overlap, since the index skips recalls
    // that have product fields: 2 attributed and 3 described make 5.
    long long recalls = attributed[i];
    if (!recalled.empty()) recalls += std::stoll(recalled);
    table.rows.push_back(
        {cell(join(brands)), cell(join(generics)), cell(approval.sponsor_name.value_or("Unknown sponsor")),
         cell(readable_date(approval.original_approval_date.value_or("N/A"))), cell(join(approval.marketing_statuses)),
         reports, count_cell(recalls > 0 ? std::optional<long long>(recalls) : std::nullopt), price});
  }

  // Recalls that land on no listed application keep a row, so the column adds up to the recalls listed.
  std::vector<std::pair<std::string, long long>> unlisted;
  long long unattributed = 0;
  // Groups the unlisted products by exact name in order of first appearance. Recalls matched by
  // description fall under neither test; they are counted through the index, and one that names no
  // product here gets no row.
  for (const RecallTarget& target : targets) {
    if (target.kind == RecallTarget::Kind::none) ++unattributed;
    if (target.kind != RecallTarget::Kind::unlisted_product) continue;
    auto it = std::find_if(unlisted.begin(), unlisted.end(), [&](const auto& u) { return u.first == target.product; });
    if (it == unlisted.end())
      unlisted.emplace_back(target.product, 1);
    else
      ++it->second;
  }
  for (const auto& [product, count] : unlisted)
    table.rows.push_back({cell(product), EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, "Not among the applications listed",
                          EMPTY_CELL, std::to_string(count), EMPTY_CELL});
  // Recalls whose product fields hold no usable name share a single closing row.
  if (unattributed > 0)
    table.rows.push_back({"Not attributed to a product", EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL, EMPTY_CELL,
                          std::to_string(unattributed), EMPTY_CELL});
  return table;
}

// One row per searched term, repeats included, since nothing is merged here.
ComparablesTable animal_table(const Profile& profile) {
  ComparablesTable table;
  table.headers = {"Product searched", "FDA-CVM adverse event reports"};
  table.widths = {3.25, 3.25};
  table.note =
      "FDA-CVM is the only live animal-health source: approvals, recalls and prices are not looked up for animal "
      "drugs, so the table holds what this run found.";
  if (!profile.animal_veterinary) return table;
  for (const TermTotal& row : profile.animal_veterinary->adverse_events.per_term_totals)
    table.rows.push_back({cell(row.term), std::to_string(row.total_reports)});
  return table;
}

}  // namespace

// Returns one target per recall, in the order of the recalls. The application number is tried
// first, then the NDC, then the brand name, so a brand shared by several applications decides only
// when neither number matches.
std::vector<RecallTarget> attribute_recalls(const OpenFdaRecord& record) {
  // emplace does not overwrite, so a key that several approvals share leads to the first of them.
  std::map<std::string, size_t> by_number, by_ndc, by_brand;
  for (size_t i = 0; i < record.approvals.size(); ++i) {
    const Approval& approval = record.approvals[i];
    if (approval.application_number) by_number.emplace(upper_trimmed(*approval.application_number), i);
    for (const auto& ndc : approval.product_ndcs.value_or(std::vector<std::string>{})) by_ndc.emplace(trim(ndc), i);
    for (const auto& brand : approval.brand_names) by_brand.emplace(to_lower(trim(brand)), i);
  }
  // `normal` must shape a recall's key just as the map's keys were shaped above, or equal
  // identifiers would miss each other. The first key with a hit wins.
  auto find = [](const std::map<std::string, size_t>& map, const std::vector<std::string>& keys,
                 auto normal) -> std::optional<size_t> {
    for (const auto& key : keys)
      if (auto it = map.find(normal(key)); it != map.end()) return it->second;
    return std::nullopt;
  };
  std::vector<RecallTarget> targets;
  for (const Recall& recall : record.recalls) {
    RecallTarget target;
    // Absent product fields are a different case from present but empty ones, which end as
    // Kind::none below.
    if (!recall.product) {
      target.kind = RecallTarget::Kind::by_description;
      targets.push_back(target);
      continue;
    }
    const Recall::Product& product = *recall.product;
    std::optional<size_t> found = find(by_number, product.application_numbers, upper_trimmed);
    if (!found) found = find(by_ndc, product.product_ndcs, [](const std::string& k) { return trim(k); });
    if (!found) found = find(by_brand, product.brand_names, [](const std::string& k) { return to_lower(trim(k)); });
    if (found) {
      target.kind = RecallTarget::Kind::application;
      target.application = *found;
    } else {
      // The name shown comes from the first list that is not empty: brand names, then application
      // numbers, then NDCs.
      const std::string name = join(!product.brand_names.empty()           ? product.brand_names
                                    : !product.application_numbers.empty() ? product.application_numbers
                                                                           : product.product_ndcs);
      target.kind = trim(name).empty() ? RecallTarget::Kind::none : RecallTarget::Kind::unlisted_product;
      target.product = name;
    }
    targets.push_back(target);
  }
  return targets;
}

bool same_company(const std::string& a, const std::string& b) {
  const std::string x = company_key(a), y = company_key(b);
  // Two names without a usable key would otherwise compare equal and count as one company.
  if (x.empty() || y.empty()) return false;
  const std::string& shorter = x.size() <= y.size() ? x : y;
  const std::string& longer = x.size() <= y.size() ? y : x;
  // The added space makes the shorter key end at a word: the key "abc" matches "abc labs" but not
  // "abcor".
  return longer == shorter || longer.rfind(shorter + " ", 0) == 0;
}

// 5 shown of a total of 12 gives "5 of 12". A missing total, or one no larger than what is shown,
// leaves just "5".
std::string count_of_total(size_t shown, const std::optional<long long>& total) {
  std::string text = std::to_string(shown);
  if (total && *total > static_cast<long long>(shown)) text += " of " + grouped(*total);
  return text;
}

// With 1 listed, 3 generics and 50 of 80 read, the text is "1 innovator (NDA/BLA) application,
// plus 3 generic (ANDA) applications -- 50 of the 80 matching applications read". A record without
// totals gives the bare number, since the kinds cannot be told apart.
std::string applications_found(const OpenFdaRecord& record) {
  const size_t listed = record.approvals.size();
  if (!record.totals) return std::to_string(listed);
  const OpenFdaRecord::Totals& totals = *record.totals;
  auto applications = [](long long n) { return n == 1 ? " application" : " applications"; };
  std::string text = std::to_string(listed) + " innovator (NDA/BLA)" + applications(static_cast<long long>(listed));
  if (totals.generic_applications > 0)
    text += ", plus " + grouped(totals.generic_applications) + " generic (ANDA)" +
            applications(totals.generic_applications);
  if (totals.applications > totals.applications_read)
    text += " -- " + grouped(totals.applications_read) + " of the " + grouped(totals.applications) +
            " matching applications read";
  return text;
}

// 10 shown of a list of at least 200 gives "the top 10 of at least 200" and the noun. The size is
// left out when it is unknown or no larger than the number shown.
std::string top_terms(size_t shown, const std::optional<TermListSize>& size, const std::string& noun) {
  std::string text = "the top " + std::to_string(shown);
  if (size && size->count > static_cast<long long>(shown))
    text += std::string(" of ") + (size->at_least ? "at least " : "") + grouped(size->count);
  return text + " " + noun;
}

ComparablesTable build_comparables_table(const Profile& profile, const std::optional<CivilDate>& today) {
  ComparablesTable table = profile.is_animal() ? animal_table(profile) : human_table(profile);
  // The protection column needs a date, patent data and approvals; if one is missing, the table
  // stays as built.
  if (profile.is_animal() || !profile.patents_exclusivity || !today || !profile.openfda) return table;
  // Listed protection is read on the report's date (never a past date), from the listed-patents unit.
  // The rows after the applications' are recalls of products the run did not list: no protection.
  table.headers.push_back("Last listed protection");
  // Shrinking the columns makes room for the new one: 6.5 becomes 5.72, and with 0.8 added the
  // total is 6.52.
  for (double& width : table.widths) width *= 0.88;
  table.widths.push_back(0.8);
  // The row number serves as the approval's index, which holds only while human_table writes one
  // row per approval before the others. Every row gets a cell, so rows stay as long as the
  // headers.
  for (size_t r = 0; r < table.rows.size(); ++r)
    table.rows[r].push_back(r < profile.openfda->approvals.size()
                                ? last_listed_protection_text(
                                      profile, profile.openfda->approvals[r].application_number.value_or(""), *today)
                                      .value_or(EMPTY_CELL)
                                : EMPTY_CELL);
  return table;
}

void render_comparables_table(Document& doc, const ComparablesTable& table) {
  // An empty table leaves out the heading and the note as well.
  if (table.rows.empty()) return;
  doc.add_heading(COMPARABLES_TITLE, 3);
  ooxml::Table grid = doc.add_table(table.rows.size() + 1, table.headers.size());
  grid.set_column_widths(table.widths);
  for (size_t c = 0; c < table.headers.size(); ++c) {
    ooxml::TableCell header = grid.cell(0, c);
    header.set_shading(SUMMARY_TITLE_SHADING);
    header.first_paragraph().add_run(table.headers[c]).set_bold().set_size(9);
  }
  repeat_header_row(grid);
  // Table rows are shifted down by one for the header. The second bound keeps a row longer than
  // the headers from reaching past the grid.
  for (size_t r = 0; r < table.rows.size(); ++r)
    for (size_t c = 0; c < table.rows[r].size() && c < table.headers.size(); ++c)
      grid.cell(r + 1, c).first_paragraph().add_run(table.rows[r][c]).set_size(9);
  Paragraph note = doc.add_paragraph();
  note.set_space_before(4);
  note.add_run(table.note).set_italic().set_size(9);
}

std::vector<std::string> unpriced_products(const std::vector<Approval>& approvals,
                                           const std::vector<PricingRow>& pricing) {
  // A profile with nothing but prices is enough for the index. It is declared before the index,
  // which points into it, and so is destroyed after it.
  Profile priced;
  priced.cms_reimbursement.pricing = pricing;
  const CellIndex index(priced);
  std::vector<std::string> unpriced;
  std::set<std::string> named;
  for (const Approval& approval : approvals) {
    const auto& brands = approval.brand_names;
    const auto& generics = generic_names_of(approval);
    const std::string name = join(brands.empty() ? generics : brands);
    // Only names already reported are in `named`, so several approvals of one unpriced product
    // give a single entry. Approvals without a name are passed over.
    if (trim(name).empty() || named.count(name)) continue;
    // The same brand-then-generic lookup as the table's price cell, so a product listed here would
    // have an empty price cell for the same pricing rows.
    if (index.lowest_price(brands, generics)) continue;
    named.insert(name);
    unpriced.push_back(name);
  }
  return unpriced;
}

}  // namespace torvane
