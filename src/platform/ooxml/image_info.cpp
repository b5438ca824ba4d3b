/*
 * Identifies a picture by its leading bytes and then decodes it with a private copy of stb_image,
 * keeping the size and dropping the pixels.
 */
#include "platform/ooxml/image_info.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

#include <climits>

namespace torvane::ooxml {

// Failures are reported in `error`, not thrown. `extension` may already be set by then, so test
// `error` first.
ImageInfo read_image_info(const std::string& bytes) {
  ImageInfo info;
  if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
    info.extension = "png";
  } else if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) {
    info.extension = "jpeg";
  } else {
    info.error = "not a PNG or JPEG image";
    return info;
  }
  // stb_image takes the length as an int, so the cast below needs this bound.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    info.error = "image too large";
    return info;
  }
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &info.width, &info.height, &channels, 0);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    info.error = std::string("cannot decode the image: ") + (reason ? reason : "unknown error");
    return info;
  }
  stbi_image_free(pixels);
  if (info.width <= 0 || info.height <= 0) info.error = "image has no size";
  return info;
}

}  // namespace torvane::ooxml
