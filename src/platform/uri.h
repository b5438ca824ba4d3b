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

/// The host of an address: what follows the scheme's "//" and any user information, up to the
/// port, path, query or fragment ("https://data.medicaid.gov" gives "data.medicaid.gov"). An IP
/// literal keeps its brackets ("http://[::1]:8080" gives "[::1]"), an unclosed one gives "".
/// Text without "://" is read from its start.
std::string host_of(std::string_view address);

/// A value made one path segment: every byte but ASCII letters, digits, "-", "_" and "~" as %XX,
/// so a slash, a question mark or a dot segment in it cannot change which resource is asked.
std::string encode_path_segment(std::string_view value);

}  // namespace torvane
