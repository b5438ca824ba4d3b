// parse_json and the writers that walk what it returns.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvane;
  std::string error;
  auto value = parse_json(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!value) return 0;
  std::string line = dump_protocol_json(*value);
  if (line.find('\n') != std::string::npos) __builtin_trap();
  if (!parse_json(line)) __builtin_trap();  // the protocol form reads back
  dump_pretty_json(*value);
  string_items(*value, "a");
  integer_member(*value, "n");
  return 0;
}
