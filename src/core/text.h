#pragma once
// Text helpers: pure functions over UTF-8 text; lengths count code points.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

inline constexpr const char* ELLIPSIS = "\u2026";

/// Runs of Unicode white space become one space; both ends trimmed. nullopt gives "".
std::string clean_text(const std::optional<std::string>& text);
std::string clean_text(const std::string& text);
/// The term wrapped in double quotes when it holds a space or a hyphen.
std::string quote_phrase(const std::string& term);
/// The first sentence (a mark with at least 15 characters before it, then white space or end).
std::string first_sentence(const std::string& text, size_t max_length = 220);
/// Cleaned text cut at max_length code points, back to the last space, plus "…".
std::string truncate(const std::string& text, size_t max_length);

/// Outside text (a service answer, a model reply, an error about either) made fit for one printed
/// line: line breaks become spaces; other control characters (C0 but tab, DEL, C1, so ESC too)
/// are dropped; invalid UTF-8 becomes U+FFFD. Every printed line that carries such text goes
/// through it, so no answer can start a line of its own (a forged protocol line) or drive the
/// terminal.
std::string printable(const std::string& text);

/// File-name-safe slug: lower-cased, runs outside [a-z0-9] as "_", ends stripped, 60 characters, "topic" if empty.
std::string slugify(const std::string& text);

/// The items with the separator between them.
std::string join(const std::vector<std::string>& items, const std::string& separator = ", ");

/// One item in the printed list form: single quotes; double quotes when it holds a single quote
/// and no double quote; with both, single quotes and each inner single quote escaped by a backslash.
std::string list_item_repr(const std::string& item);
/// ['a', 'b'] form of a list of terms.
std::string list_form(const std::vector<std::string>& items);

/// How a boolean is spelled where it is shown: "True"/"False" beside the list form in printed lines
/// and in the pre-screen report's record values, "true"/"false" (as JSON writes it) in the Report
/// Hub documents' record values.
enum class BoolSpelling { Capitalised, Lowercase };
std::string bool_text(bool value, BoolSpelling spelling);

/// A text cut only where a sentence ends: the whole (cleaned) text when it holds at most
/// `max_length` code points, else up to the last sentence end (". ", "! ", "? ") within them, else
/// up to the first sentence end after them; `cut` says whether anything was left out.
struct SentenceCut {
  std::string text;
  bool cut = false;
};
SentenceCut cut_at_sentence(const std::string& text, size_t max_length);

/// Whether the text is one or more ASCII digits (dates and numbers in outside files are read with it).
bool all_digits(std::string_view text);
/// The value of a run of ASCII digits; the caller bounds its length (nine digits fit an int).
int digits_to_int(std::string_view digits);

/// "41,237": a count with thousands separators; negative numbers keep their sign.
std::string grouped(long long count);
/// "1 product", "3 products", "41,237 reports": the count grouped, the noun agreeing with it.
std::string counted(long long count, const std::string& singular, const std::string& plural);

}  // namespace torvane
