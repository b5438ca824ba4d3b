#pragma once
// JSON values keep their key order; records are plain JSON objects.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

using Json = nlohmann::ordered_json;

/// Deepest nesting of arrays and objects parse_json accepts; no real answer comes near it.
inline constexpr size_t MAX_JSON_DEPTH = 256;

/// Parses text; nullopt (and *error set) when it is not JSON or nests deeper than
/// MAX_JSON_DEPTH. Never throws. The error is one of "empty text", "cut off after byte N",
/// "syntax error at byte N" (counted from 1), "a number out of range" or "nested deeper than
/// 256 levels": it names the fault, and a caller says that the text is not valid JSON.
std::optional<Json> parse_json(std::string_view text, std::string* error = nullptr);

/// How a printed line names a caught exception: the JSON library's own (whose messages carry its
/// error codes and may quote outside bytes) in our words, any other by its text.
std::string exception_text(const std::exception& error);

/// One line, ", " and ": " separators, every non-ASCII character as a lower-case \u escape
/// (surrogate pairs beyond U+FFFF), short escapes for quote, backslash and controls, "/" kept.
/// Invalid UTF-8 in strings becomes U+FFFD. This is the form of the protocol lines.
std::string dump_protocol_json(const Json& value);

/// Pretty form with the given indent; invalid UTF-8 replaced, non-ASCII kept as UTF-8.
std::string dump_pretty_json(const Json& value, int indent = 2);

// Defensive readers for service answers: a member of the wrong kind reads as absent.
const Json* member(const Json& object, std::string_view key);
std::string string_member(const Json& object, std::string_view key, const std::string& fallback = "");
/// A list member, or an empty list when absent or not a list.
Json list_member(const Json& object, std::string_view key);
/// The text items of a list member, in order; items of other kinds are skipped.
std::vector<std::string> string_items(const Json& object, std::string_view key);
/// An object member, or an empty object when absent or not an object.
Json object_member(const Json& object, std::string_view key);
/// An integer from a number (or numeric text); fallback otherwise. Saturates huge values.
long long integer_member(const Json& object, std::string_view key, long long fallback = 0);

}  // namespace torvane
