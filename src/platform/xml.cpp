#include "platform/xml.h"

#include <pugixml.hpp>

#include <string_view>

namespace torvane {

XmlElementTexts xml_element_texts(const std::string& document, const std::string& element,
                                  const std::vector<std::string>& children, int limit) {
  XmlElementTexts result;
  pugi::xml_document doc;
  // pugixml never expands entities declared in a DTD; keeping the DOCTYPE as a node lets us refuse
  // such documents instead of passing unexpanded references on as text.
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  const pugi::xml_parse_result parsed = doc.load_buffer(document.data(), document.size(), options);
  if (!parsed) {
    result.error =
        std::string("malformed XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
    return result;
  }
  for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_doctype) {
      result.error = "document type declarations are not accepted";
      return result;
    }
  }
  // Depth-first in document order with an explicit stack: deeply nested input cannot exhaust the call stack.
  std::vector<pugi::xml_node> stack;
  for (pugi::xml_node child = doc.last_child(); child; child = child.previous_sibling()) stack.push_back(child);
  while (!stack.empty() && static_cast<int>(result.rows.size()) < limit) {
    pugi::xml_node node = stack.back();
    stack.pop_back();
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) == element) {
      std::vector<std::string> texts;
      for (const auto& name : children) texts.emplace_back(node.child(name.c_str()).text().get());
      result.rows.push_back(std::move(texts));
    }
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) stack.push_back(child);
  }
  result.root = doc.document_element().name();
  result.ok = true;
  return result;
}

}  // namespace torvane
