#include "platform/ooxml/docx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>

#include "platform/files.h"
#include "platform/ooxml/docx_template.h"
#include "platform/ooxml/image_info.h"
#include "platform/ooxml/package.h"
#include "platform/unicode.h"

namespace torvane::ooxml {

struct Part {
  Document::Impl* owner = nullptr;
  std::string name;
  std::string content_type;
  pugi::xml_document xml;
  std::vector<Relationship> relationships;

  std::string add_relationship(const std::string& type, const std::string& target, bool external) {
    return append_relationship(relationships, type, target, external);
  }
};

struct MediaItem {
  std::string name;  // word/media/image1.png
  std::string bytes;
};

// A part the writer stores as given (charts).
struct ExtraPart {
  std::string name;
  std::string content_type;
  std::string bytes;
};

struct Document::Impl {
  Document* self = nullptr;
  Part document;
  std::unique_ptr<Part> header;
  std::unique_ptr<Part> footer;
  std::vector<MediaItem> media;
  std::vector<ExtraPart> extra_parts;
  CoreProperties core;
  unsigned next_drawing_id = 1;
  // The body's w:sectPr, remembered so that appending a block does not walk the whole body.
  pugi::xml_node_struct* section = nullptr;

  // Forgets the section properties when `removed` is them or holds them.
  void forget_if_removed(pugi::xml_node_struct* removed) {
    for (pugi::xml_node n(section); n; n = n.parent()) {
      if (n.internal_object() == removed) {
        section = nullptr;
        return;
      }
    }
  }
};

namespace {

using pugi::xml_node;

xml_node node_of(pugi::xml_node_struct* n) { return xml_node(n); }

// Schema order of the children of w:pPr (CT_PPr) and w:rPr (EG_RPrBase), and of w:pBdr.
// clang-format off
const std::vector<std::string>& ppr_order() {
  static const std::vector<std::string> order = {
      "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl",
      "w:numPr", "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens",
      "w:kinsoku", "w:wordWrap", "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN",
      "w:bidi", "w:adjustRightInd", "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing",
      "w:mirrorIndents", "w:suppressOverlap", "w:jc", "w:textDirection", "w:textAlignment",
      "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"};
  return order;
}
const std::vector<std::string>& rpr_order() {
  static const std::vector<std::string> order = {
      "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike",
      "w:dstrike", "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid",
      "w:vanish", "w:webHidden", "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs",
      "w:highlight", "w:u", "w:effect", "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs",
      "w:em", "w:lang", "w:eastAsianLayout", "w:specVanish", "w:oMath"};
  return order;
}
const std::vector<std::string>& pbdr_order() {
  static const std::vector<std::string> order = {"w:top", "w:left", "w:bottom", "w:right", "w:between", "w:bar"};
  return order;
}
const std::vector<std::string>& tcpr_order() {
  static const std::vector<std::string> order = {"w:cnfStyle", "w:tcW",    "w:gridSpan", "w:hMerge",
                                                 "w:vMerge",   "w:tcBorders", "w:shd",   "w:noWrap",
                                                 "w:tcMar",    "w:textDirection", "w:tcFitText", "w:vAlign",
                                                 "w:hideMark"};
  return order;
}
// clang-format on

// The properties element that must be the first child of its container (w:pPr, w:rPr, w:tcPr, w:tblPr).
xml_node first_properties(xml_node parent, const char* name) {
  if (xml_node existing = parent.child(name)) return existing;
  return parent.prepend_child(name);
}

std::string half_points(double points) { return std::to_string(static_cast<long long>(points * 2)); }
std::string twips(double points) { return std::to_string(std::lround(points * 20)); }

// Appends `text` to a run as w:t / w:br / w:tab children. Each w:t keeps its spaces.
void append_run_text(xml_node run, const std::string& raw) {
  std::optional<std::string> cleaned;
  if (!is_xml_safe(raw)) cleaned = xml_safe_text(raw);
  const std::string_view text = cleaned ? std::string_view(*cleaned) : std::string_view(raw);
  size_t start = 0;
  auto flush = [&](size_t end) {
    if (end > start) {
      xml_node t = run.append_child("w:t");
      t.append_attribute("xml:space") = "preserve";
      t.text().set(text.data() + start, end - start);
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n' && c != '\t') continue;
    flush(i);
    run.append_child(c == '\t' ? "w:tab" : "w:br");
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  flush(text.size());
}

void collect_text(xml_node node, std::string& out) {
  for (xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    std::string name = child.name();
    if (name == "w:t") {
      out += child.text().get();
    } else if (name == "w:tab") {
      out += '\t';
    } else if (name == "w:br") {
      out += '\n';
    } else if (name != "w:instrText") {
      collect_text(child, out);
    }
  }
}

// Content added to a paragraph goes ahead of the closing w:bookmarkEnd elements, so a bookmark
// that spans the paragraph keeps spanning it.
xml_node append_paragraph_content(xml_node p, const char* name) {
  xml_node last = p.last_child();
  xml_node before;
  while (last && std::strcmp(last.name(), "w:bookmarkEnd") == 0) {
    before = last;
    last = last.previous_sibling();
  }
  return before ? p.insert_child_before(name, before) : p.append_child(name);
}

void declare_namespaces(xml_node root) {
  root.append_attribute("xmlns:w") = templ::NS_W;
  root.append_attribute("xmlns:r") = NS_R;
  root.append_attribute("xmlns:wp") = templ::NS_WP;
  root.append_attribute("xmlns:a") = NS_A;
  root.append_attribute("xmlns:pic") = templ::NS_PIC;
}

// A drawing of cx by cy EMU in line with the run's text, numbered `id`; returns its
// a:graphicData, which the caller fills with the graphic of kind `uri`.
xml_node append_inline_drawing(xml_node run, long long cx, long long cy, unsigned id, const std::string& name,
                               const std::string& description, const std::string& uri, bool lock_aspect) {
  xml_node inline_ = run.append_child("w:drawing").append_child("wp:inline");
  for (const char* d : {"distT", "distB", "distL", "distR"}) inline_.append_attribute(d) = "0";
  xml_node extent = inline_.append_child("wp:extent");
  extent.append_attribute("cx") = cx;
  extent.append_attribute("cy") = cy;
  xml_node doc_pr = inline_.append_child("wp:docPr");
  doc_pr.append_attribute("id") = id;
  set_attr(doc_pr, "name", name);
  set_attr(doc_pr, "descr", description);
  xml_node frame = inline_.append_child("wp:cNvGraphicFramePr");
  if (lock_aspect) frame.append_child("a:graphicFrameLocks").append_attribute("noChangeAspect") = "1";
  xml_node data = inline_.append_child("a:graphic").append_child("a:graphicData");
  set_attr(data, "uri", uri);
  return data;
}

// An empty paragraph that exists only while a part is written, for a block the saved part needs
// and the document as built does not hold. Writing thus needs no copy of the tree.
class TransientParagraph {
 public:
  TransientParagraph(xml_node parent, xml_node before)
      : parent_(parent), paragraph_(before ? parent.insert_child_before("w:p", before) : parent.append_child("w:p")) {}
  ~TransientParagraph() {
    if (paragraph_) parent_.remove_child(paragraph_);
  }
  TransientParagraph(const TransientParagraph&) = delete;
  TransientParagraph& operator=(const TransientParagraph&) = delete;

 private:
  xml_node parent_;
  xml_node paragraph_;
};

std::unique_ptr<Part> new_header_footer(Document::Impl* owner, const char* root_name, const std::string& name,
                                        const char* content_type) {
  auto part = std::make_unique<Part>();
  part->owner = owner;
  part->name = name;
  part->content_type = content_type;
  declare_namespaces(part->xml.append_child(root_name));
  return part;
}

}  // namespace

// ---------------------------------------------------------------- text

// ---------------------------------------------------------------- Element

std::string Element::name() const { return node_ ? node_of(node_).name() : ""; }

std::string Element::attribute(const std::string& name) const {
  return node_ ? node_of(node_).attribute(name.c_str()).value() : "";
}

void Element::set_attribute(const std::string& name, const std::string& value) {
  if (node_) set_attr(node_of(node_), name.c_str(), value);
}

Element Element::append_child(const std::string& name) {
  if (!node_) return {};
  return Element(part_, node_of(node_).append_child(name.c_str()).internal_object());
}

Element Element::prepend_child(const std::string& name) {
  if (!node_) return {};
  return Element(part_, node_of(node_).prepend_child(name.c_str()).internal_object());
}

Element Element::insert_child_after(const std::string& name, const Element& sibling) {
  if (!node_ || !sibling.node_) return {};
  return Element(part_, node_of(node_).insert_child_after(name.c_str(), node_of(sibling.node_)).internal_object());
}

bool Element::append_moved(const Element& child) {
  if (!node_ || !child.node_ || child.part_ != part_) return false;
  return static_cast<bool>(node_of(node_).append_move(node_of(child.node_)));
}

void Element::remove() {
  if (!node_) return;
  if (part_ && part_->owner) part_->owner->forget_if_removed(node_);
  xml_node n = node_of(node_);
  n.parent().remove_child(n);
  node_ = nullptr;
}

void Element::append_text(const std::string& text) {
  if (node_) append_run_text(node_of(node_), text);
}

Element Element::parent() const {
  if (!node_) return {};
  xml_node p = node_of(node_).parent();
  if (!p || p.type() != pugi::node_element) return {};
  return Element(part_, p.internal_object());
}

Element Element::first_child(const std::string& name) const {
  if (!node_) return {};
  for (xml_node c = node_of(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && (name.empty() || name == c.name()))
      return Element(part_, c.internal_object());
  }
  return {};
}

std::vector<Element> Element::children(const std::string& name) const {
  std::vector<Element> result;
  if (!node_) return result;
  for (xml_node c = node_of(node_).first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && (name.empty() || name == c.name())) {
      result.push_back(Element(part_, c.internal_object()));
    }
  }
  return result;
}

std::string Element::text() const {
  std::string out;
  if (!node_) return out;
  xml_node n = node_of(node_);
  if (std::strcmp(n.name(), "w:t") == 0) return n.text().get();
  collect_text(n, out);
  return out;
}

Document* Element::document() const { return part_ && part_->owner ? part_->owner->self : nullptr; }

std::string Element::xml() const {
  if (!node_) return "";
  std::string out;
  StringWriter writer(out);
  node_of(node_).print(writer, "", pugi::format_raw);
  return out;
}

// ---------------------------------------------------------------- Run

Element Run::property(const std::string& name) {
  if (!node_) return {};
  xml_node rpr = first_properties(node_of(node_), "w:rPr");
  return Element(part_, ordered_child(rpr, name, rpr_order()).internal_object());
}

Run& Run::set_bold(bool on) {
  Element b = property("w:b");
  if (on) {
    node_of(b.node_).remove_attribute("w:val");
  } else {
    b.set_attribute("w:val", "0");
  }
  return *this;
}

Run& Run::set_italic(bool on) {
  Element i = property("w:i");
  if (on) {
    node_of(i.node_).remove_attribute("w:val");
  } else {
    i.set_attribute("w:val", "0");
  }
  return *this;
}

Run& Run::set_size(double points) {
  property("w:sz").set_attribute("w:val", half_points(points));
  return *this;
}

Run& Run::set_color(const std::string& rgb) {
  property("w:color").set_attribute("w:val", rgb);
  return *this;
}

Run& Run::set_underline(const std::string& kind) {
  property("w:u").set_attribute("w:val", kind);
  return *this;
}

Run& Run::add_text(const std::string& text) {
  append_text(text);
  return *this;
}

Run& Run::add_tab() {
  if (node_) node_of(node_).append_child("w:tab");
  return *this;
}

Run& Run::add_break(const std::string& type) {
  if (!node_) return *this;
  xml_node br = node_of(node_).append_child("w:br");
  if (!type.empty()) br.append_attribute("w:type") = type.c_str();
  return *this;
}

Run& Run::add_field_char(const std::string& type) {
  if (!node_) return *this;
  node_of(node_).append_child("w:fldChar").append_attribute("w:fldCharType") = type.c_str();
  return *this;
}

Run& Run::add_instruction_text(const std::string& instruction) {
  if (!node_) return *this;
  xml_node instr = node_of(node_).append_child("w:instrText");
  instr.append_attribute("xml:space") = "preserve";
  instr.text().set(xml_safe_text(instruction).c_str());
  return *this;
}

std::string Run::add_picture(const std::string& image_path, double width_inches) {
  std::optional<std::string> bytes = read_file(image_path);
  if (!bytes) return "cannot read " + image_path;
  size_t slash = image_path.find_last_of('/');
  return add_picture_data(*bytes, slash == std::string::npos ? image_path : image_path.substr(slash + 1), width_inches);
}

std::string Run::add_picture_data(const std::string& bytes, const std::string& file_name, double width_inches) {
  if (!node_ || !part_ || !part_->owner) return "no run to hold the picture";
  ImageInfo info = read_image_info(bytes);
  if (!info.error.empty()) return info.error;
  if (!(width_inches > 0)) return "picture width must be positive";

  Document::Impl& impl = *part_->owner;
  std::string media_name = "word/media/image" + std::to_string(impl.media.size() + 1) + "." + info.extension;
  impl.media.push_back({media_name, bytes});
  std::string rid = part_->add_relationship(templ::REL_IMAGE, media_name.substr(5), false);

  constexpr double EMU_PER_INCH = 914400;
  long long cx = std::llround(width_inches * EMU_PER_INCH);
  long long cy = std::llround(width_inches * EMU_PER_INCH * info.height / info.width);
  const unsigned id = impl.next_drawing_id++;
  const std::string name = xml_safe_text(file_name);
  xml_node data =
      append_inline_drawing(node_of(node_), cx, cy, id, "Picture " + std::to_string(id), name, templ::NS_PIC, true);
  xml_node pic = data.append_child("pic:pic");
  xml_node nv = pic.append_child("pic:nvPicPr");
  xml_node c_nv_pr = nv.append_child("pic:cNvPr");
  c_nv_pr.append_attribute("id") = "0";
  c_nv_pr.append_attribute("name") = name.c_str();
  nv.append_child("pic:cNvPicPr");
  xml_node fill = pic.append_child("pic:blipFill");
  fill.append_child("a:blip").append_attribute("r:embed") = rid.c_str();
  fill.append_child("a:stretch").append_child("a:fillRect");
  xml_node sp_pr = pic.append_child("pic:spPr");
  xml_node xfrm = sp_pr.append_child("a:xfrm");
  xml_node off = xfrm.append_child("a:off");
  off.append_attribute("x") = "0";
  off.append_attribute("y") = "0";
  xml_node ext = xfrm.append_child("a:ext");
  ext.append_attribute("cx") = cx;
  ext.append_attribute("cy") = cy;
  xml_node geom = sp_pr.append_child("a:prstGeom");
  geom.append_attribute("prst") = "rect";
  geom.append_child("a:avLst");
  return "";
}

Element Run::add_inline_graphic(const std::string& uri, long long cx, long long cy, const std::string& name,
                                const std::string& description) {
  if (!node_ || !part_ || !part_->owner) return {};
  xml_node data =
      append_inline_drawing(node_of(node_), cx, cy, part_->owner->next_drawing_id++, name, description, uri, false);
  return Element(part_, data.internal_object());
}

// ---------------------------------------------------------------- Hyperlink

Run Hyperlink::add_run(const std::string& text) {
  if (!node_) return {};
  Run run(Element(part_, node_of(node_).append_child("w:r").internal_object()));
  if (!text.empty()) run.add_text(text);
  return run;
}

// ---------------------------------------------------------------- Paragraph

Element Paragraph::property(const std::string& name) {
  if (!node_) return {};
  xml_node ppr = first_properties(node_of(node_), "w:pPr");
  return Element(part_, ordered_child(ppr, name, ppr_order()).internal_object());
}

Paragraph& Paragraph::set_style(const std::string& style_name) {
  for (const auto& style : templ::STYLE_NAMES) {
    if (style_name == style.name) {
      property("w:pStyle").set_attribute("w:val", style.id);
      return *this;
    }
  }
  throw std::invalid_argument("no paragraph style named \"" + style_name + "\" in the template");
}

Paragraph& Paragraph::set_alignment(Alignment alignment) {
  const char* value = "left";
  switch (alignment) {
    case Alignment::left: value = "left"; break;
    case Alignment::center: value = "center"; break;
    case Alignment::right: value = "right"; break;
    case Alignment::both: value = "both"; break;
  }
  property("w:jc").set_attribute("w:val", value);
  return *this;
}

Paragraph& Paragraph::set_space_before(double points) {
  property("w:spacing").set_attribute("w:before", twips(points));
  return *this;
}

Paragraph& Paragraph::set_space_after(double points) {
  property("w:spacing").set_attribute("w:after", twips(points));
  return *this;
}

Paragraph& Paragraph::set_shading(const std::string& fill_rgb) {
  Element shd = property("w:shd");
  shd.set_attribute("w:val", "clear");
  shd.set_attribute("w:color", "auto");
  shd.set_attribute("w:fill", fill_rgb);
  return *this;
}

Paragraph& Paragraph::set_bottom_border(const std::string& color_rgb, int size, int space) {
  Element bdr = property("w:pBdr");
  Element bottom(part_, ordered_child(node_of(bdr.node_), "w:bottom", pbdr_order()).internal_object());
  bottom.set_attribute("w:val", "single");
  bottom.set_attribute("w:sz", std::to_string(size));
  bottom.set_attribute("w:space", std::to_string(space));
  bottom.set_attribute("w:color", color_rgb);
  return *this;
}

Run Paragraph::add_run(const std::string& text) {
  if (!node_) return {};
  Run run(Element(part_, append_paragraph_content(node_of(node_), "w:r").internal_object()));
  if (!text.empty()) run.add_text(text);
  return run;
}

Hyperlink Paragraph::add_external_hyperlink(const std::string& url) {
  if (!node_ || !part_) return {};
  std::string target = external_target(url);
  if (target.empty()) return {};  // no valid link can be written; the caller keeps the text plain
  std::string rid = part_->add_relationship(REL_HYPERLINK, target, true);
  Hyperlink link(Element(part_, append_paragraph_content(node_of(node_), "w:hyperlink").internal_object()));
  link.set_attribute("r:id", rid);
  return link;
}

Hyperlink Paragraph::add_internal_hyperlink(const std::string& anchor) {
  if (!node_) return {};
  Hyperlink link(Element(part_, append_paragraph_content(node_of(node_), "w:hyperlink").internal_object()));
  link.set_attribute("w:anchor", anchor);
  return link;
}

void Paragraph::add_bookmark(const std::string& name, long long id) {
  if (!node_) return;
  xml_node p = node_of(node_);
  xml_node ppr = p.child("w:pPr");
  xml_node start = ppr ? p.insert_child_after("w:bookmarkStart", ppr) : p.prepend_child("w:bookmarkStart");
  std::string id_text = std::to_string(id);
  start.append_attribute("w:id") = id_text.c_str();
  set_attr(start, "w:name", name);
  p.append_child("w:bookmarkEnd").append_attribute("w:id") = id_text.c_str();
}

Element Paragraph::add_simple_field(const std::string& instruction, const std::string& placeholder) {
  if (!node_) return {};
  xml_node field = append_paragraph_content(node_of(node_), "w:fldSimple");
  set_attr(field, "w:instr", instruction);
  xml_node run = field.append_child("w:r");
  if (!placeholder.empty()) append_run_text(run, placeholder);
  return Element(part_, field.internal_object());
}

std::vector<Run> Paragraph::runs() const {
  std::vector<Run> result;
  for (const Element& e : children("w:r")) result.emplace_back(e);
  return result;
}

// ---------------------------------------------------------------- tables

Paragraph TableCell::first_paragraph() {
  Element p = first_child("w:p");
  return p ? Paragraph(p) : add_paragraph();
}

Paragraph TableCell::add_paragraph(const std::string& text) {
  if (!node_) return {};
  Paragraph p(append_child("w:p"));
  if (!text.empty()) p.add_run(text);
  return p;
}

TableCell& TableCell::set_shading(const std::string& fill_rgb) {
  if (!node_) return *this;
  xml_node tcpr = first_properties(node_of(node_), "w:tcPr");
  xml_node shd = ordered_child(tcpr, "w:shd", tcpr_order());
  set_attr(shd, "w:val", "clear");
  set_attr(shd, "w:color", "auto");
  set_attr(shd, "w:fill", fill_rgb);
  return *this;
}

namespace {

void add_table_row(xml_node tbl, const std::vector<int>& widths) {
  xml_node tr = tbl.append_child("w:tr");
  for (int width : widths) {
    xml_node tc = tr.append_child("w:tc");
    xml_node tcw = tc.append_child("w:tcPr").append_child("w:tcW");
    tcw.append_attribute("w:w") = width;
    tcw.append_attribute("w:type") = "dxa";
    tc.append_child("w:p");
  }
}

std::vector<int> grid_widths(xml_node tbl) {
  std::vector<int> widths;
  for (xml_node col : tbl.child("w:tblGrid").children("w:gridCol")) widths.push_back(col.attribute("w:w").as_int());
  return widths;
}

}  // namespace

size_t Table::row_count() const { return children("w:tr").size(); }

size_t Table::column_count() const { return node_ ? grid_widths(node_of(node_)).size() : 0; }

TableCell Table::cell(size_t row, size_t column) {
  std::vector<Element> rows = children("w:tr");
  if (row >= rows.size()) throw std::out_of_range("table row " + std::to_string(row) + " out of range");
  std::vector<Element> cells = rows[row].children("w:tc");
  if (column >= cells.size()) throw std::out_of_range("table column " + std::to_string(column) + " out of range");
  return TableCell(cells[column]);
}

size_t Table::add_row() {
  if (!node_) return 0;
  add_table_row(node_of(node_), grid_widths(node_of(node_)));
  return row_count() - 1;
}

Table& Table::set_column_widths(const std::vector<double>& inches) {
  if (!node_) return *this;
  xml_node tbl = node_of(node_);
  std::vector<xml_node> cols;
  for (xml_node col : tbl.child("w:tblGrid").children("w:gridCol")) cols.push_back(col);
  for (size_t i = 0; i < cols.size() && i < inches.size(); ++i) {
    int width = static_cast<int>(std::lround(inches[i] * 1440));
    cols[i].attribute("w:w") = width;
    for (xml_node tr : tbl.children("w:tr")) {
      size_t c = 0;
      for (xml_node tc : tr.children("w:tc")) {
        if (c++ == i) tc.child("w:tcPr").child("w:tcW").attribute("w:w") = width;
      }
    }
  }
  return *this;
}

// ---------------------------------------------------------------- header and footer

Paragraph HeaderFooter::first_paragraph() {
  if (!part_) return {};
  xml_node root = part_->xml.document_element();
  if (xml_node p = root.child("w:p")) return Paragraph(Element(part_, p.internal_object()));
  return add_paragraph();
}

Paragraph HeaderFooter::add_paragraph(const std::string& text) {
  if (!part_) return {};
  Paragraph p(Element(part_, part_->xml.document_element().append_child("w:p").internal_object()));
  if (!text.empty()) p.add_run(text);
  return p;
}

std::vector<Paragraph> HeaderFooter::paragraphs() const {
  std::vector<Paragraph> result;
  if (!part_) return result;
  for (xml_node p : part_->xml.document_element().children("w:p"))
    result.emplace_back(Element(part_, p.internal_object()));
  return result;
}

std::string HeaderFooter::xml() const { return part_ ? serialize_part(part_->xml) : ""; }

// ---------------------------------------------------------------- Document

Document::Document() : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  Part& doc = impl_->document;
  doc.owner = impl_.get();
  doc.name = "word/document.xml";
  doc.content_type = templ::CT_MAIN;
  xml_node root = doc.xml.append_child("w:document");
  declare_namespaces(root);
  xml_node sect = root.append_child("w:body").append_child("w:sectPr");
  impl_->section = sect.internal_object();
  xml_node size = sect.append_child("w:pgSz");
  size.append_attribute("w:w") = templ::PAGE_WIDTH;
  size.append_attribute("w:h") = templ::PAGE_HEIGHT;
  xml_node margins = sect.append_child("w:pgMar");
  for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) margins.append_attribute(side) = templ::MARGIN;
  margins.append_attribute("w:header") = 720;
  margins.append_attribute("w:footer") = 720;
  margins.append_attribute("w:gutter") = 0;
  sect.append_child("w:cols").append_attribute("w:space") = 720;
  sect.append_child("w:docGrid").append_attribute("w:linePitch") = 360;
  doc.add_relationship(templ::REL_STYLES, "styles.xml", false);
  doc.add_relationship(templ::REL_NUMBERING, "numbering.xml", false);
  doc.add_relationship(templ::REL_SETTINGS, "settings.xml", false);
}

