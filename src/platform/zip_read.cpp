/*
 * Pulls chosen members out of a zip archive in memory with libzip. The reader opens the bytes as
 * an archive, finds the entry for each wanted name by its lower-cased base name, and inflates it
 * piece by piece under a byte limit. It stops at the first member that is absent or cannot be read
 * and gives the reason as the error; members read before that stay in the result.
 */
#include "platform/zip_read.h"

#include <cctype>

#include "platform/ooxml/zip_handles.h"

namespace torvane {

namespace {

// "Data/Report.CSV" and "report.csv" both give "report.csv".
std::string lower_base_name(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base;
}

bool read_member(zip_t* archive, zip_uint64_t index, std::size_t limit, std::string& out) {
  ooxml::ZipEntry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return false;
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    // Tested before the append, so the output never grows past the limit; exactly that many bytes
    // are still accepted.
    if (out.size() + static_cast<std::size_t>(got) > limit) return false;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

ZipMembers read_zip_members(const std::string& bytes, const std::vector<std::string>& wanted, std::size_t limit) {
  ZipMembers result;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller, so the bytes must stay alive and unchanged while the
  // archive is read.
  ooxml::ZipSource source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  zip_error_fini(&error);
  if (!source) {
    result.error = "not a zip archive";
    return result;
  }
  zip_error_init(&error);
  ooxml::ZipArchive archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!archive) {
    result.error = "not a zip archive";
    return result;
  }
  zip_source_keep(source.get());  // the archive now holds the source; both handles release it
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (const auto& name : wanted) {
    const std::string target = lower_base_name(name);
    bool found = false;
    for (zip_int64_t i = 0; i < count && !found; ++i) {
      const char* entry_name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
      if (!entry_name || lower_base_name(entry_name) != target) continue;
      // The first match in archive order wins; a file of the same name in a later folder is
      // ignored.
      found = true;
      zip_stat_t stat;
      zip_stat_init(&stat);
      std::string content;
      if ((zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
           stat.size > limit) ||
          !read_member(archive.get(), static_cast<zip_uint64_t>(i), limit, content)) {
        result.error =
            "the member " + name + " could not be read within " + std::to_string(limit / (1024 * 1024)) + " MB";
        return result;
      }
      result.members[name] = std::move(content);
    }
    if (!found) {
      result.error = "the archive has no " + name;
      return result;
    }
  }
  return result;
}

}  // namespace torvane
