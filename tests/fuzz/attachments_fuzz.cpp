// The attachment text readers (.docx paragraphs, .pdf pages) on whatever bytes a file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/extract/docx_text.h"
#include "platform/extract/pdf_text.h"
#include "temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvane;
  static const testing::TempFolder folder("torvane-fuzz");
  static const std::string path = folder / "attachment";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // The first byte picks the reader, so each grows its own inputs.
  if (size > 0 && data[0] == '%') {
    read_pdf_page_texts(path);
  } else {
    read_docx_body_paragraphs(path, 1u << 20);
  }
  std::remove(path.c_str());
  return 0;
}
