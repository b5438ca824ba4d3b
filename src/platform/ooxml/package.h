#pragma once
// Pieces every OOXML package writer shares (kept inside src/platform): escaped text, serialising a
// pugixml tree straight into the bytes of a part, the package-level parts every package holds, and
// zipping the parts with the compression each one suits.
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace torvane::ooxml {

struct CoreProperties;

inline constexpr const char* XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

/// A pugixml writer appending to a string: no stream in between and no copy afterwards.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

/// `text` cleaned for XML 1.0 (see xml_safe_text) with &, <, > and " escaped, for an element's
/// text or an attribute value written by hand.
std::string escape_xml(const std::string& text);

/// The declaration, then `tree` (a document or one element) as raw XML without indentation.
std::string serialize_part(const pugi::xml_node& tree);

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
