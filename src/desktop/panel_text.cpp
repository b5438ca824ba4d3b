#include "desktop/panel_text.h"

#include "core/text.h"
#include "platform/unicode.h"

namespace mirevo {

using namespace torvane;

namespace {

// A summary may come from a misbehaving agent; the card stays readable whatever it holds.
constexpr std::size_t MAX_OVERSIGHT_LINES = 20;

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029; }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::optional<std::string> chart_label(const std::string& counts_key) {
  static const std::vector<std::pair<std::string, std::string>> labels = {
      {"approvals_found", "Approvals"},
      {"faers_total_reports", "FAERS reports"},
      {"orphan_designations_found", "Orphan designations"},
      {"special_modality_flags_raised", "Modality flags"},
      {"related_trials_found", "Related trials"},
      {"fda_cvm_adverse_events", "FDA-CVM AEs"},
  };
  for (const auto& [key, label] : labels) {
    if (key == counts_key) return label;
  }
  return std::nullopt;
}

std::string one_line_text(const std::string& text, std::size_t max_length) {
  std::u32string kept;
  for (char32_t cp : decode_utf8(text)) kept += is_unicode_space(cp) || is_control(cp) ? U' ' : cp;
  return truncate(encode_utf8(kept), max_length);
}

std::string synthesis_snippet(const std::string& text) {
  std::u32string kept;
  for (char32_t cp : decode_utf8(text)) kept += is_control(cp) ? U' ' : cp;
  return truncate(encode_utf8(kept), SYNTHESIS_SNIPPET_LENGTH);
}

Synopsis build_synopsis(const Json& summary) {
  Synopsis synopsis;
  if (!summary.is_object()) return synopsis;
  auto text = [&](const Json& record, std::string_view key) { return one_line_text(string_member(record, key)); };

  synopsis.molecule = text(summary, "molecule");
  synopsis.identity_line =
      text(summary, "entity_type") + " \u00b7 " + text(summary, "species") + " \u00b7 " + text(summary, "stage");

  if (const Json* mismatch = member(summary, "entity_type_mismatch"); mismatch && mismatch->is_object()) {
    synopsis.entity_type_warning = "Entity type: entered as " + quoted(text(*mismatch, "selected")) + ", AI suggests " +
                                   quoted(text(*mismatch, "suggested")) + " -- " + text(*mismatch, "explanation");
  }
  if (const Json* mismatch = member(summary, "indication_mismatch"); mismatch && mismatch->is_object()) {
    synopsis.indication_warning =
        "Comparable products found may not match the indication you described -- see the intake section of the full "
        "report.";
  }

  // The record's own key order is the chart's order.
  const Json counts = object_member(summary, "counts");
  for (const auto& [key, value] : counts.items()) {
    auto label = chart_label(key);
    if (!label) continue;
    if (value.is_null()) {
      synopsis.chart_rows.emplace_back(*label, std::nullopt);
      continue;
    }
    long long number = integer_member(counts, key, 0);
    synopsis.chart_rows.emplace_back(*label, number < 0 ? 0 : number);
  }

  for (const Json& item : list_member(summary, "oversight_status")) {
    if (synopsis.oversight_lines.size() == MAX_OVERSIGHT_LINES) break;
    if (!item.is_object()) continue;
    std::string body = string_member(item, "body");
    if (auto paren = body.find(" ("); paren != std::string::npos) body.resize(paren);
    synopsis.oversight_lines.push_back(one_line_text(body) + ": " + text(item, "status"));
  }

  for (const Json& item : list_member(summary, "verdicts")) {
    if (synopsis.verdict_lines.size() == 6) break;
    if (!item.is_object()) continue;
    const std::string dimension = one_line_text(string_member(item, "dimension"), 40);
    const std::string verdict = one_line_text(string_member(item, "verdict"), 20);
    if (!dimension.empty() && !verdict.empty()) synopsis.verdict_lines.push_back(dimension + ": " + verdict);
  }

  const Json* available = member(summary, "synthesis_available");
  std::string synthesis = string_member(summary, "synthesis_text");
  if (available && available->is_boolean() && available->get<bool>() && !trim(synthesis).empty()) {
    synopsis.synthesis_snippet = synthesis_snippet(synthesis);
  }
  return synopsis;
}

bool is_web_link(const std::string& link) {
  std::string_view rest;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (link.size() > scheme.size() && equals_ignore_case(std::string_view(link).substr(0, scheme.size()), scheme)) {
      rest = std::string_view(link).substr(scheme.size());
    }
  }
  if (rest.empty() || rest.front() == '/') return false;
  for (unsigned char c : link) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string news_source_line(const Json& article) {
  std::string line;
  for (std::string_view key : {"source", "published"}) {
    std::string part = one_line_text(string_member(article, key));
    if (part.empty()) continue;
    line += (line.empty() ? "" : " \u00b7 ") + part;
  }
  return line;
}

}  // namespace mirevo
