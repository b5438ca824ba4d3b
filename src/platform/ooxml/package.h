#pragma once
// Pieces every OOXML package writer shares (kept inside src/platform): escaped text, serialising a
// pugixml tree straight into the bytes of a part, the package-level parts every package holds, and
// zipping the parts with the compression each one suits.
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvane::ooxml {

struct CoreProperties;

inline constexpr const char* XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Namespaces, relationship types and content types every package uses.
inline constexpr const char* NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* REL_OFFICE_DOCUMENT =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* REL_CORE =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr const char* REL_APP =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr const char* CT_CORE = "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr const char* CT_APP = "application/vnd.openxmlformats-officedocument.extended-properties+xml";

/// A pugixml writer appending to a string: no stream in between and no copy afterwards.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

/// True when xml_safe_text would leave `text` as it is (almost every text: one scan).
bool is_xml_safe(std::string_view text);

/// `text` cleaned for XML 1.0 (see xml_safe_text) with &, <, > and " escaped, for an element's
/// text or an attribute value written by hand.
std::string escape_xml(const std::string& text);

/// The declaration, then `tree` (a document or one element) as raw XML without indentation.
std::string serialize_part(const pugi::xml_node& tree);

/// Sets attribute `name` of `node` (added when missing) to `value` cleaned for XML.
void set_attr(pugi::xml_node node, const char* name, const std::string& value);

/// The child `name` of `parent`, created in its schema position when missing: before the first
/// element child that comes later in `order`. Names not in `order` go last.
pugi::xml_node ordered_child(pugi::xml_node parent, const std::string& name, const std::vector<std::string>& order);

struct PackagePart {
  std::string name;   // "word/document.xml", "[Content_Types].xml"
  std::string bytes;  // as they are to be read back
};

/// The bytes of the part named `name` among `parts`, or "" when there is none.
std::string bytes_of_part(const std::vector<PackagePart>& parts, const std::string& name);
/// The names of `parts`, in order.
std::vector<std::string> names_of_parts(const std::vector<PackagePart>& parts);

struct Relationship {
  std::string id;  // "rId1"
  std::string type;
  std::string target;
  bool external = false;  // TargetMode="External"
};

/// Adds a relationship to `list` under the next id ("rId1", "rId2", ...) and returns that id.
std::string append_relationship(std::vector<Relationship>& list, const std::string& type, const std::string& target,
                                bool external);

/// A relationships part ("_rels/.rels", "word/_rels/document.xml.rels").
std::string relationships_xml(const std::vector<Relationship>& relationships);

/// The name of the relationships part of `part_name` ("word/_rels/document.xml.rels").
std::string rels_name_of(const std::string& part_name);

/// "_rels/.rels": the main part (`main_part`, "word/document.xml"), then the core and app properties.
std::string package_relationships_xml(const std::string& main_part);

/// "docProps/app.xml" naming this application, with `statistics` (XML elements, may be "") between
/// the application's name and the document flags.
std::string app_properties_xml(const std::string& statistics);

/// "[Content_Types].xml": the rels and xml defaults, png and jpeg defaults when `parts` hold such
/// media, then one override per (part name, content type) in the order given.
std::string content_types_xml(const std::vector<PackagePart>& parts,
                              const std::vector<std::pair<std::string, std::string>>& overrides);

/// "docProps/core.xml"; an empty creation time is now.
std::string core_properties_xml(const CoreProperties& core);

/// The relationship target of an external link: a valid URI, or "" when the text cannot be made one
/// (the caller then writes the text without a link).
std::string external_target(const std::string& url);

/// True for parts whose format is compressed already (PNG, JPEG, GIF): deflating them again costs
/// time and gains nothing.
bool is_precompressed(const std::string& part_name);

/// A ZIP package holding `parts` in order: already-compressed media and parts smaller than
/// `smallest_deflated` bytes stored as they are, everything else deflated at zlib's default level.
/// A fixed time stamp keeps two saves of the same parts byte-identical. Throws std::runtime_error
/// when the archive cannot be built.
std::string zip_package(const std::vector<PackagePart>& parts, size_t smallest_deflated = 1024);

}  // namespace torvane::ooxml
