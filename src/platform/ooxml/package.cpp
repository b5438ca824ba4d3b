/*
 * Turns XML text and trees into named parts and packs those parts into one ZIP archive held in
 * memory. Text is first reduced to characters XML 1.0 allows, then escaped here or by pugixml, and
 * the part builders place it in relationship, content type and property parts. zip_package comes
 * last: it stores or deflates each part, lets libzip assemble the archive in a memory source and
 * reads the finished bytes back. No state survives between calls, but within zip_package the
 * parts, the source and the archive must outlive one another in a set order.
 */
#include "platform/ooxml/package.h"

#include <libdeflate.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "platform/calendar.h"
#include "platform/ooxml/docx.h"
#include "platform/ooxml/zip_handles.h"
#include "platform/unicode.h"
#include "platform/uri.h"

namespace torvane::ooxml {

namespace {

// zlib's default trade-off: the highest levels cost far more time for a part barely smaller.
constexpr int DEFLATE_LEVEL = 6;

// A stateless deleter type, so the unique_ptr stays the size of a plain pointer.
struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
// One compressor serves every part of a package: setting one up per part (libzip's way) was half
// the time of writing a document.
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// A part deflated in memory, handed to libzip as a source that says so: libzip then copies the
// bytes into the archive as they are, with the size and CRC given here, instead of deflating the
// part again with a compressor set up for that one part.
struct DeflatedPart {
  // A raw deflate stream without zlib or gzip header, which is the form a ZIP entry holds.
  std::string deflated;
  // Length before compression; the compressed length is taken from `deflated`.
  zip_uint64_t size = 0;
  // Taken over the uncompressed bytes, as the ZIP format requires.
  zip_uint32_t crc = 0;
  // Offset of the next byte to hand out; opening the source resets it.
  size_t read = 0;
  zip_error_t error{};
};

// libzip drives this callback, mainly during zip_close. It returns a byte count or 0 on success
// and -1 on failure, with the cause left in `part->error` for ZIP_SOURCE_ERROR to fetch.
zip_int64_t deflated_part_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<DeflatedPart*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: part->read = 0; return 0;
    case ZIP_SOURCE_READ: {
      // Clamping to what is left makes the last read short and the next one 0, which libzip takes
      // as the end. With 10000 bytes and a buffer of 8192 the reads return 8192, 1808 and 0.
      size_t n = std::min<size_t>(static_cast<size_t>(length), part->deflated.size() - part->read);
      std::memcpy(data, part->deflated.data() + part->read, n);
      part->read += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      // The macro checks that `length` has room for the structure; if not, it records the error
      // and yields null.
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &part->error);
      if (!stat) return -1;
      zip_stat_init(stat);
      // libzip trusts only the fields flagged here. The method and compressed size are what mark
      // the data as already deflated.
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      stat->size = part->size;
      stat->comp_size = part->deflated.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = part->crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&part->error, data, length);
    // The part belongs to the libzip source once that exists, and this command is where it ends;
    // `part` must not be touched afterwards.
    case ZIP_SOURCE_FREE: delete part; return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The list ends at -1. Seeking is not offered, so libzip can only read from the start after
      // an open.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// A libzip source over `bytes` deflated now, or nullptr when libzip cannot take it.
zip_source_t* deflated_source(zip_t* archive, const std::string& bytes, libdeflate_compressor* c) {
  auto* part = new DeflatedPart;
  part->size = bytes.size();
  part->crc = libdeflate_crc32(0, bytes.data(), bytes.size());
  // The bound is the worst case for this input, so the compressor cannot run out of room and
  // return 0.
  part->deflated.resize(libdeflate_deflate_compress_bound(c, bytes.size()));
  // The inner call writes into the large buffer first; its result, the real length, then shrinks
  // the string.
  part->deflated.resize(
      libdeflate_deflate_compress(c, bytes.data(), bytes.size(), part->deflated.data(), part->deflated.size()));
  zip_source_t* source = zip_source_function(archive, deflated_part_source, part);
  // Without a source nobody will send ZIP_SOURCE_FREE, so the part is deleted here.
  if (!source) delete part;
  return source;
}

// UTC with a literal Z, the form dcterms:W3CDTF accepts. The 20 characters and the terminator fit
// the buffer.
std::string now_w3cdtf() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

// Length of the well-formed UTF-8 sequence at `p` when XML 1.0 allows its character, else 0.
size_t xml_char_length(const unsigned char* p, const unsigned char* end) {
  // The caller guarantees p < end. Every later byte is read only after `continued` has checked
  // that it exists.
  const unsigned char c = *p;
  if (c < 0x80) return c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD ? 1 : 0;
  auto continued = [&](size_t n) {
    // The lead byte and n more must fit. For E2 82 at the end of the text, end - p is 2 and n is
    // 2, so the sequence counts as cut off.
    if (end - p <= static_cast<std::ptrdiff_t>(n)) return false;
    for (size_t i = 1; i <= n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    return true;
  };
  if (c < 0xC2) return 0;  // a continuation byte, or an overlong two-byte lead
  if (c < 0xE0) return continued(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!continued(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;                   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;                  // surrogate
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c < 0xF5) {
    if (!continued(3)) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  // Bytes F5 to FF never begin a UTF-8 sequence.
  return 0;
}

}  // namespace

// True when cleaning would leave `text` as it is: almost every text, so the common case is one scan.
bool is_xml_safe(std::string_view text) {
  // Unsigned, because a plain char may be negative from 0x80 on and the range tests would fail.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Printable ASCII is passed over without a call; tab, line breaks and multi-byte characters
    // take the slower check.
    if (*p >= 0x20 && *p < 0x80) {
      ++p;
      continue;
    }
    size_t length = xml_char_length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// The slow path repairs the UTF-8 first, so that decoding sees whole characters, and then leaves
// out code points XML 1.0 forbids, such as U+0001. The ranges must stay equal to those in
// xml_char_length, or is_xml_safe would pass text that this function changes.
std::string xml_safe_text(const std::string& text) {
  if (is_xml_safe(text)) return text;
  std::string valid = sanitize_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (char32_t cp : decode_utf8(valid)) {
    bool legal = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                 (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (legal) append_utf8(out, cp);
  }
  return out;
}

// Going byte by byte is enough, since bytes of multi-byte characters are 0x80 or higher and cannot
// equal the four specials. Text that is already escaped gets escaped again: "&amp;" becomes
// "&amp;amp;". Apostrophes stay, so attributes must use double quotes.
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
  // The declaration is already in `out`, hence format_no_declaration. Raw format adds no
  // whitespace, which could otherwise count as document content.
  tree.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out;
}

// The node is a handle, so the tree itself changes. Pass the value unescaped: pugixml escapes it
// when the tree is printed.
void set_attr(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute attr = node.attribute(name);
  if (!attr) attr = node.append_attribute(name);
  // Most values are clean already; cleaning them would copy every one.
  if (is_xml_safe(value)) {
    attr.set_value(value.c_str());
  } else {
    attr.set_value(xml_safe_text(value).c_str());
  }
}

// Relies on the existing children being in schema order already. With order a, b, c and children a
// and c, adding b (rank 1) passes a (0) and stops before c (2).
pugi::xml_node ordered_child(pugi::xml_node parent, const std::string& name, const std::vector<std::string>& order) {
  if (pugi::xml_node existing = parent.child(name.c_str())) return existing;
  auto rank = [&](const std::string& n) {
    // A name that is not in `order` ranks as order.size(). No child can rank above that, so such
    // an element is appended, and known names are placed before it.
    return static_cast<size_t>(std::find(order.begin(), order.end(), n) - order.begin());
  };
  size_t index = rank(name);
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && rank(child.name()) > index) {
      return parent.insert_child_before(name.c_str(), child);
    }
  }
  return parent.append_child(name.c_str());
}

// The first match wins, and a missing part looks the same as an empty one.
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
  // The id comes from the list length: with two entries the next is "rId3". Ids stay unique only
  // while entries are neither removed nor added under other numbers.
  std::string id = "rId" + std::to_string(list.size() + 1);
  list.push_back({id, type, target, external});
  return id;
}

std::string relationships_xml(const std::vector<Relationship>& relationships) {
  std::string xml = std::string(XML_DECLARATION) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : relationships) {
    // Only the target is escaped; id and type go in as they are and must hold no XML specials.
    xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + escape_xml(r.target) + "\"";
    // Without this mode a reader would look for the target as a part inside the package.
    if (r.external) xml += " TargetMode=\"External\"";
    xml += "/>";
  }
  return xml + "</Relationships>";
}

