#pragma once
// Size and kind of a PNG or JPEG picture (private to platform/ooxml).
#include <string>

namespace torvane::ooxml {

struct ImageInfo {
  int width = 0;
  int height = 0;
  std::string extension;  // "png" or "jpeg"
  std::string error;      // "" when the picture decoded
};

/// Decodes the whole picture (so a truncated file is caught here, not by the word processor).
ImageInfo read_image_info(const std::string& bytes);

}  // namespace torvane::ooxml
