#include "platform/ooxml/package.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>

#include "platform/ooxml/docx.h"
#include "platform/uri.h"

namespace torvane::ooxml {

namespace {

// zlib's default trade-off: left alone, libzip deflates at the highest level, which costs far
// more time for a part barely smaller.
constexpr zip_uint32_t DEFLATE_LEVEL = 6;

// Owns a libzip archive over an in-memory source.
struct ZipWriter {
  zip_source_t* source = nullptr;
  zip_t* archive = nullptr;
  ~ZipWriter() {
    if (archive) zip_discard(archive);
    if (source) zip_source_free(source);
  }
};

std::string now_w3cdtf() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

}  // namespace

std::string escape_xml(const std::string& text) {
  std::string out;
  for (char c : xml_safe_text(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string serialize_part(const pugi::xml_node& tree) {
  std::string out = XML_DECLARATION;
  StringWriter writer(out);
  tree.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out;
}

std::string bytes_of_part(const std::vector<PackagePart>& parts, const std::string& name) {
  for (const auto& part : parts)
    if (part.name == name) return part.bytes;
  return "";
}

std::vector<std::string> names_of_parts(const std::vector<PackagePart>& parts) {
  std::vector<std::string> names;
  for (const auto& part : parts) names.push_back(part.name);
  return names;
}

std::string append_relationship(std::vector<Relationship>& list, const std::string& type, const std::string& target,
                                bool external) {
  std::string id = "rId" + std::to_string(list.size() + 1);
  list.push_back({id, type, target, external});
  return id;
}

std::string relationships_xml(const std::vector<Relationship>& relationships) {
  std::string xml = std::string(XML_DECLARATION) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : relationships) {
    xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + escape_xml(r.target) + "\"";
    if (r.external) xml += " TargetMode=\"External\"";
    xml += "/>";
  }
  return xml + "</Relationships>";
}

std::string content_types_xml(const std::vector<PackagePart>& parts,
                              const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::string xml = std::string(XML_DECLARATION) +
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  bool png = false, jpeg = false;
  for (const auto& p : parts) {
    png = png || p.name.ends_with(".png");
    jpeg = jpeg || p.name.ends_with(".jpeg");
  }
  if (png) xml += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  if (jpeg) xml += "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
  for (const auto& [name, type] : overrides) xml += "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>";
  return xml + "</Types>";
}

std::string core_properties_xml(const CoreProperties& core) {
  const std::string created = core.created.empty() ? now_w3cdtf() : escape_xml(core.created);
  return std::string(XML_DECLARATION) +
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:title>" + escape_xml(core.title) + "</dc:title>"
         "<dc:subject>" + escape_xml(core.subject) + "</dc:subject>"
         "<dc:creator>" + escape_xml(core.creator) + "</dc:creator>"
         "<cp:lastModifiedBy>" + escape_xml(core.creator) + "</cp:lastModifiedBy>"
         "<cp:revision>1</cp:revision>"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:created>"
         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:modified>"
         "</cp:coreProperties>";
}

std::string external_target(const std::string& url) { return encode_uri(xml_safe_text(url)).value_or(""); }

bool is_precompressed(const std::string& part_name) {
  size_t dot = part_name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string suffix = part_name.substr(dot + 1);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == "png" || suffix == "jpg" || suffix == "jpeg" || suffix == "gif";
}

std::string zip_package(const std::vector<PackagePart>& parts, size_t smallest_deflated) {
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
    // Setting up a compressor (some 256 KiB of tables, cleared and faulted in afresh for every
    // part) costs more than a small part's deflating saves.
    bool stored = part.bytes.size() < smallest_deflated || is_precompressed(part.name);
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
