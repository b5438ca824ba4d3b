#pragma once
// Unicode-aware text operations over UTF-8 (utf8proc underneath).
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

/// Replaces every invalid UTF-8 sequence (and unpaired surrogate) with U+FFFD.
std::string sanitize_utf8(std::string_view text);
/// Code points of valid-or-sanitised UTF-8.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t cp);

/// Unicode lower case (full text).
std::string to_lower(std::string_view text);
/// Unicode upper case (full text).
std::string to_upper(std::string_view text);
/// Case-blind equality (both lower-cased).
bool equals_ignore_case(std::string_view a, std::string_view b);
/// Case-blind containment.
bool contains_ignore_case(std::string_view haystack, std::string_view needle);

bool is_unicode_space(char32_t cp);
/// Number of code points.
size_t length_cp(std::string_view text);
/// The first n code points.
std::string take_cp(std::string_view text, size_t n);

/// Trims Unicode white space at both ends.
std::string trim(std::string_view text);

/// Plain-ASCII form for services that refuse other characters: Greek letters by name
/// ("TNF-α" -> "TNF-alpha"), accents and compatibility forms folded ("é" -> "e", "ﬁ" -> "fi"),
/// a few letters spelt out ("ß" -> "ss"); any other non-ASCII character, and every control
/// character, becomes a space. Runs of spaces fold to one; the ends are trimmed.
std::string ascii_fold(std::string_view text);

}  // namespace torvane