Document::~Document() = default;

Document::Document(Document&& other) noexcept : impl_(std::move(other.impl_)) {
  if (impl_) impl_->self = this;
}

Document& Document::operator=(Document&& other) noexcept {
  impl_ = std::move(other.impl_);
  if (impl_) impl_->self = this;
  return *this;
}

Element Document::body() {
  return Element(&impl_->document, impl_->document.xml.document_element().child("w:body").internal_object());
}

namespace {
// Body blocks go ahead of the section properties, which must stay the body's last child.
xml_node append_block(Document::Impl& impl, const char* name) {
  xml_node body = impl.document.xml.document_element().child("w:body");
  xml_node section(impl.section);
  if (!section || section.parent() != body) {  // moved or removed through the raw element calls
    section = body.child("w:sectPr");
    impl.section = section.internal_object();
  }
  return body.insert_child_before(name, section);
}
}  // namespace

Paragraph Document::add_paragraph(const std::string& text, const std::string& style_name) {
  Paragraph p(Element(&impl_->document, append_block(*impl_, "w:p").internal_object()));
  if (!style_name.empty()) p.set_style(style_name);
  if (!text.empty()) p.add_run(text);
  return p;
}

Paragraph Document::add_heading(const std::string& text, int level) {
  level = std::clamp(level, 0, 3);
  return add_paragraph(text, level == 0 ? "Title" : "Heading " + std::to_string(level));
}

