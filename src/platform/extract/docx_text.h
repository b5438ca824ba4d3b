#pragma once
// Paragraph text of a Word (.docx) package.
#include <cstddef>
#include <string>
#include <vector>

namespace torvane {

/// Largest decompressed size of one package part we agree to unpack (a guard against zip bombs).
inline constexpr std::size_t MAX_DOCX_PART_BYTES = 50u * 1024u * 1024u;

struct DocxParagraphs {
  std::vector<std::string> paragraphs;  // one entry per body paragraph, empty ones included
  std::string error;                    // empty on success; otherwise why the package could not be read
};

/// The text of every paragraph that sits directly in the main document's body, in order: tables,
/// content controls, text boxes, headers and footers are not read. Runs are joined; a tab reads
/// "\t", a line break "\n". A part larger than max_part_bytes once decompressed is refused unread.
DocxParagraphs read_docx_body_paragraphs(const std::string& path, std::size_t max_part_bytes = MAX_DOCX_PART_BYTES);

}  // namespace torvane
