/*
 * Builds the service base addresses from environment variables: the defaults in ServiceBases stay
 * unless a variable holds a non-blank value. The lookup is passed in as a function, and
 * real_getenv is the one that reads the process environment.
 */
#include "agent/context.h"

#include <cstdlib>

#include "platform/unicode.h"

namespace torvane {

std::optional<std::string> real_getenv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

std::string strip_trailing_slashes(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

ServiceBases ServiceBases::from_environment(
    const std::function<std::optional<std::string>(const std::string&)>& getenv) {
  ServiceBases bases;
  auto apply = [&](const char* name, std::string& field) {
    if (auto value = getenv(name)) {
      std::string trimmed = trim(*value);
      if (!trimmed.empty()) field = strip_trailing_slashes(trimmed);
    }
  };
  // Ollama's own variable may be a bare host:port; our setting wins over it.
  if (auto host = getenv("OLLAMA_HOST")) {
    std::string h = trim(*host);
    if (!h.empty()) {
      if (h.find("://") == std::string::npos) h = "http://" + h;
      std::string after_scheme = h.substr(h.find("://") + 3);
      if (after_scheme.find(':') == std::string::npos) h += ":11434";
      bases.ollama = strip_trailing_slashes(h);
    }
  }
  apply("SOLVANE_OPENFDA_BASE", bases.openfda);
  apply("SOLVANE_MYCHEM_BASE", bases.mychem);
  apply("SOLVANE_MEDICAID_BASE", bases.medicaid);
  apply("SOLVANE_CTGOV_BASE", bases.ctgov);
  apply("SOLVANE_MESH_BASE", bases.mesh);
  apply("SOLVANE_NEWS_BASE", bases.news);
  apply("SOLVANE_OLLAMA_BASE", bases.ollama);
  return bases;
}

}  // namespace torvane
