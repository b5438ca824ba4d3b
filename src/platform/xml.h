#pragma once
// Reading XML documents from outside services (pugixml underneath). A document type declaration
// is refused outright, so no entity declared in a DTD is ever expanded.
#include <string>
#include <vector>

namespace torvane {

struct XmlElementTexts {
  bool ok = false;
  std::string error;                           // when !ok: why the text is not acceptable XML
  std::vector<std::vector<std::string>> rows;  // per element: the texts of the asked children, in that order
  std::string root;                            // name of the document element
};

/// Every element named `element`, at any depth and in document order, up to `limit` of them; for
/// each, the text of its first child element of each name in `children` ("" when that child is
/// missing or has no text). Texts are returned as the document holds them (not trimmed).
XmlElementTexts xml_element_texts(const std::string& document, const std::string& element,
                                  const std::vector<std::string>& children, int limit);

}  // namespace torvane
