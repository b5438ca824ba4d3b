/*
 * Builds a run's service addresses and reference-file settings from environment variables laid
 * over the defaults in the structs. Both from_environment functions take the lookup as a
 * parameter, so real_getenv is just one possible source of values. An address variable that is
 * unset or blank after trimming leaves its default in place.
 */
#include "core/context.h"

#include <algorithm>
#include <cstdlib>

#include "platform/unicode.h"

namespace torvane {

std::optional<std::string> real_getenv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Unset and empty stay distinct here: a variable set to nothing comes back as an empty string,
  // and the callers decide that it does not count.
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

// The fixed paths appended to a base start with their own slash, as "/api/generate" does, so one
// left here would be doubled.
std::string strip_trailing_slashes(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Whether host[:port] names a port; "[::1]" does not, "[::1]:8080" and "box:8080" do.
bool names_port(const std::string& hostport) {
  if (!hostport.empty() && hostport.front() == '[') {
    auto close = hostport.find(']');
    return close != std::string::npos && close + 1 < hostport.size() && hostport[close + 1] == ':';
  }
  return hostport.find(':') != std::string::npos;
}

std::optional<std::string> ollama_host_base(const std::string& value) {
  if (value.empty()) return std::nullopt;
  if (value.find("://") != std::string::npos) return value;
  auto slash = value.find('/');
  std::string hostport = value.substr(0, slash);
  std::string rest = slash == std::string::npos ? "" : value.substr(slash);
  if (hostport.empty()) return std::nullopt;
  // A bare IPv6 address ("::1") needs brackets before a port can follow it.
  if (hostport.front() != '[' && std::count(hostport.begin(), hostport.end(), ':') > 1) hostport = "[" + hostport + "]";
  if (hostport.front() == ':') hostport = "127.0.0.1" + hostport;  // ":8080": this machine
  if (!names_port(hostport)) hostport += ":11434";
  return "http://" + hostport + rest;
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
  // Ollama's own variable, read the way Ollama's client reads it: a bare host[:port] means
  // http on port 11434; with a scheme the scheme's own default port applies. Our setting wins.
  if (auto host = getenv("OLLAMA_HOST")) {
    if (auto base = ollama_host_base(trim(*host))) bases.ollama = strip_trailing_slashes(*base);
  }
  apply("SOLVANE_OPENFDA_BASE", bases.openfda);
  apply("SOLVANE_MYCHEM_BASE", bases.mychem);
  apply("SOLVANE_MEDICAID_BASE", bases.medicaid);
  apply("SOLVANE_CTGOV_BASE", bases.ctgov);
  apply("SOLVANE_MESH_BASE", bases.mesh);
  apply("SOLVANE_NEWS_BASE", bases.news);
  // Applied after OLLAMA_HOST so that it overwrites that value when both are set.
  apply("SOLVANE_OLLAMA_BASE", bases.ollama);
  return bases;
}

ReferenceFiles ReferenceFiles::from_environment(
    const std::function<std::optional<std::string>(const std::string&)>& getenv) {
  ReferenceFiles files;
  auto apply = [&](const char* name, std::string& field) {
    if (auto value = getenv(name)) {
      std::string trimmed = trim(*value);
      if (!trimmed.empty()) field = trimmed;
    }
  };
  apply("SOLVANE_ORANGEBOOK_URL", files.orange_book_url);
  apply("SOLVANE_PURPLEBOOK_URL", files.purple_book_url);
  apply("SOLVANE_PURPLEBOOK_PAGE_URL", files.purple_book_page_url);
  std::string cache;
  // A relative XDG_CACHE_HOME is passed over in favour of HOME; with neither usable, the cache
  // lands below the working directory.
  if (auto xdg = getenv("XDG_CACHE_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    cache = *xdg;
  else if (auto home = getenv("HOME"); home && !home->empty())
    cache = *home + "/.cache";
  else
    cache = ".cache";
  files.cache_dir = cache + "/torvane/reference";
  return files;
}

}  // namespace torvane
