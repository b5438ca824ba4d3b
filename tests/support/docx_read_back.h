#pragma once
// A saved .docx read back the way a reader meets it: the main part's paragraphs, styles, tables,
// bookmarks and links, and the chart parts, for tests that check what a renderer wrote.
#include <algorithm>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "package_reader.h"

namespace torvane::testing {

/// The text of a WordprocessingML element: every w:t below it, joined.
inline std::string docx_text_of(const pugi::xml_node& node) {
  std::string text;
  for (auto t : node.select_nodes(".//w:t")) text += t.node().text().get();
  return text;
}

struct DocxReadBack {
  using Strings = std::vector<std::string>;

  std::string path;
  std::string xml;                                          // word/document.xml as saved; "" when unreadable
  Strings paragraphs;                                       // every body paragraph's text, in order
  Strings every_paragraph;                                  // the same with the paragraphs of table cells
  std::vector<std::pair<std::string, std::string>> styled;  // style and text of every styled body paragraph
  std::vector<std::pair<std::string, long>> bookmarks;      // name and id of every bookmark, in order
  Strings anchors;                                          // internal link targets, in order
  Strings external_links;                                   // the main part's outside link targets
  std::vector<std::vector<Strings>> tables;                 // every body table: rows of cell texts
  Strings charts;                                           // word/charts/chartN.xml, from 1 on
  Strings drawing_descriptions;                             // the alt text of every inline drawing

  bool has(const std::string& text) const {
    return std::find(paragraphs.begin(), paragraphs.end(), text) != paragraphs.end();
  }
  bool mentions(const std::string& piece) const {
    return std::any_of(paragraphs.begin(), paragraphs.end(),
                       [&](const std::string& p) { return p.find(piece) != std::string::npos; });
  }
  /// Some drawing's alternative text holds `piece` (a chart's figures are in its bars, not its text).
  bool pictures(const std::string& piece) const {
    return std::any_of(drawing_descriptions.begin(), drawing_descriptions.end(),
                       [&](const std::string& d) { return d.find(piece) != std::string::npos; });
  }
  Strings with_style(const std::string& style) const {
    Strings texts;
    for (const auto& [s, text] : styled)
      if (s == style) texts.push_back(text);
    return texts;
  }
  /// The paragraphs after the first one equal to `heading`, up to the next that starts with `until`.
  Strings after(const std::string& heading, const std::string& until) const {
    auto it = std::find(paragraphs.begin(), paragraphs.end(), heading);
    Strings out;
    if (it == paragraphs.end()) return out;
    for (++it; it != paragraphs.end() && it->rfind(until, 0) != 0; ++it) out.push_back(*it);
    return out;
  }
};

/// Reads back the package at `path`; a file that is no package reads as an empty document.
inline DocxReadBack read_docx(const std::string& path) {
  DocxReadBack out;
  out.path = path;
  out.xml = ooxml::read_package_part(path, "word/document.xml").value_or("");
  pugi::xml_document xml;
  xml.load_string(out.xml.c_str());
  for (auto p : xml.select_nodes("//w:body/w:p")) {
    const std::string text = docx_text_of(p.node());
    out.paragraphs.push_back(text);
    std::string style = p.node().child("w:pPr").child("w:pStyle").attribute("w:val").value();
    if (!style.empty()) out.styled.emplace_back(std::move(style), text);
  }
  for (auto p : xml.select_nodes("//w:body//w:p")) out.every_paragraph.push_back(docx_text_of(p.node()));
  for (auto t : xml.select_nodes("//w:body/w:tbl")) {
    out.tables.emplace_back();
    for (auto row : t.node().select_nodes("w:tr")) {
      out.tables.back().emplace_back();
      for (auto cell : row.node().select_nodes("w:tc")) out.tables.back().back().push_back(docx_text_of(cell.node()));
    }
  }
  for (auto b : xml.select_nodes("//w:bookmarkStart"))
    out.bookmarks.emplace_back(b.node().attribute("w:name").value(), b.node().attribute("w:id").as_int());
  for (auto h : xml.select_nodes("//w:hyperlink[@w:anchor]"))
    out.anchors.push_back(h.node().attribute("w:anchor").value());
  pugi::xml_document rels;
  rels.load_string(ooxml::read_package_part(path, "word/_rels/document.xml.rels").value_or("").c_str());
  for (auto r : rels.select_nodes("//*[@TargetMode='External']"))
    out.external_links.push_back(r.node().attribute("Target").value());
  for (size_t i = 1;; ++i) {
    auto chart = ooxml::read_package_part(path, "word/charts/chart" + std::to_string(i) + ".xml");
    if (!chart) break;
    out.charts.push_back(*chart);
  }
  for (auto d : xml.select_nodes("//wp:inline/wp:docPr"))
    out.drawing_descriptions.push_back(d.node().attribute("descr").value());
  return out;
}

}  // namespace torvane::testing