Paragraph Document::add_page_break() {
  Paragraph p = add_paragraph();
  p.add_run().add_break("page");
  return p;
}

Table Document::add_table(size_t rows, size_t columns) {
  columns = std::max<size_t>(columns, 1);
  xml_node tbl = append_block(*impl_, "w:tbl");
  xml_node tbl_pr = tbl.append_child("w:tblPr");
  xml_node width = tbl_pr.append_child("w:tblW");
  width.append_attribute("w:w") = templ::TEXT_WIDTH;
  width.append_attribute("w:type") = "dxa";
  xml_node borders = tbl_pr.append_child("w:tblBorders");
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
    xml_node b = borders.append_child(side);
    b.append_attribute("w:val") = "single";
    b.append_attribute("w:sz") = 4;
    b.append_attribute("w:space") = 0;
    b.append_attribute("w:color") = "BFBFBF";
  }
  tbl_pr.append_child("w:tblLayout").append_attribute("w:type") = "fixed";
  std::vector<int> widths(columns, templ::TEXT_WIDTH / static_cast<int>(columns));
  xml_node grid = tbl.append_child("w:tblGrid");
  for (int w : widths) grid.append_child("w:gridCol").append_attribute("w:w") = w;
  for (size_t r = 0; r < rows; ++r) add_table_row(tbl, widths);
  return Table(Element(&impl_->document, tbl.internal_object()));
}

