// OLLAMA_HOST as the model server's address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/context.h"

// Traps if a host value, even an empty one, leaves the Ollama base address empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvane;
  const std::string value(reinterpret_cast<const char*>(data), size);
  // Other variables read as unset, so the machine's own environment cannot change the result.
  ServiceBases bases = ServiceBases::from_environment([&](const std::string& name) -> std::optional<std::string> {
    if (name == "OLLAMA_HOST") return value;
    return std::nullopt;
  });
  if (bases.ollama.empty()) __builtin_trap();
  return 0;
}
