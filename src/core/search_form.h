#pragma once
// The form of a term the FDA and CMS services are asked with. It lives below the evidence layer
// because the documents name it too, where it differs from what the user typed.
#include <string>

#include "platform/unicode.h"

namespace torvane {

/// The form of a term openFDA is asked with: plain ASCII (it answers 400 to other characters;
/// see `ascii_fold`), without double quotes or backslashes, trimmed. Empty when nothing is left.
/// NADAC's product descriptions are plain ASCII too, so it is asked with the same form.
inline std::string openfda_search_form(const std::string& term) {
  std::string form;
  // Inside a quoted phrase only the quote and the escape character keep a meaning.
  for (char c : ascii_fold(term))
    if (c != '"' && c != '\\') form += c;
  return trim(form);
}

}  // namespace torvane