// "word/document.xml" splits into "word/" and "document.xml". A name without a slash has an empty
// folder, so its relationships go to the top-level "_rels/".
std::string rels_name_of(const std::string& part_name) {
  size_t slash = part_name.rfind('/');
  std::string folder = slash == std::string::npos ? "" : part_name.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part_name : part_name.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

// The targets are relative to the package root, so the property parts must be added under exactly
// these two names.
std::string package_relationships_xml(const std::string& main_part) {
  return relationships_xml({{"rId1", REL_OFFICE_DOCUMENT, main_part, false},
                            {"rId2", REL_CORE, "docProps/core.xml", false},
                            {"rId3", REL_APP, "docProps/app.xml", false}});
}

// `statistics` is inserted unescaped, so it must be well-formed XML.
std::string app_properties_xml(const std::string& statistics) {
  return std::string(XML_DECLARATION) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<Application>Torvane</Application>" +
         statistics +
         "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><LinksUpToDate>false</LinksUpToDate>"
         "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged></Properties>";
}

std::string content_types_xml(const std::vector<PackagePart>& parts,
                              const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::string xml =
      std::string(XML_DECLARATION) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  bool png = false, jpeg = false;
  // Flags rather than direct output, since an extension may be declared only once however many
  // images there are. The match is case-sensitive and expects the extensions read_image_info
  // reports.
  for (const auto& p : parts) {
    png = png || p.name.ends_with(".png");
    jpeg = jpeg || p.name.ends_with(".jpeg");
  }
  if (png) xml += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  if (jpeg) xml += "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
  // Part names carry no leading slash elsewhere, while PartName requires one.
  for (const auto& [name, type] : overrides)
    xml += "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>";
  return xml + "</Types>";
}

std::string core_properties_xml(const CoreProperties& core) {
  // Computed once, so created and modified agree. With an empty time the clock enters the part,
  // and two saves will differ unless the caller sets `created`.
  const std::string created = core.created.empty() ? now_w3cdtf() : escape_xml(core.created);
  return std::string(XML_DECLARATION) +
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:title>" +
         escape_xml(core.title) +
         "</dc:title>"
         "<dc:subject>" +
         escape_xml(core.subject) +
         "</dc:subject>"
         "<dc:creator>" +
         escape_xml(core.creator) +
         "</dc:creator>"
         "<cp:lastModifiedBy>" +
         escape_xml(core.creator) +
         "</cp:lastModifiedBy>"
         "<cp:revision>1</cp:revision>"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
         created +
         "</dcterms:created>"
         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" +
         created +
         "</dcterms:modified>"
         "</cp:coreProperties>";
}

// Cleaning comes before encoding, so forbidden characters are dropped rather than percent-encoded.
// XML escaping is still left to relationships_xml.
std::string external_target(const std::string& url) { return encode_uri(xml_safe_text(url)).value_or(""); }

bool is_precompressed(const std::string& part_name) {
  size_t dot = part_name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string suffix = part_name.substr(dot + 1);
  // Lower-casing makes "PHOTO.PNG" match too. The lambda takes unsigned char because tolower is
  // undefined for negative values.
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == "png" || suffix == "jpg" || suffix == "jpeg" || suffix == "gif";
}

std::string zip_package(const std::vector<PackagePart>& parts, size_t smallest_deflated) {
  // Serves until the archive is open; from then on messages come from the archive's own error.
  zip_error_t error;
  zip_error_init(&error);
  // The archive is declared after its source, so it is discarded first.
  ZipSource source(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!source) throw std::runtime_error(std::string("cannot create the package: ") + zip_error_strerror(&error));
  zip_source_keep(source.get());  // kept past zip_close, to read the archive back
  ZipArchive archive(zip_open_from_source(source.get(), ZIP_TRUNCATE, &error));
  if (!archive) throw std::runtime_error(std::string("cannot create the package: ") + zip_error_strerror(&error));
  // Every entry carries one fixed moment, so the same parts give the same bytes.
  const std::time_t mtime = static_cast<std::time_t>(days_since_epoch({2000, 1, 1}) * SECONDS_PER_DAY);
  Compressor compressor(libdeflate_alloc_compressor(DEFLATE_LEVEL));
  if (!compressor) throw std::runtime_error("cannot create the package: no memory for the compressor");
  // With the default threshold a part of 1023 bytes is stored and one of 1024 deflated, unless its
  // extension marks it as compressed.
  for (const auto& part : parts) {
    // A small part gains a few bytes from deflating; stored, it is written and read back faster.
    bool stored = part.bytes.size() < smallest_deflated || is_precompressed(part.name);
    // The stored buffers stay with the caller until zip_close has read them.
    zip_source_t* data = stored ? zip_source_buffer(archive.get(), part.bytes.data(), part.bytes.size(), 0)
                                : deflated_source(archive.get(), part.bytes, compressor.get());
    zip_int64_t index = data ? zip_file_add(archive.get(), part.name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // libzip takes over the source only when the add succeeds; after a failure it is still ours,
      // and freeing it also deletes a DeflatedPart.
      if (data) zip_source_free(data);
      throw std::runtime_error("cannot add " + part.name + " to the package: " + zip_strerror(archive.get()));
    }
    auto entry = static_cast<zip_uint64_t>(index);
    // New entries default to deflate, so storing has to be asked for.
    if (stored && zip_set_file_compression(archive.get(), entry, ZIP_CM_STORE, 0) != 0) {
      throw std::runtime_error("cannot add " + part.name + " to the package: " + zip_strerror(archive.get()));
    }
    zip_file_set_mtime(archive.get(), entry, mtime, 0);
  }
  // libzip reads the sources and writes the archive only now, so `parts` must stay unchanged until
  // this returns. On failure the archive remains open and its handle still owns it.
  if (zip_close(archive.get()) != 0) {
    throw std::runtime_error(std::string("cannot write the package: ") + zip_strerror(archive.get()));
  }
  archive.release();  // zip_close freed it

  std::string bytes;
  if (zip_source_open(source.get()) != 0) throw std::runtime_error("cannot read the package back");
  zip_source_seek(source.get(), 0, SEEK_END);
  zip_int64_t size = zip_source_tell(source.get());
  zip_source_seek(source.get(), 0, SEEK_SET);
  // A failed tell gives -1, which is clamped to an empty buffer; `read` is then 0, differs from -1
  // and ends in the exception below. A short read is caught by the same comparison.
  bytes.resize(static_cast<size_t>(std::max<zip_int64_t>(size, 0)));
  zip_int64_t read = bytes.empty() ? 0 : zip_source_read(source.get(), bytes.data(), bytes.size());
  zip_source_close(source.get());
  if (read != size) throw std::runtime_error("cannot read the package back");
  return bytes;
}

}  // namespace torvane::ooxml
