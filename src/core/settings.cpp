#include "core/settings.h"

#include "platform/unicode.h"

namespace torvane {

std::string get_ollama_model(const std::optional<std::string>& env_value) {
  if (!env_value) return DEFAULT_OLLAMA_MODEL;
  std::string value = trim(*env_value);
  return value.empty() ? DEFAULT_OLLAMA_MODEL : value;
}

int get_ollama_timeout(const std::optional<std::string>& env_value) {
  if (!env_value) return DEFAULT_OLLAMA_TIMEOUT;
  std::string value = trim(*env_value);
  if (value.empty()) return DEFAULT_OLLAMA_TIMEOUT;
  size_t i = 0;
  if (value[0] == '+' || value[0] == '-') i = 1;
  if (i == value.size()) return DEFAULT_OLLAMA_TIMEOUT;
  for (size_t j = i; j < value.size(); ++j)
    if (value[j] < '0' || value[j] > '9') return DEFAULT_OLLAMA_TIMEOUT;
  try {
    return std::stoi(value);
  } catch (...) {
    return DEFAULT_OLLAMA_TIMEOUT;
  }
}

std::optional<std::string> get_openfda_api_key(const std::optional<std::string>& env_value) {
  if (!env_value) return std::nullopt;
  std::string value = trim(*env_value);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace torvane
