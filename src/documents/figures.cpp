/*
 * Turns a price and its pricing unit, both stored as text, into one phrase for the reports.
 */
#include "documents/figures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/text.h"
#include "platform/unicode.h"

namespace torvane {

namespace {

std::string unit_words(const std::string& unit) {
  const std::string key = trim(unit);
  if (key == "EA") return "each";
  if (key == "ML") return "per mL";
  if (key == "GM") return "per g";
  if (key.empty() || key == "N/A") return "per unit";
  return "per " + key;
}

}  // namespace

std::string price_per_unit(const std::string& price, const std::string& unit) {
  const std::string text = trim(price);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must parse: "12.5x" stops at the "x" and is printed as it came, with the unit.
  const bool plain = !text.empty() && end && *end == '\0' && std::isfinite(value) && value >= 0 && text[0] != '-';
  if (!plain) return "$" + text + " " + unit_words(unit);
  char buffer[64];
  if (value >= 0.1 || value == 0) {
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string fixed = buffer;
    const size_t dot = fixed.find('.');
    // From 1e15 up the digits stay ungrouped, so the whole part handed to atoll below fits.
    if (value >= 1e15) return "$" + fixed + " " + unit_words(unit);
    return "$" + grouped(std::atoll(fixed.substr(0, dot).c_str())) + fixed.substr(dot) + " " + unit_words(unit);
  }
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  // The floor of four characters keeps two decimals: 0.05 prints as "0.0500" and is cut to "0.05".
  std::string small = buffer;
  while (small.size() > 4 && small.back() == '0') small.pop_back();
  return "$" + small + " " + unit_words(unit);
}

}  // namespace torvane
