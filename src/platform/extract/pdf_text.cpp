#include "platform/extract/pdf_text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <exception>
#include <memory>

namespace torvane {

namespace {

void discard_diagnostic(const std::string&, void*) {}

void keep_poppler_quiet() {
  // Poppler reports every syntax problem of a damaged file on standard error, which the desktop
  // program reads merged with our output.
  static const bool done = [] {
    poppler::set_debug_error_function(discard_diagnostic, nullptr);
    return true;
  }();
  (void)done;
}

std::string utf8_of(const poppler::ustring& text) {
  poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

PdfPages read_pdf_page_texts(const std::string& path) {
  keep_poppler_quiet();
  PdfPages result;
  try {
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (!document) {
      result.error = "not a readable PDF document";
      return result;
    }
    if (document->is_locked()) {
      result.error = "the PDF is password-protected";
      return result;
    }
    const int count = document->pages();
    for (int index = 0; index < count; ++index) {
      std::unique_ptr<poppler::page> page(document->create_page(index));
      // Reading order, as a person would read the page (not the layout padded with spaces).
      result.pages.push_back(page ? utf8_of(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout))
                                  : std::string());
    }
  } catch (const std::exception& error) {
    result.pages.clear();
    result.error = std::string("the PDF could not be read: ") + error.what();
  }
  return result;
}

}  // namespace torvane
