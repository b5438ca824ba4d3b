#include "core/text.h"

#include <algorithm>

#include "platform/unicode.h"

namespace torvane {

std::string clean_text(const std::string& text) {
  std::u32string out;
  bool pending_space = false;
  for (char32_t cp : decode_utf8(text)) {
    if (is_unicode_space(cp)) {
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
  for (size_t i = 15; i < cps.size(); ++i) {
    char32_t c = cps[i];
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

std::string bool_text(bool value, BoolSpelling spelling) {
  if (spelling == BoolSpelling::Lowercase) return value ? "true" : "false";
  return value ? "True" : "False";
}

}  // namespace torvane

namespace torvane {

std::string printable(const std::string& text) {
  std::u32string out;
  std::u32string in = decode_utf8(sanitize_utf8(text));
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    bool line_break = c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
    if (line_break) {
      if (c == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') ++i;  // CR LF is one break
      out += U' ';
    } else if (c == U'\t' || !((c < 0x20) || (c >= 0x7F && c <= 0x9F))) {
      out += c;
    }
  }
  return encode_utf8(out);
}

std::string grouped(long long count) {
  const bool negative = count < 0;
  std::string digits = std::to_string(count);
  if (negative) digits.erase(0, 1);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string counted(long long count, const std::string& singular, const std::string& plural) {
  return grouped(count) + " " + (count == 1 ? singular : plural);
}

SentenceCut cut_at_sentence(const std::string& text, size_t max_length) {
  const std::string cleaned = clean_text(text);
  const std::u32string cps = decode_utf8(cleaned);
  if (cps.size() <= max_length) return {cleaned, false};
  auto ends_sentence = [&](size_t i) {
    return (cps[i] == U'.' || cps[i] == U'!' || cps[i] == U'?') && i + 1 < cps.size() && cps[i + 1] == U' ';
  };
  size_t end = std::u32string::npos;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (!ends_sentence(i)) continue;
    if (i < max_length || end == std::u32string::npos) end = i;
    if (i >= max_length) break;
  }
  if (end == std::u32string::npos) return {cleaned, false};
  return {encode_utf8(cps.substr(0, end + 1)), true};
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int digits_to_int(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace torvane
