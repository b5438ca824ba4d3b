#pragma once
// Page text of a PDF document.
#include <string>
#include <vector>

namespace torvane {

struct PdfPages {
  std::vector<std::string> pages;  // UTF-8 text of each page in order; "" for a page without text
  std::string error;               // empty on success; otherwise why the document could not be read
};

/// The text of every page, in reading order. Never throws; the PDF library's own diagnostics are
/// kept off the standard streams (they would mix with the agent's protocol lines).
PdfPages read_pdf_page_texts(const std::string& path);

}  // namespace torvane
