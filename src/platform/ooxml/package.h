#pragma once
// Pieces every OOXML package writer shares (kept inside src/platform): serialising a pugixml tree
// straight into the bytes of a part, and zipping the parts with the compression each one suits.
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace torvane::ooxml {

inline constexpr const char* XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

/// A pugixml writer appending to a string: no stream in between and no copy afterwards.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

/// The declaration, then `tree` (a document or one element) as raw XML without indentation.
std::string serialize_part(const pugi::xml_node& tree);

struct PackagePart {
  std::string name;   // "word/document.xml", "[Content_Types].xml"
  std::string bytes;  // as they are to be read back
};

/// True for parts whose format is compressed already (PNG, JPEG, GIF): deflating them again costs
/// time and gains nothing.
bool is_precompressed(const std::string& part_name);

/// A ZIP package holding `parts` in order: already-compressed media and parts under 1 KiB stored as
/// they are, everything else deflated at zlib's default level. A fixed time stamp keeps two saves of the same parts
/// byte-identical. Throws std::runtime_error when the archive cannot be built.
std::string zip_package(const std::vector<PackagePart>& parts);

}  // namespace torvane::ooxml
