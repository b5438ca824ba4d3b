#pragma once
#include <optional>
#include <string>

namespace torvane {

/// Writes the whole content to a temporary file beside `path`, then renames it over `path`,
/// so an interrupted write never leaves a half-written file. Temporaries that an earlier save in
/// the same folder left behind when killed (its process no longer runs) are removed first.
/// Returns an error text, or "" on success.
std::string write_file_atomically(const std::string& path, const std::string& content);

/// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

}  // namespace torvane
