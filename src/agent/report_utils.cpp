/*
 * Holds the text, setting and date helpers around a report run. The shortening helpers clean
 * whitespace first and count code points, so a cut never splits a UTF-8 sequence. The state
 * functions keep one JSON file per topic slug with the last end date, and resolve_date_window
 * reads it to choose between a full search, a fixed period and the time since the last run. It
 * does not store the new date itself: the caller has to do that through save_state.
 */
#include "agent/report_utils.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/unicode.h"

namespace torvane {

std::string clean_text(const std::string& text) {
  std::u32string out;
  bool pending_space = false;
  for (char32_t cp : decode_utf8(text)) {
    if (is_unicode_space(cp)) {
      // A space is only noted here and written before the next visible character, which drops
      // leading and trailing ones: "  a \n b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += U' ';
    pending_space = false;
    out += cp;
  }
  return encode_utf8(out);
}

std::string clean_text(const std::optional<std::string>& text) { return text ? clean_text(*text) : std::string(); }

std::string quote_phrase(const std::string& term) {
  if (term.empty()) return term;
  if (term.find(' ') != std::string::npos || term.find('-') != std::string::npos) return "\"" + term + "\"";
  return term;
}

namespace {

// Cut to max code points, back to the last space when there is one, then the ellipsis.
std::string cut_with_ellipsis(const std::u32string& text, size_t max_length) {
  std::u32string kept = text.substr(0, max_length);
  // The last word goes even if it fitted exactly: "alpha beta gamma" cut at 10 gives "alpha" plus
  // the ellipsis. The ellipsis comes on top of max_length.
  auto space = kept.rfind(U' ');
  if (space != std::u32string::npos) kept.resize(space);
  return encode_utf8(kept) + ELLIPSIS;
}

}  // namespace

std::string first_sentence(const std::string& text, size_t max_length) {
  std::string cleaned = clean_text(text);
  if (cleaned.empty()) return "";
  std::u32string cps = decode_utf8(cleaned);
  std::u32string sentence = cps;
  // Terminators among the first 15 code points are ignored, so "Approx. half of them improved.
  // More later." ends after "improved." and not after "Approx."
  for (size_t i = 15; i < cps.size(); ++i) {
    char32_t c = cps[i];
    // The following whitespace or end of text is required so that "2.5" does not end a sentence.
    if ((c == U'.' || c == U'!' || c == U'?') && (i + 1 == cps.size() || is_unicode_space(cps[i + 1]))) {
      sentence = cps.substr(0, i + 1);
      break;
    }
  }
  if (sentence.size() > max_length) return cut_with_ellipsis(sentence, max_length);
  return encode_utf8(sentence);
}

std::string truncate(const std::string& text, size_t max_length) {
  std::string cleaned = clean_text(text);
  std::u32string cps = decode_utf8(cleaned);
  if (cps.size() <= max_length) return cleaned;
  return cut_with_ellipsis(cps, max_length);
}

// Each run of characters other than a-z and 0-9 becomes one underscore, so "Interferon β-1a" gives
// "interferon_1a". State files are named by this, so changing it orphans the saved ones.
std::string slugify(const std::string& text) {
  std::string lowered = to_lower(text);
  std::string slug;
  bool in_run = false;
  for (char32_t cp : decode_utf8(lowered)) {
    bool keep = (cp >= U'a' && cp <= U'z') || (cp >= U'0' && cp <= U'9');
    if (keep) {
      slug += static_cast<char>(cp);
      in_run = false;
    } else if (!in_run) {
      slug += '_';
      in_run = true;
    }
  }
  size_t begin = slug.find_first_not_of('_');
  if (begin == std::string::npos) return "topic";
  size_t end = slug.find_last_not_of('_');
  slug = slug.substr(begin, end - begin + 1);
  if (slug.size() > 60) slug.resize(60);
  return slug.empty() ? "topic" : slug;
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

// Single quotes by default, double quotes when the item holds only single ones. With both kinds
// present it stays in single quotes and escapes the inner single ones.
std::string list_item_repr(const std::string& item) {
  bool has_single = item.find('\'') != std::string::npos;
  bool has_double = item.find('"') != std::string::npos;
  if (has_single && !has_double) return "\"" + item + "\"";
  std::string out = "'";
  for (char c : item) {
    if (c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string list_form(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += list_item_repr(items[i]);
  }
  return out + "]";
}

std::string get_ollama_model(const std::optional<std::string>& env_value) {
  if (!env_value) return DEFAULT_OLLAMA_MODEL;
  std::string value = trim(*env_value);
  return value.empty() ? DEFAULT_OLLAMA_MODEL : value;
}

int get_ollama_timeout(const std::optional<std::string>& env_value) {
  if (!env_value) return DEFAULT_OLLAMA_TIMEOUT;
  std::string value = trim(*env_value);
  if (value.empty()) return DEFAULT_OLLAMA_TIMEOUT;
  size_t i = 0;
  if (value[0] == '+' || value[0] == '-') i = 1;
  if (i == value.size()) return DEFAULT_OLLAMA_TIMEOUT;
  // std::stoi alone would read "90s" as 90; this test sends such text to the default. The catch
  // below handles numbers too large for int.
  for (size_t j = i; j < value.size(); ++j)
    if (value[j] < '0' || value[j] > '9') return DEFAULT_OLLAMA_TIMEOUT;
  try {
    return std::stoi(value);
  } catch (...) {
    return DEFAULT_OLLAMA_TIMEOUT;
  }
}

const std::vector<std::pair<std::string, int>>& PERIOD_DAYS() {
  static const std::vector<std::pair<std::string, int>> table = {
      {"week", 7}, {"month", 30}, {"quarter", 90}, {"year", 365}};
  return table;
}

bool is_iso_date(const std::string& text) {
  // Runs first because the indexing and the std::stoi calls below rely on ten characters with
  // digits in the fixed places.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  int year = std::stoi(text.substr(0, 4));
  int month = std::stoi(text.substr(5, 2));
  int day = std::stoi(text.substr(8, 2));
  if (month < 1 || month > 12 || day < 1) return false;
  static const int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024-02-29 and 2000-02-29 pass, 1900-02-29 does not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int limit = days_in_month[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= limit;
}

std::string iso_date_minus_days(const std::tm& day, int days) {
  std::tm t{};
  t.tm_year = day.tm_year;
  t.tm_mon = day.tm_mon;
  // May be zero or negative; mktime carries it into earlier months. 5 March 2025 less 30 days is
  // day -25 of March, which becomes 3 February.
  t.tm_mday = day.tm_mday - days;
  t.tm_hour = 12;  // noon keeps daylight-saving shifts from moving the date
  t.tm_isdst = -1;
  std::mktime(&t);
  return iso_date(t);
}

namespace {

std::string state_path(const std::string& state_dir, const std::string& topic) {
  return state_dir + "/" + slugify(topic) + ".json";
}

}  // namespace

// A missing, unparsable or non-object file gives an empty object, so the topic is treated as a
// first run.
Json load_state(const std::string& state_dir, const std::string& topic) {
  auto text = read_file(state_path(state_dir, topic));
  if (!text) return Json::object();
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object()) return Json::object();
  return *parsed;
}

std::string save_state(const std::string& state_dir, const std::string& topic, const std::string& to_date) {
  std::error_code ec;
  // Creates only the last folder level; the parent must exist.
  std::filesystem::create_directory(state_dir, ec);
  if (ec && !std::filesystem::is_directory(state_dir))
    return "cannot create the state folder " + state_dir + ": " + ec.message();
  Json state = Json::object();
  state["last_run_to_date"] = to_date;
  return write_file_atomically(state_path(state_dir, topic), dump_pretty_json(state, 2));
}

// full wins over period, and period over the saved date. Absent dates in the result mean no
// filter; years_back affects only the label.
DateWindow resolve_date_window(const std::string& state_dir, const std::string& topic, bool full,
                               const std::optional<std::string>& period, int years_back, Clock& clock, Output& out) {
  const std::string all_label = "All available (last " + std::to_string(years_back) + " fiscal/calendar years)";
  if (full) return {std::nullopt, std::nullopt, all_label};
  std::tm now = clock.local_now();
  std::string today = iso_date(now);
  if (period) {
    // With "month" on 2025-03-31 the window is 2025-03-01 to 2025-03-31. A key not in the table
    // falls through to the saved state.
    for (const auto& [key, days] : PERIOD_DAYS()) {
      if (key == *period) {
        std::string start = iso_date_minus_days(now, days);
        return {start, today, start + " to " + today + " (last " + key + ")"};
      }
    }
  }
  Json state = load_state(state_dir, topic);
  std::string last = string_member(state, "last_run_to_date");
  // A stored value that is not a real date would go into query strings unchecked: treat as no state.
  if (!last.empty() && is_iso_date(last)) {
    out.line("Incremental run: showing results since your last run (" + last + ").");
    // Starts on the last run's date, not the day after, so that day belongs to both windows.
    return {last, today, last + " to " + today + " (new since last run)"};
  }
  out.line("First run for this topic -- doing a full search (no date-window filter).");
  return {std::nullopt, std::nullopt, all_label};
}

}  // namespace torvane
