#pragma once
// Class-to-product expansion and candidate verification.
#include <string>

#include "agent/context.h"
#include "platform/json.h"

namespace torvane {

Json expand_class_to_products(Context& ctx, const std::string& molecule, const std::string& context,
                              const std::string& entity_type, bool use_ollama);

}  // namespace torvane
