#include "platform/ooxml/package.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>

namespace torvane::ooxml {

namespace {

// zlib's default trade-off: left alone, libzip deflates at the highest level, which costs far
// more time for a part barely smaller.
constexpr zip_uint32_t DEFLATE_LEVEL = 6;
// Below this size a part is stored: setting up a compressor (some 256 KiB of tables, cleared and
// faulted in afresh for every part) costs more than the few hundred bytes it would save.
constexpr size_t SMALLEST_DEFLATED = 1024;

// Owns a libzip archive over an in-memory source.
struct ZipWriter {
  zip_source_t* source = nullptr;
  zip_t* archive = nullptr;
  ~ZipWriter() {
    if (archive) zip_discard(archive);
    if (source) zip_source_free(source);
  }
};

}  // namespace

std::string serialize_part(const pugi::xml_node& tree) {
  std::string out = XML_DECLARATION;
  StringWriter writer(out);
  tree.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out;
}

bool is_precompressed(const std::string& part_name) {
  size_t dot = part_name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string suffix = part_name.substr(dot + 1);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == "png" || suffix == "jpg" || suffix == "jpeg" || suffix == "gif";
}

std::string zip_package(const std::vector<PackagePart>& parts) {
  ZipWriter zip;
  zip_error_t error;
  zip_error_init(&error);
  zip.source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!zip.source) throw std::runtime_error(std::string("cannot create the package: ") + zip_error_strerror(&error));
  zip_source_keep(zip.source);
  zip.archive = zip_open_from_source(zip.source, ZIP_TRUNCATE, &error);
  if (!zip.archive) throw std::runtime_error(std::string("cannot create the package: ") + zip_error_strerror(&error));
  std::tm stamp{};
  stamp.tm_year = 2000 - 1900;
  stamp.tm_mday = 1;
  std::time_t mtime = timegm(&stamp);
  for (const auto& part : parts) {
    // The buffers stay with the caller until zip_close has read them.
    zip_source_t* data = zip_source_buffer(zip.archive, part.bytes.data(), part.bytes.size(), 0);
    zip_int64_t index = data ? zip_file_add(zip.archive, part.name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (data) zip_source_free(data);
      throw std::runtime_error("cannot add " + part.name + " to the package: " + zip_strerror(zip.archive));
    }
    auto entry = static_cast<zip_uint64_t>(index);
    bool stored = part.bytes.size() < SMALLEST_DEFLATED || is_precompressed(part.name);
    if (zip_set_file_compression(zip.archive, entry, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 stored ? 0 : DEFLATE_LEVEL) != 0) {
      throw std::runtime_error("cannot add " + part.name + " to the package: " + zip_strerror(zip.archive));
    }
    zip_file_set_mtime(zip.archive, entry, mtime, 0);
  }
  if (zip_close(zip.archive) != 0) {
    throw std::runtime_error(std::string("cannot write the package: ") + zip_strerror(zip.archive));
  }
  zip.archive = nullptr;

  std::string bytes;
  if (zip_source_open(zip.source) != 0) throw std::runtime_error("cannot read the package back");
  zip_source_seek(zip.source, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(zip.source);
  zip_source_seek(zip.source, 0, SEEK_SET);
  bytes.resize(static_cast<size_t>(std::max<zip_int64_t>(size, 0)));
  zip_int64_t read = bytes.empty() ? 0 : zip_source_read(zip.source, bytes.data(), bytes.size());
  zip_source_close(zip.source);
  if (read != size) throw std::runtime_error("cannot read the package back");
  return bytes;
}

}  // namespace torvane::ooxml
