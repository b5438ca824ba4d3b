#include "platform/unicode.h"

#include <utf8proc.h>

#include <cstdlib>

namespace torvane {

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t used = utf8proc_iterate(p, left, &cp);
    if (used < 1) {
      out += "\xEF\xBF\xBD";
      used = 1;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(used));
    }
    p += used;
    left -= used;
  }
  return out;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t used = utf8proc_iterate(p, left, &cp);
    if (used < 1) {
      out += U'\uFFFD';
      used = 1;
    } else {
      out += static_cast<char32_t>(cp);
    }
    p += used;
    left -= used;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  utf8proc_uint8_t buffer[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buffer);
  if (n <= 0) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : decode_utf8(text))
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  return out;
}

std::string to_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : decode_utf8(text))
    append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
  return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) { return to_lower(a) == to_lower(b); }

bool contains_ignore_case(std::string_view haystack, std::string_view needle) {
  return to_lower(haystack).find(to_lower(needle)) != std::string::npos;
}

bool is_unicode_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:  // separators that str.isspace treats as space
    case 0x85: return true;
    default: break;
  }
  if (cp > 0x10FFFF) return false;
  auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

size_t length_cp(std::string_view text) { return decode_utf8(text).size(); }

std::string take_cp(std::string_view text, size_t n) {
  std::u32string cps = decode_utf8(text);
  if (cps.size() > n) cps.resize(n);
  return encode_utf8(cps);
}

std::string trim(std::string_view text) {
  std::u32string cps = decode_utf8(text);
  size_t begin = 0, end = cps.size();
  while (begin < end && is_unicode_space(cps[begin])) ++begin;
  while (end > begin && is_unicode_space(cps[end - 1])) --end;
  return encode_utf8(std::u32string_view(cps).substr(begin, end - begin));
}

namespace {

// Greek letters by the names chemists write them out with (lower case; a capital gets its name
// capitalised). Final sigma shares sigma's name.
const char* greek_name(char32_t cp) {
  static const char* const NAMES[] = {"alpha",   "beta", "gamma", "delta",  "epsilon", "zeta", "eta",
                                      "theta",   "iota", "kappa", "lambda", "mu",      "nu",   "xi",
                                      "omicron", "pi",   "rho",   "sigma",  "sigma",   "tau",  "upsilon",
                                      "phi",     "chi",  "psi",   "omega"};
  if (cp >= 0x03B1 && cp <= 0x03C9) return NAMES[cp - 0x03B1];
  if (cp >= 0x0391 && cp <= 0x03A9 && cp != 0x03A2) return NAMES[cp - 0x0391];
  return nullptr;
}

// Letters that decomposition leaves whole but that have a usual Latin spelling.
const char* spelt_out(char32_t cp) {
  switch (cp) {
    case 0x00DF: return "ss";
    case 0x00E6: return "ae";
    case 0x00C6: return "AE";
    case 0x0153: return "oe";
    case 0x0152: return "OE";
    case 0x00F8: return "o";
    case 0x00D8: return "O";
    case 0x0142: return "l";
    case 0x0141: return "L";
    case 0x0111: return "d";
    case 0x0110: return "D";
    case 0x00FE: return "th";
    case 0x00DE: return "Th";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212: return "-";
    case 0x2018:
    case 0x2019:
    case 0x02BC: return "'";
    default: return nullptr;
  }
}

// Compatibility decomposition with the combining marks stripped ("é" -> "e", "ﬁ" -> "fi",
// "µ" -> "μ"); the text unchanged when utf8proc refuses it.
std::string decompose_without_marks(std::string_view text) {
  const std::string clean = sanitize_utf8(text);
  utf8proc_uint8_t* mapped = nullptr;
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_STRIPMARK);
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(clean.data()),
                                          static_cast<utf8proc_ssize_t>(clean.size()), &mapped, options);
  if (n < 0 || !mapped) return clean;
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
  std::free(mapped);
  return out;
}

}  // namespace

std::string ascii_fold(std::string_view text) {
  std::string out;
  bool pending_space = false;
  auto put = [&](std::string_view piece) {
    if (pending_space && !out.empty()) out += ' ';
    pending_space = false;
    out += piece;
  };
  for (char32_t cp : decode_utf8(decompose_without_marks(text))) {
    if (cp == U' ' || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && is_unicode_space(cp))) {
      pending_space = true;
    } else if (cp < 0x80) {
      const char c = static_cast<char>(cp);
      put(std::string_view(&c, 1));
    } else if (const char* name = greek_name(cp)) {
      std::string word = name;
      if (cp < 0x03B1) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      put(word);
    } else if (const char* spelt = spelt_out(cp)) {
      put(spelt);
    } else {
      pending_space = true;
    }
  }
  return out;
}

}  // namespace torvane
