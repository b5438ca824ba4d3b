#include "core/reporting_window.h"

#include "core/run_state.h"
#include "core/text.h"
#include "platform/calendar.h"
#include "platform/json.h"

namespace torvane {

const std::vector<std::pair<std::string, int>>& PERIOD_DAYS() {
  static const std::vector<std::pair<std::string, int>> table = {
      {"week", 7}, {"month", 30}, {"quarter", 90}, {"year", 365}};
  return table;
}

std::vector<std::string> period_keys() {
  std::vector<std::string> keys;
  for (const auto& [key, days] : PERIOD_DAYS()) keys.push_back(key);
  return keys;
}

bool is_iso_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return is_real_date(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)));
}

std::string iso_date_minus_days(const std::tm& day, int days) {
  return iso_text(date_of_days(days_since_epoch(civil_date_of(day)) - days));
}

DateWindow resolve_date_window(const std::string& state_dir, const std::string& topic, bool full,
                               const std::optional<std::string>& period, int /*years_back*/, Clock& clock,
                               Output& out) {
  // No span is named without a filter: the searches are not limited to any years.
  const std::string all_label = ALL_AVAILABLE_LABEL;
  if (full) return {std::nullopt, std::nullopt, all_label, std::nullopt};
  std::tm now = clock.local_now();
  std::string today = iso_date(now);
  if (period) {
    for (const auto& [key, days] : PERIOD_DAYS()) {
      if (key == *period) {
        std::string start = iso_date_minus_days(now, days);
        return {start, today, start + " to " + today + " (last " + key + ")", std::nullopt};
      }
    }
  }
  Json state = load_state(state_dir, topic);
  std::string last = string_member(state, "last_run_to_date");
  std::optional<std::vector<std::string>> searched;
  bool state_ok = !last.empty() && is_iso_date(last);
  if (const Json* terms = member(state, "searched_terms"); terms && state_ok) {
    searched.emplace();
    for (const auto& term : terms->is_array() ? *terms : Json::array()) {
      if (!term.is_string()) break;
      searched->push_back(term.get<std::string>());
    }
    state_ok = terms->is_array() && searched->size() == terms->size();
  }
  // A stored value that is not a real date would go into query strings unchecked: treat as no state.
  if (state_ok) {
    out.line(printable("Incremental run: showing results since your last run (" + last + ")."));
    return {last, today, last + " to " + today + " (new since last run)", searched};
  }
  out.line("First run for this topic -- doing a full search (no date-window filter).");
  return {std::nullopt, std::nullopt, all_label, std::nullopt};
}

}  // namespace torvane
