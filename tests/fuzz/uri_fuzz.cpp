// Link targets: whatever the text, the encoded form is a valid URI or there is none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto encoded = encode_uri(text);
  if (encoded && !is_valid_uri(*encoded)) __builtin_trap();
  if (is_valid_uri(text) && encode_uri(text) != std::string(text)) __builtin_trap();  // valid stays as it is
  return 0;
}
