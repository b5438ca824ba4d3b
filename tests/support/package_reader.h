#pragma once
// Reads the parts of a saved package back, for tests that check what a writer produced.
#include <optional>
#include <string>
#include <vector>

#include "platform/ooxml/zip_handles.h"

namespace torvane::ooxml {

/// The bytes of the part `part_name` of the package at `package_path`, or nullopt when the file is
/// not a readable ZIP or has no such part.
inline std::optional<std::string> read_package_part(const std::string& package_path, const std::string& part_name) {
  int error = 0;
  ZipArchive archive(zip_open(package_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive.get(), part_name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return std::nullopt;
  ZipEntry file(zip_fopen(archive.get(), part_name.c_str(), 0));
  if (!file) return std::nullopt;
  std::string bytes(static_cast<size_t>(stat.size), '\0');
  zip_int64_t read = bytes.empty() ? 0 : zip_fread(file.get(), bytes.data(), bytes.size());
  if (read != static_cast<zip_int64_t>(bytes.size())) return std::nullopt;
  return bytes;
}

/// The names of every part of the package at `package_path` in archive order; empty when the file
/// is not a readable ZIP.
inline std::vector<std::string> read_package_part_names(const std::string& package_path) {
  std::vector<std::string> names;
  int error = 0;
  ZipArchive archive(zip_open(package_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) return names;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS)) {
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace torvane::ooxml
