// The command line of torvane: arguments separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "agent/cli.h"

// Splits the bytes at each NUL and traps if parse_command_line asks to exit with a code other than
// 0 or 2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvane;
  // One empty argument up front keeps args.back() valid, so empty input gives one empty argument.
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  std::ostringstream out, err;
  ParseResult parsed =
      parse_command_line(args, {"pre_screen", "asset_valuation_fto", "competitive_intel", "derisking"}, out, err);
  if (parsed.exit_code && *parsed.exit_code != 0 && *parsed.exit_code != 2) __builtin_trap();
  return 0;
}
