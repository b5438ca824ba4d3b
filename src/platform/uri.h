#pragma once
// Link targets as RFC 3986 URIs: what a document may carry as an external relationship.
#include <optional>
#include <string>
#include <string_view>

namespace torvane {

/// The text as a valid absolute URI: every byte outside the characters a URI may hold is
/// percent-encoded, a "%" that starts no escape included, and "[" "]" outside an IP-literal
/// host. nullopt when no encoding makes it one (no scheme, a port that is not a number).
std::optional<std::string> encode_uri(std::string_view text);

/// Whether the text is an absolute URI by the grammar of RFC 3986.
bool is_valid_uri(std::string_view text);

}  // namespace torvane
