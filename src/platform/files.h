#pragma once
#include <optional>
#include <string>

#include "platform/status.h"

namespace torvane {

/// Writes the whole content to a temporary file beside `path`, then renames it over `path`,
/// so an interrupted write never leaves a half-written file. Temporaries that an earlier save in
/// the same folder left behind when killed (its process no longer runs) are removed first.
/// Fails with what could not be written or replaced.
Status write_file_atomically(const std::string& path, const std::string& content);

/// `path` when nothing is there yet; otherwise the first of "name (2).ext", "name (3).ext" ... that
/// is free, so a new document never replaces an earlier one of the same name.
std::string first_free_path(const std::string& path);

/// Makes `path` ready to be written: creates its missing parent folders and tries a write beside it
/// (as a save would). Fails with why it cannot be written.
Status prepare_output_place(const std::string& path);

/// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

}  // namespace torvane