namespace {
void add_section_reference(Part& document, const char* reference, const std::string& rid) {
  xml_node sect = document.xml.document_element().child("w:body").child("w:sectPr");
  // Header references come ahead of footer references and of every other section property.
  xml_node before = sect.first_child();
  if (std::strcmp(reference, "w:footerReference") == 0) {
    while (before && std::strcmp(before.name(), "w:headerReference") == 0) before = before.next_sibling();
  }
  xml_node ref = before ? sect.insert_child_before(reference, before) : sect.append_child(reference);
  ref.append_attribute("w:type") = "default";
  ref.append_attribute("r:id") = rid.c_str();
}
}  // namespace

HeaderFooter Document::header() {
  if (!impl_->header) {
    impl_->header = new_header_footer(impl_.get(), "w:hdr", "word/header1.xml", templ::CT_HEADER);
    std::string rid = impl_->document.add_relationship(templ::REL_HEADER, "header1.xml", false);
    add_section_reference(impl_->document, "w:headerReference", rid);
  }
  return HeaderFooter(impl_->header.get());
}

HeaderFooter Document::footer() {
  if (!impl_->footer) {
    impl_->footer = new_header_footer(impl_.get(), "w:ftr", "word/footer1.xml", templ::CT_FOOTER);
    std::string rid = impl_->document.add_relationship(templ::REL_FOOTER, "footer1.xml", false);
    add_section_reference(impl_->document, "w:footerReference", rid);
  }
  return HeaderFooter(impl_->footer.get());
}

