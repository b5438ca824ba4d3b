/*
 * Reads the text of a .docx file's top-level body paragraphs, one string for each. The archive is
 * opened with libzip, the main part is located through the package relationships, and that part is
 * inflated under a size limit and parsed with pugixml. The body's paragraphs are then walked run
 * by run. A failure ends the read with a message in the result's error field instead of an
 * exception of its own.
 */
#include "platform/extract/docx_text.h"

#include <memory>
#include <pugixml.hpp>
#include <string_view>

#include "platform/ooxml/zip_handles.h"

namespace torvane {

namespace {

using Archive = ooxml::ZipArchive;
using Entry = ooxml::ZipEntry;

// The message is copied into a string before zip_error_fini, because the error object owns the
// text that zip_error_strerror returns.
std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Only whole multiples are shown in MB, so the limit is never rounded: 2097152 gives "2 MB",
// 1572864 stays "1572864 bytes".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t mb = 1024u * 1024u;
  if (bytes >= mb && bytes % mb == 0) return std::to_string(bytes / mb) + " MB";
  return std::to_string(bytes) + " bytes";
}

/// One part's bytes, refusing (by the declared size first, then while inflating, since a crafted
/// archive can understate its sizes) anything beyond `limit`.
bool read_part(zip_t* archive, const std::string& name, std::size_t limit, std::string& out, std::string& error) {
  zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
  if (index < 0) {
    error = "not a valid .docx package: the part '" + name + "' is missing";
    return false;
  }
  const std::string too_large =
      "the part '" + name + "' expands to more than " + size_text(limit) + " -- refused as a possible zip bomb";
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The declared size counts only if libzip marks it as valid; otherwise the check while inflating
  // decides alone.
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size > limit) {
    error = too_large;
    return false;
  }
  Entry entry(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!entry) {
    error = std::string("not a valid .docx package: ") + zip_strerror(archive);
    return false;
  }
  out.clear();
  char buffer[64 * 1024];
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
    if (got < 0) {
      error = std::string("not a valid .docx package: ") + zip_file_strerror(entry.get());
      return false;
    }
    if (got == 0) break;
    // Tested before appending, so out never grows past the limit; a part of exactly limit bytes
    // still passes. After a failure here out holds the part's beginning, so callers must go by the
    // return value.
    if (out.size() + static_cast<std::size_t>(got) > limit) {
      error = too_large;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// WordprocessingML is matched by local names: producers are free to choose their prefixes.
std::string_view without_prefix(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view local_name(const pugi::xml_node& node) { return without_prefix(node.name()); }

// A missing attribute and an empty one both give an empty view. The view points into the parsed
// document and must not outlive it.
std::string_view attribute_value(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_attribute attribute : node.attributes()) {
    if (without_prefix(attribute.name()) == local) return attribute.value();
  }
  return {};
}

/// The main document part named by the package relationships; Word's usual name otherwise.
std::string main_part_name(zip_t* archive, std::size_t limit) {
  // A missing, oversized or malformed relationships part is not an error here: its message is
  // dropped and the usual name is returned, so a real problem shows up when that part is read.
  std::string rels;
  std::string ignored;
  pugi::xml_document doc;
  if (read_part(archive, "_rels/.rels", limit, rels, ignored) && doc.load_buffer(rels.data(), rels.size())) {
    for (pugi::xml_node rel : doc.document_element().children()) {
      if (local_name(rel) != "Relationship") continue;
      // Only the end of the type is compared, since the transitional and strict forms of the
      // format use different URI prefixes before it.
      if (!attribute_value(rel, "Type").ends_with("/officeDocument")) continue;
      // Targets may be written from the package root, while zip entry names have no leading slash:
      // "/word/document.xml" becomes "word/document.xml".
      std::string target(attribute_value(rel, "Target"));
      while (!target.empty() && target.front() == '/') target.erase(0, 1);
      if (!target.empty()) return target;
    }
  }
  return "word/document.xml";
}

void append_run_text(const pugi::xml_node& run, std::string& text) {
  for (pugi::xml_node child : run.children()) {
    std::string_view name = local_name(child);
    if (name == "t") {
      text += child.text().get();
    } else if (name == "tab" || name == "ptab") {
      text += '\t';
    } else if (name == "cr") {
      text += '\n';
    } else if (name == "br") {
      // Page and column breaks end a page, not a line of text.
      std::string_view type = attribute_value(child, "type");
      // A break without a type is a line break by default, so an empty value counts as
      // textWrapping.
      if (type.empty() || type == "textWrapping") text += '\n';
    } else if (name == "noBreakHyphen") {
      text += '-';
    }
  }
}

/// Runs of a paragraph, also those wrapped in links, tracked insertions and similar inline
/// containers; deleted text (w:delText) and drawings are not text of the paragraph.
void append_inline_text(const pugi::xml_node& container, std::string& text) {
  // Recursion keeps document order at any nesting: a run inside an insertion inside a hyperlink
  // lands between its neighbours. Elements not named here are skipped with all they contain, which
  // is how tracked deletions stay out.
  for (pugi::xml_node child : container.children()) {
    std::string_view name = local_name(child);
    if (name == "r") {
      append_run_text(child, text);
    } else if (name == "hyperlink" || name == "ins" || name == "smartTag" || name == "fldSimple" ||
               name == "customXml") {
      append_inline_text(child, text);
    }
  }
}

}  // namespace

DocxParagraphs read_docx_body_paragraphs(const std::string& path, std::size_t max_part_bytes) {
  DocxParagraphs result;
  int code = 0;
  Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    result.error = "not a valid .docx package: " + zip_error_text(code);
    return result;
  }
  std::string xml;
  // The limit applies to each part separately, not to the sum of the relationships and the main
  // part. On failure read_part has already filled result.error.
  if (!read_part(archive.get(), main_part_name(archive.get(), max_part_bytes), max_part_bytes, xml, result.error)) {
    return result;
  }
  pugi::xml_document doc;
  // Whitespace-only runs (w:t xml:space="preserve") are text too.
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed) {
    result.error = std::string("the document's XML is malformed: ") + parsed.description();
    return result;
  }
  // Stays a null node until a body is found, which is what the check after the loop relies on.
  pugi::xml_node body;
  for (pugi::xml_node child : doc.document_element().children()) {
    if (local_name(child) == "body") body = child;
  }
  if (!body) {
    result.error = "not a valid .docx package: the document has no body";
    return result;
  }
  for (pugi::xml_node child : body.children()) {
    // Only direct children of the body count, so paragraphs inside tables are not collected.
    if (local_name(child) != "p") continue;
    std::string text;
    append_inline_text(child, text);
    // A paragraph without text is kept as an empty string, so indexes match the order of the
    // body's own paragraphs.
    result.paragraphs.push_back(std::move(text));
  }
  return result;
}

}  // namespace torvane