bool Document::has_header() const { return impl_->header != nullptr; }
bool Document::has_footer() const { return impl_->footer != nullptr; }

std::vector<Paragraph> Document::paragraphs() const {
  std::vector<Paragraph> result;
  xml_node body = impl_->document.xml.document_element().child("w:body");
  for (xml_node p : body.children("w:p")) result.emplace_back(Element(&impl_->document, p.internal_object()));
  return result;
}

CoreProperties& Document::core_properties() { return impl_->core; }

std::string Document::add_relationship(Part* part, const std::string& type, const std::string& target, bool external) {
  if (!part) part = &impl_->document;
  return part->add_relationship(type, external ? external_target(target) : target, external);
}

std::string Document::add_part(const std::string& stem, const std::string& extension, const std::string& content_type,
                               std::string bytes) {
  size_t number = 1;
  for (const auto& part : impl_->extra_parts)
    if (part.name.starts_with(stem)) ++number;
  std::string name = stem + std::to_string(number) + extension;
  impl_->extra_parts.push_back({name, content_type, std::move(bytes)});
  return name;
}

namespace {}  // namespace

// The package's parts in the order they are zipped ([Content_Types].xml first).
static std::vector<PackagePart> build_package(const Document::Impl& impl) {
  std::vector<PackagePart> parts;
  std::map<std::string, std::string> overrides;

  {
    xml_node body = impl.document.xml.document_element().child("w:body");
    xml_node sect = body.child("w:sectPr");
    xml_node last = sect.previous_sibling();
    // Word wants a paragraph after a table at the end of the body.
    std::optional<TransientParagraph> after_table;
    if (last && std::strcmp(last.name(), "w:tbl") == 0) after_table.emplace(body, sect);
    parts.push_back({impl.document.name, serialize_part(impl.document.xml)});
    overrides[impl.document.name] = impl.document.content_type;
    parts.push_back({rels_name_of(impl.document.name), relationships_xml(impl.document.relationships)});
  }
  for (const Part* hf : {impl.header.get(), impl.footer.get()}) {
    if (!hf) continue;
    // A header or footer part needs at least one block.
    xml_node root = hf->xml.document_element();
    std::optional<TransientParagraph> empty;
    if (!root.child("w:p") && !root.child("w:tbl")) empty.emplace(root, xml_node());
    parts.push_back({hf->name, serialize_part(hf->xml)});
    overrides[hf->name] = hf->content_type;
    if (!hf->relationships.empty()) parts.push_back({rels_name_of(hf->name), relationships_xml(hf->relationships)});
  }

  parts.push_back({"word/styles.xml", templ::STYLES_XML});
  overrides["word/styles.xml"] = templ::CT_STYLES;
  parts.push_back({"word/numbering.xml", templ::NUMBERING_XML});
  overrides["word/numbering.xml"] = templ::CT_NUMBERING;
  parts.push_back({"word/settings.xml", templ::SETTINGS_XML});
  overrides["word/settings.xml"] = templ::CT_SETTINGS;
  for (const auto& m : impl.media) parts.push_back({m.name, m.bytes});
  for (const auto& extra : impl.extra_parts) {
    parts.push_back({extra.name, extra.bytes});
    overrides[extra.name] = extra.content_type;
  }

  parts.push_back({"docProps/core.xml", core_properties_xml(impl.core)});
  overrides["docProps/core.xml"] = CT_CORE;
  parts.push_back({"docProps/app.xml", app_properties_xml("")});
  overrides["docProps/app.xml"] = CT_APP;
  parts.push_back({"_rels/.rels", package_relationships_xml(impl.document.name)});

  parts.insert(parts.begin(), {"[Content_Types].xml", content_types_xml(parts, {overrides.begin(), overrides.end()})});
  return parts;
}

std::string Document::to_bytes() const { return zip_package(build_package(*impl_)); }

void Document::save(const std::string& path) const {
  std::string bytes = to_bytes();
  const Status written = write_file_atomically(path, bytes);
  if (!written) throw std::runtime_error("Couldn't save the document to " + path + ": " + written.reason());
}

std::string Document::part_xml(const std::string& part_name) const {
  return bytes_of_part(build_package(*impl_), part_name);
}

std::vector<std::string> Document::part_names() const { return names_of_parts(build_package(*impl_)); }

}  // namespace torvane::ooxml
