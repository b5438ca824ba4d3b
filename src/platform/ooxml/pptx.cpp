#include "platform/ooxml/pptx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"
#include "platform/ooxml/package.h"
#include "platform/ooxml/pptx_template.h"
#include "platform/unicode.h"

namespace torvane::ooxml {

namespace templ = pptx_templ;
using pugi::xml_node;

struct SlidePart {
  size_t layout = 0;
  pugi::xml_document xml;
  std::vector<Relationship> relationships;

  std::string add_relationship(const std::string& type, const std::string& target, bool external) {
    return append_relationship(relationships, type, target, external);
  }
};

struct Presentation::Impl {
  std::vector<std::unique_ptr<SlidePart>> slides;
  CoreProperties core;
};

namespace {

xml_node node_of(pugi::xml_node_struct* n) { return xml_node(n); }

// What a layout's placeholder looks like, as far as a slide and the text fit need to know.
struct PlaceholderShape {
  PlaceholderKind kind;
  const char* ph_type;  // nullptr: the layout's content placeholder (no type attribute)
  int idx;              // -1: no idx attribute
  const char* name;
  templ::Box box;
  double size;  // points
  bool bold;
  double line_spacing;  // fraction of single spacing
  double margin;        // left margin of first-level paragraphs, points
  double space_before;  // points
};

struct LayoutShape {
  const char* name;
  std::vector<PlaceholderShape> placeholders;
};

const std::vector<LayoutShape>& LAYOUTS() {
  static const std::vector<LayoutShape> layouts = {
      {"Title Slide",
       {{PlaceholderKind::center_title, "ctrTitle", -1, "Title 1", templ::TITLE_SLIDE_TITLE, templ::CENTER_TITLE_SIZE,
         true, 0.9, 0, 0},
        {PlaceholderKind::subtitle, "subTitle", 1, "Subtitle 2", templ::TITLE_SLIDE_SUBTITLE, templ::SUBTITLE_SIZE,
         false, 1.0, 0, 0}}},
      {"Title and Content",
       {{PlaceholderKind::title, "title", -1, "Title 1", templ::MASTER_TITLE, templ::TITLE_SIZE, true, 0.9, 0, 0},
        {PlaceholderKind::body, nullptr, 1, "Content Placeholder 2", templ::MASTER_BODY, templ::BODY_SIZE, false, 1.0,
         static_cast<double>(templ::BULLET_MARGIN) / templ::EMU_PER_POINT, templ::BULLET_SPACE_BEFORE}}},
  };
  return layouts;
}

// ---------------------------------------------------------------- XML text

std::string namespaces() {
  return std::string(" xmlns:a=\"") + NS_A + "\" xmlns:r=\"" + NS_R + "\" xmlns:p=\"" + templ::NS_P + "\"";
}

void declare_namespaces(xml_node root) {
  root.append_attribute("xmlns:a") = NS_A;
  root.append_attribute("xmlns:r") = NS_R;
  root.append_attribute("xmlns:p") = templ::NS_P;
}

// ---------------------------------------------------------------- the default presentation

std::string xfrm(const templ::Box& b) {
  return "<a:xfrm><a:off x=\"" + std::to_string(b.x) + "\" y=\"" + std::to_string(b.y) + "\"/><a:ext cx=\"" +
         std::to_string(b.cx) + "\" cy=\"" + std::to_string(b.cy) + "\"/></a:xfrm>";
}

const std::string GROUP_HEAD =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"0\" "
    "y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

// A borderless filled rectangle drawn by the template (not a placeholder).
std::string rectangle(int id, const char* name, const templ::Box& box, const char* scheme_color) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><p:cNvSpPr/><p:nvPr userDrawn=\"1\"/></p:nvSpPr><p:spPr>" + xfrm(box) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val=\"" + scheme_color +
         "\"/></a:solidFill><a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
}

std::string body_pr(const char* anchor) {
  return std::string("<a:bodyPr vert=\"horz\" lIns=\"") + std::to_string(templ::INSET_X) + "\" tIns=\"" +
         std::to_string(templ::INSET_Y) + "\" rIns=\"" + std::to_string(templ::INSET_X) + "\" bIns=\"" +
         std::to_string(templ::INSET_Y) + "\" rtlCol=\"0\" anchor=\"" + anchor + "\"><a:normAutofit/></a:bodyPr>";
}

std::string prompt_paragraph(const std::string& text, int level = 0) {
  std::string ppr = level ? "<a:pPr lvl=\"" + std::to_string(level) + "\"/>" : "";
  return "<a:p>" + ppr + "<a:r><a:rPr lang=\"en-US\"/><a:t>" + text + "</a:t></a:r></a:p>";
}

// A placeholder of the master or a layout; `box` absent inherits the master's position.
std::string placeholder(int id, const std::string& name, const std::string& ph, const templ::Box* box,
                        const char* anchor, const std::string& list_style, const std::string& paragraphs) {
  std::string sp_pr =
      box ? "<p:spPr>" + xfrm(*box) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>" : "<p:spPr/>";
  std::string body = anchor ? body_pr(anchor) : "<a:bodyPr/>";
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr>" + sp_pr +
         "<p:txBody>" + body + "<a:lstStyle>" + list_style + "</a:lstStyle>" + paragraphs + "</p:txBody></p:sp>";
}

std::string hundredths(double points) { return std::to_string(std::lround(points * 100)); }

std::string font_refs(const char* kind) {
  return std::string("<a:latin typeface=\"+") + kind + "-lt\"/><a:ea typeface=\"+" + kind +
         "-ea\"/><a:cs typeface=\"+" + kind + "-cs\"/>";
}

// One level of the body style: bullets in the accent colour, smaller and further in at each level.
std::string body_level(int level, long long margin, long long indent, double size, const char* bullet) {
  std::string n = std::to_string(level);
  return "<a:lvl" + n + "pPr marL=\"" + std::to_string(margin) + "\" indent=\"" + std::to_string(indent) +
         "\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\">"
         "<a:lnSpc><a:spcPct val=\"100000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"" +
         hundredths(level == 1 ? templ::BULLET_SPACE_BEFORE : templ::BULLET_SPACE_BEFORE / 2) +
         "\"/></a:spcBef><a:buClr><a:schemeClr val=\"accent1\"/></a:buClr><a:buFont typeface=\"Arial\"/>"
         "<a:buChar char=\"" +
         bullet + "\"/><a:defRPr sz=\"" + hundredths(size) +
         "\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>" + font_refs("mn") +
         "</a:defRPr></a:lvl" + n + "pPr>";
}

std::string master_xml() {
  const long long margin = templ::BULLET_MARGIN;
  std::string title_style =
      "<p:titleStyle><a:lvl1pPr algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" "
      "hangingPunct=\"1\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPct val=\"0\"/></a:spcBef>"
      "<a:buNone/><a:defRPr sz=\"" +
      hundredths(templ::TITLE_SIZE) + "\" b=\"1\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx2\"/></a:solidFill>" +
      font_refs("mj") + "</a:defRPr></a:lvl1pPr></p:titleStyle>";
  std::string body_style = "<p:bodyStyle>" + body_level(1, margin, -margin, templ::BODY_SIZE, "\u2022") +
                           body_level(2, 2 * margin + 57150, -285750, 18, "\u2013") +
                           body_level(3, 3 * margin + 114300, -228600, 16, "\u2022") +
                           body_level(4, 4 * margin + 171450, -228600, 14, "\u2013") +
                           body_level(5, 5 * margin + 228600, -228600, 14, "\u2022") + "</p:bodyStyle>";
  std::string other_style =
      "<p:otherStyle><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr><a:lvl1pPr marL=\"0\" "
      "algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\">"
      "<a:defRPr sz=\"1800\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill>" +
      font_refs("mn") + "</a:defRPr></a:lvl1pPr></p:otherStyle>";
  std::string slide_number =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"Slide Number\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr userDrawn=\"1\"/>"
      "</p:nvSpPr><p:spPr>" +
      xfrm(templ::MASTER_SLIDE_NUMBER) +
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody><a:bodyPr wrap=\"square\" "
      "rtlCol=\"0\" anchor=\"ctr\"><a:noAutofit/></a:bodyPr><a:lstStyle/><a:p><a:pPr algn=\"r\"/>"
      "<a:fld id=\"{6E1C2B7A-3F55-4C1E-9E2B-5A0D8C4F7B21}\" type=\"slidenum\"><a:rPr lang=\"en-US\" sz=\"1000\">"
      "<a:solidFill><a:schemeClr val=\"accent5\"/></a:solidFill></a:rPr><a:t>\u2039#\u203A</a:t></a:fld></a:p>"
      "</p:txBody></p:sp>";
  return std::string(XML_DECLARATION) + "<p:sldMaster" + namespaces() +
         "><p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>"
         "<p:spTree>" +
         GROUP_HEAD + rectangle(2, "Title Band", templ::MASTER_BAND, "bg2") +
         rectangle(3, "Title Rule", templ::MASTER_RULE, "accent1") +
         placeholder(4, "Title Placeholder 1", "<p:ph type=\"title\"/>", &templ::MASTER_TITLE, "ctr", "",
                     prompt_paragraph("Click to edit the title")) +
         placeholder(5, "Text Placeholder 2", "<p:ph type=\"body\" idx=\"1\"/>", &templ::MASTER_BODY, "t", "",
                     prompt_paragraph("Click to edit the text") + prompt_paragraph("Second level", 1) +
                         prompt_paragraph("Third level", 2)) +
         slide_number +
         "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
         "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" "
         "hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
         "<p:sldLayoutId id=\"2147483650\" r:id=\"rId2\"/></p:sldLayoutIdLst><p:txStyles>" +
         title_style + body_style + other_style + "</p:txStyles></p:sldMaster>";
}

std::string title_layout_xml() {
  std::string title_style = "<a:lvl1pPr algn=\"l\"><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:defRPr sz=\"" +
                            hundredths(templ::CENTER_TITLE_SIZE) +
                            "\" b=\"1\"><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill></a:defRPr></a:lvl1pPr>";
  std::string subtitle_style =
      "<a:lvl1pPr marL=\"0\" indent=\"0\" algn=\"l\"><a:spcBef><a:spcPts val=\"0\"/>"
      "</a:spcBef><a:buNone/><a:defRPr sz=\"" +
      hundredths(templ::SUBTITLE_SIZE) +
      "\"><a:solidFill><a:schemeClr val=\"bg2\"/></a:solidFill></a:defRPr></a:lvl1pPr>";
  return std::string(XML_DECLARATION) + "<p:sldLayout" + namespaces() +
         " showMasterSp=\"0\" type=\"title\" preserve=\"1\"><p:cSld name=\"Title Slide\"><p:bg><p:bgPr><a:solidFill>"
         "<a:schemeClr val=\"accent1\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree>" +
         GROUP_HEAD + rectangle(2, "Foot Band", templ::TITLE_SLIDE_BAND, "tx2") +
         placeholder(3, "Title 1", "<p:ph type=\"ctrTitle\"/>", &templ::TITLE_SLIDE_TITLE, "b", title_style,
                     prompt_paragraph("Click to add the title")) +
         rectangle(4, "Title Rule", templ::TITLE_SLIDE_RULE, "bg2") +
         placeholder(5, "Subtitle 2", "<p:ph type=\"subTitle\" idx=\"1\"/>", &templ::TITLE_SLIDE_SUBTITLE, "t",
                     subtitle_style, prompt_paragraph("Click to add the subtitle")) +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

std::string content_layout_xml() {
  return std::string(XML_DECLARATION) + "<p:sldLayout" + namespaces() +
         " type=\"obj\" preserve=\"1\"><p:cSld name=\"Title and Content\"><p:spTree>" + GROUP_HEAD +
         placeholder(2, "Title 1", "<p:ph type=\"title\"/>", nullptr, nullptr, "",
                     prompt_paragraph("Click to add the title")) +
         placeholder(3, "Content Placeholder 2", "<p:ph idx=\"1\"/>", nullptr, nullptr, "",
                     prompt_paragraph("Click to add text")) +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

// ---------------------------------------------------------------- text fit

// Rough advance widths of Calibri, in ems. Slightly wide on purpose: text that is estimated a
// little too long shrinks a step early, text estimated too short would run out of its box.
double advance(char32_t c) {
  if (c == ' ') return 0.23;
  if (c < 0x80) {
    if (std::strchr("iljt.,;:'|!()[]f", static_cast<int>(c))) return 0.3;
    if (c == 'r') return 0.36;
    if (c == 'm' || c == 'w') return 0.8;
    if (c == 'M' || c == 'W') return 0.9;
    if (c >= 'A' && c <= 'Z') return 0.62;
    if (c >= '0' && c <= '9') return 0.51;
    return 0.5;
  }
  return c >= 0x2E80 ? 1.0 : 0.6;  // wide scripts take a full em
}

struct FitParagraph {
  std::u32string text;
  double size;  // points at full scale
  double margin;
  bool bold;
};

// Lines the paragraph needs at `size` points in a box `width` points wide (greedy wrapping at
// spaces, breaking inside a word that is wider than the line).
int line_count(const FitParagraph& p, double size, double width) {
  const double factor = size * (p.bold ? 1.05 : 1.0);
  const double room = std::max(width - p.margin, size);
  int lines = 1;
  double used = 0;
  size_t i = 0;
  while (i < p.text.size()) {
    size_t end = p.text.find(U' ', i);
    if (end == std::u32string::npos) end = p.text.size();
    double word = 0;
    for (size_t k = i; k < end; ++k) word += advance(p.text[k]) * factor;
    double space = used > 0 ? advance(U' ') * factor : 0;
    if (used > 0 && used + space + word > room) {
      ++lines;
      used = 0;
      space = 0;
    }
    if (word > room) {
      for (size_t k = i; k < end; ++k) {
        double w = advance(p.text[k]) * factor;
        if (used + w > room && used > 0) {
          ++lines;
          used = 0;
        }
        used += w;
      }
    } else {
      used += space + word;
    }
    i = end + 1;
  }
  return lines;
}

struct Fit {
  double scale = 1;
  double line_reduction = 0;
};

// The largest of PowerPoint's own shrink steps at which the paragraphs fit the placeholder's box.
Fit fit_text(const PlaceholderShape& shape, const std::vector<FitParagraph>& paragraphs) {
  static const double steps[] = {1.0, 0.925, 0.85, 0.775, 0.7, 0.625, 0.55, 0.475, 0.4, 0.325, 0.25};
  const double width = static_cast<double>(shape.box.cx - 2 * templ::INSET_X) / templ::EMU_PER_POINT;
  const double height = static_cast<double>(shape.box.cy - 2 * templ::INSET_Y) / templ::EMU_PER_POINT;
  Fit fit;
  for (double scale : steps) {
    fit.scale = scale;
    fit.line_reduction = scale == 1.0 ? 0 : (scale > 0.9 ? 0.1 : 0.2);
    double used = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      const FitParagraph& p = paragraphs[i];
      double size = p.size * scale;
      double line = size * 1.2 * shape.line_spacing * (1 - fit.line_reduction);
      if (i > 0) used += shape.space_before * (1 - fit.line_reduction);
      used += line_count(p, size, width) * line;
    }
    if (used <= height) break;
  }
  return fit;
}

const PlaceholderShape* shape_of(size_t layout, xml_node sp) {
  xml_node ph = sp.child("p:nvSpPr").child("p:nvPr").child("p:ph");
  if (!ph) return nullptr;
  std::string type = ph.attribute("type").value();
  int idx = ph.attribute("idx") ? ph.attribute("idx").as_int() : -1;
  for (const auto& shape : LAYOUTS()[layout].placeholders) {
    if (shape.ph_type ? type == shape.ph_type : (type.empty() && idx == shape.idx)) return &shape;
  }
  return nullptr;
}

// Sets each placeholder's shrink step (fontScale and lnSpcReduction in thousandths of a percent).
void fit_slide(SlidePart& slide) {
  xml_node tree = slide.xml.document_element().child("p:cSld").child("p:spTree");
  for (xml_node sp : tree.children("p:sp")) {
    const PlaceholderShape* shape = shape_of(slide.layout, sp);
    xml_node autofit = sp.child("p:txBody").child("a:bodyPr").child("a:normAutofit");
    if (!shape || !autofit) continue;
    std::vector<FitParagraph> paragraphs;
    for (xml_node p : sp.child("p:txBody").children("a:p")) {
      FitParagraph fp{{}, shape->size, shape->margin, shape->bold};
      int level = p.child("a:pPr").attribute("lvl").as_int(0);
      if (level > 0) fp.margin += level * 36.0;
      std::string text;
      for (xml_node r : p.children("a:r")) {
        text += r.child_value("a:t");
        xml_node rpr = r.child("a:rPr");
        if (rpr.attribute("sz")) fp.size = std::max(fp.size, rpr.attribute("sz").as_double() / 100);
        if (rpr.attribute("b")) fp.bold = rpr.attribute("b").as_bool();
      }
      fp.text = decode_utf8(text);
      paragraphs.push_back(std::move(fp));
    }
    Fit fit = fit_text(*shape, paragraphs);
    autofit.remove_attribute("fontScale");
    autofit.remove_attribute("lnSpcReduction");
    if (fit.scale < 1.0) {
      autofit.append_attribute("fontScale") = std::to_string(std::lround(fit.scale * 100000)).c_str();
      autofit.append_attribute("lnSpcReduction") = std::to_string(std::lround(fit.line_reduction * 100000)).c_str();
    }
  }
}

// ---------------------------------------------------------------- run properties

// Children of a:rPr in schema order (CT_TextCharacterProperties).
// clang-format off
const std::vector<std::string>& rpr_order() {
  static const std::vector<std::string> order = {
      "a:ln",        "a:noFill",  "a:solidFill", "a:gradFill", "a:blipFill", "a:pattFill",    "a:grpFill",
      "a:effectLst", "a:effectDag", "a:highlight", "a:uLnTx", "a:uLn",     "a:uFillTx",     "a:uFill",
      "a:latin",     "a:ea",      "a:cs",        "a:sym",      "a:hlinkClick", "a:hlinkMouseOver", "a:rtl",
      "a:extLst"};
  return order;
}
// clang-format on

// ---------------------------------------------------------------- package

std::vector<PackagePart> build_package(const Presentation::Impl& impl) {
  std::vector<PackagePart> parts;
  std::vector<std::pair<std::string, std::string>> overrides;
  auto add = [&](const std::string& name, std::string bytes, const char* content_type) {
    parts.push_back({name, std::move(bytes)});
    if (content_type) overrides.emplace_back(name, content_type);
  };

  add("_rels/.rels", package_relationships_xml("ppt/presentation.xml"), nullptr);
  add("docProps/core.xml", core_properties_xml(impl.core), CT_CORE);
  add("docProps/app.xml",
      app_properties_xml("<PresentationFormat>Widescreen</PresentationFormat><Slides>" +
                         std::to_string(impl.slides.size()) +
                         "</Slides><Notes>0</Notes><HiddenSlides>0</HiddenSlides>"),
      CT_APP);

  std::vector<Relationship> presentation_rels;
  append_relationship(presentation_rels, templ::REL_SLIDE_MASTER, "slideMasters/slideMaster1.xml", false);
  std::string slide_ids;
  for (size_t i = 0; i < impl.slides.size(); ++i) {
    const std::string rid = append_relationship(presentation_rels, templ::REL_SLIDE,
                                                "slides/slide" + std::to_string(i + 1) + ".xml", false);
    slide_ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + rid + "\"/>";
  }
  for (auto [type, target] :
       {std::pair{templ::REL_PRES_PROPS, "presProps.xml"}, std::pair{templ::REL_VIEW_PROPS, "viewProps.xml"},
        std::pair{templ::REL_THEME, "theme/theme1.xml"}, std::pair{templ::REL_TABLE_STYLES, "tableStyles.xml"}}) {
    append_relationship(presentation_rels, type, target, false);
  }
  add("ppt/presentation.xml",
      std::string(XML_DECLARATION) + "<p:presentation" + namespaces() +
          "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>" +
          (slide_ids.empty() ? "" : "<p:sldIdLst>" + slide_ids + "</p:sldIdLst>") + "<p:sldSz cx=\"" +
          std::to_string(templ::SLIDE_WIDTH) + "\" cy=\"" + std::to_string(templ::SLIDE_HEIGHT) +
          "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>",
      templ::CT_PRESENTATION);
  add("ppt/_rels/presentation.xml.rels", relationships_xml(presentation_rels), nullptr);

  // The master and layouts never change: built once per process.
  static const std::string master = master_xml();
  static const std::string layouts[] = {title_layout_xml(), content_layout_xml()};
  add("ppt/slideMasters/slideMaster1.xml", master, templ::CT_SLIDE_MASTER);
  add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
      relationships_xml({{"rId1", templ::REL_SLIDE_LAYOUT, "../slideLayouts/slideLayout1.xml", false},
                         {"rId2", templ::REL_SLIDE_LAYOUT, "../slideLayouts/slideLayout2.xml", false},
                         {"rId3", templ::REL_THEME, "../theme/theme1.xml", false}}),
      nullptr);
  for (size_t i = 0; i < 2; ++i) {
    std::string name = "slideLayout" + std::to_string(i + 1) + ".xml";
    add("ppt/slideLayouts/" + name, layouts[i], templ::CT_SLIDE_LAYOUT);
    add("ppt/slideLayouts/_rels/" + name + ".rels",
        relationships_xml({{"rId1", templ::REL_SLIDE_MASTER, "../slideMasters/slideMaster1.xml", false}}), nullptr);
  }
  add("ppt/theme/theme1.xml", templ::THEME_XML, templ::CT_THEME);

  for (size_t i = 0; i < impl.slides.size(); ++i) {
    SlidePart& slide = *impl.slides[i];
    fit_slide(slide);
    std::string name = "slide" + std::to_string(i + 1) + ".xml";
    add("ppt/slides/" + name, serialize_part(slide.xml), templ::CT_SLIDE);
    add("ppt/slides/_rels/" + name + ".rels", relationships_xml(slide.relationships), nullptr);
  }
  add("ppt/presProps.xml", templ::PRES_PROPS_XML, templ::CT_PRES_PROPS);
  add("ppt/viewProps.xml", templ::VIEW_PROPS_XML, templ::CT_VIEW_PROPS);
  add("ppt/tableStyles.xml", templ::TABLE_STYLES_XML, templ::CT_TABLE_STYLES);

  parts.insert(parts.begin(), {"[Content_Types].xml", content_types_xml(parts, overrides)});
  return parts;
}

// zlib sets up a few hundred KiB of state for every deflated part; for a deck's forty small parts
// that cost most of the save and saved a few KiB, so parts under 4 KiB are stored as they are.
constexpr size_t SMALLEST_DEFLATED_SLIDE_PART = 4096;

// The text of a run, a:br as a line break.
std::string paragraph_text(xml_node p) {
  std::string text;
  for (xml_node child = p.first_child(); child; child = child.next_sibling()) {
    if (std::strcmp(child.name(), "a:r") == 0 || std::strcmp(child.name(), "a:fld") == 0) {
      text += child.child_value("a:t");
    } else if (std::strcmp(child.name(), "a:br") == 0) {
      text += '\n';
    }
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------- handles

std::string SlideNode::xml() const {
  if (!node_) return "";
  std::ostringstream out;
  node_of(node_).print(out, "", pugi::format_raw);
  return out.str();
}

TextRun& TextRun::set_bold(bool on) {
  if (node_) set_attr(node_of(node_).child("a:rPr"), "b", on ? "1" : "0");
  return *this;
}

TextRun& TextRun::set_italic(bool on) {
  if (node_) set_attr(node_of(node_).child("a:rPr"), "i", on ? "1" : "0");
  return *this;
}

TextRun& TextRun::set_size(double points) {
  if (node_) set_attr(node_of(node_).child("a:rPr"), "sz", hundredths(std::clamp(points, 1.0, 4000.0)));
  return *this;
}

TextRun& TextRun::set_color(const std::string& rgb) {
  if (!node_) return *this;
  xml_node fill = ordered_child(node_of(node_).child("a:rPr"), "a:solidFill", rpr_order());
  fill.remove_children();
  set_attr(fill.append_child("a:srgbClr"), "val", rgb);
  return *this;
}

TextRun& TextRun::set_hyperlink(const std::string& url) {
  if (!node_ || !part_) return *this;
  xml_node rpr = node_of(node_).child("a:rPr");
  const std::string target = external_target(url);
  if (target.empty()) return *this;  // no valid link can be written; the text stays plain
  std::string rid = part_->add_relationship(REL_HYPERLINK, target, true);
  set_attr(rpr, "u", "sng");
  xml_node fill = ordered_child(rpr, "a:solidFill", rpr_order());
  fill.remove_children();
  set_attr(fill.append_child("a:schemeClr"), "val", "hlink");
  set_attr(ordered_child(rpr, "a:hlinkClick", rpr_order()), "r:id", rid);
  return *this;
}

std::string TextRun::text() const { return node_ ? node_of(node_).child_value("a:t") : ""; }

std::string TextRun::hyperlink() const {
  if (!node_ || !part_) return "";
  std::string rid = node_of(node_).child("a:rPr").child("a:hlinkClick").attribute("r:id").value();
  for (const auto& r : part_->relationships)
    if (r.id == rid) return r.target;
  return "";
}

TextRun TextParagraph::add_run(const std::string& text) {
  if (!node_) return {};
  std::string line = xml_safe_text(text);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  xml_node p = node_of(node_);
  xml_node end = p.child("a:endParaRPr");
  xml_node r = end ? p.insert_child_before("a:r", end) : p.append_child("a:r");
  xml_node rpr = r.append_child("a:rPr");
  rpr.append_attribute("lang") = "en-US";
  rpr.append_attribute("dirty") = "0";
  r.append_child("a:t").text().set(line.c_str());
  return TextRun(part_, r.internal_object());
}

TextParagraph& TextParagraph::set_level(int level) {
  if (!node_) return *this;
  xml_node p = node_of(node_);
  xml_node ppr = p.child("a:pPr");
  if (level <= 0) {
    if (ppr) ppr.remove_attribute("lvl");
    return *this;
  }
  if (!ppr) ppr = p.prepend_child("a:pPr");
  set_attr(ppr, "lvl", std::to_string(std::min(level, 8)));
  return *this;
}

int TextParagraph::level() const { return node_ ? node_of(node_).child("a:pPr").attribute("lvl").as_int(0) : 0; }

std::vector<TextRun> TextParagraph::runs() const {
  std::vector<TextRun> result;
  if (!node_) return result;
  for (xml_node r : node_of(node_).children("a:r")) result.push_back(TextRun(part_, r.internal_object()));
  return result;
}

std::string TextParagraph::text() const { return node_ ? paragraph_text(node_of(node_)) : ""; }

void TextFrame::clear() {
  if (!node_) return;
  xml_node body = node_of(node_);
  while (xml_node p = body.child("a:p")) body.remove_child(p);
  body.append_child("a:p");
}

TextParagraph TextFrame::first_paragraph() {
  if (!node_) return {};
  xml_node p = node_of(node_).child("a:p");
  if (!p) p = node_of(node_).append_child("a:p");
  return TextParagraph(part_, p.internal_object());
}

TextParagraph TextFrame::add_paragraph() {
  if (!node_) return {};
  return TextParagraph(part_, node_of(node_).append_child("a:p").internal_object());
}

std::vector<TextParagraph> TextFrame::paragraphs() const {
  std::vector<TextParagraph> result;
  if (!node_) return result;
  for (xml_node p : node_of(node_).children("a:p")) result.push_back(TextParagraph(part_, p.internal_object()));
  return result;
}

std::string TextFrame::text() const {
  std::string text;
  bool first = true;
  for (const auto& p : paragraphs()) {
    if (!first) text += '\n';
    text += p.text();
    first = false;
  }
  return text;
}

double TextFrame::font_scale() const {
  if (!node_) return 1;
  xml_node autofit = node_of(node_).child("a:bodyPr").child("a:normAutofit");
  return autofit.attribute("fontScale") ? autofit.attribute("fontScale").as_double() / 100000 : 1.0;
}

PlaceholderKind Placeholder::kind() const {
  std::string type =
      node_ ? node_of(node_).child("p:nvSpPr").child("p:nvPr").child("p:ph").attribute("type").value() : "";
  if (type == "title") return PlaceholderKind::title;
  if (type == "ctrTitle") return PlaceholderKind::center_title;
  if (type == "subTitle") return PlaceholderKind::subtitle;
  return PlaceholderKind::body;
}

std::string Placeholder::name() const {
  return node_ ? node_of(node_).child("p:nvSpPr").child("p:cNvPr").attribute("name").value() : "";
}

TextFrame Placeholder::text_frame() {
  if (!node_) return {};
  return TextFrame(part_, node_of(node_).child("p:txBody").internal_object());
}

size_t Slide::layout() const { return part_ ? part_->layout : 0; }

std::vector<Placeholder> Slide::placeholders() const {
  std::vector<Placeholder> result;
  if (!part_) return result;
  xml_node tree = part_->xml.document_element().child("p:cSld").child("p:spTree");
  for (xml_node sp : tree.children("p:sp"))
    if (sp.child("p:nvSpPr").child("p:nvPr").child("p:ph")) result.push_back(Placeholder(part_, sp.internal_object()));
  return result;
}

Placeholder Slide::title() const {
  for (const auto& p : placeholders())
    if (p.kind() == PlaceholderKind::title || p.kind() == PlaceholderKind::center_title) return p;
  return {};
}

std::string Slide::xml() const {
  if (!part_) return "";
  fit_slide(*part_);
  return serialize_part(part_->xml);
}

// ---------------------------------------------------------------- Presentation

Presentation::Presentation() : impl_(std::make_unique<Impl>()) {}
Presentation::~Presentation() = default;
Presentation::Presentation(Presentation&&) noexcept = default;
Presentation& Presentation::operator=(Presentation&&) noexcept = default;

std::vector<std::string> Presentation::layout_names() const {
  std::vector<std::string> names;
  for (const auto& layout : LAYOUTS()) names.push_back(layout.name);
  return names;
}

Slide Presentation::add_slide(size_t layout) {
  if (layout >= LAYOUTS().size()) throw std::out_of_range("the presentation has no layout " + std::to_string(layout));
  auto part = std::make_unique<SlidePart>();
  part->layout = layout;
  part->add_relationship(templ::REL_SLIDE_LAYOUT, "../slideLayouts/slideLayout" + std::to_string(layout + 1) + ".xml",
                         false);
  xml_node root = part->xml.append_child("p:sld");
  declare_namespaces(root);
  xml_node tree = root.append_child("p:cSld").append_child("p:spTree");
  xml_node group = tree.append_child("p:nvGrpSpPr");
  xml_node group_pr = group.append_child("p:cNvPr");
  group_pr.append_attribute("id") = 1;
  group_pr.append_attribute("name") = "";
  group.append_child("p:cNvGrpSpPr");
  group.append_child("p:nvPr");
  tree.append_child("p:grpSpPr");
  int id = 2;
  for (const auto& shape : LAYOUTS()[layout].placeholders) {
    xml_node sp = tree.append_child("p:sp");
    xml_node nv = sp.append_child("p:nvSpPr");
    xml_node c_nv_pr = nv.append_child("p:cNvPr");
    c_nv_pr.append_attribute("id") = id++;
    c_nv_pr.append_attribute("name") = shape.name;
    nv.append_child("p:cNvSpPr").append_child("a:spLocks").append_attribute("noGrp") = 1;
    xml_node ph = nv.append_child("p:nvPr").append_child("p:ph");
    if (shape.ph_type) ph.append_attribute("type") = shape.ph_type;
    if (shape.idx >= 0) ph.append_attribute("idx") = shape.idx;
    sp.append_child("p:spPr");
    xml_node body = sp.append_child("p:txBody");
    body.append_child("a:bodyPr").append_child("a:normAutofit");
    body.append_child("a:lstStyle");
    body.append_child("a:p");
  }
  root.append_child("p:clrMapOvr").append_child("a:masterClrMapping");
  impl_->slides.push_back(std::move(part));
  return Slide(impl_->slides.back().get());
}

std::vector<Slide> Presentation::slides() const {
  std::vector<Slide> result;
  for (const auto& part : impl_->slides) result.push_back(Slide(part.get()));
  return result;
}

CoreProperties& Presentation::core_properties() { return impl_->core; }

std::string Presentation::to_bytes() const { return zip_package(build_package(*impl_), SMALLEST_DEFLATED_SLIDE_PART); }

void Presentation::save(const std::string& path) const {
  const Status written = write_file_atomically(path, to_bytes());
  if (!written) throw std::runtime_error(written.reason());
}

std::string Presentation::part_xml(const std::string& part_name) const {
  return bytes_of_part(build_package(*impl_), part_name);
}

std::vector<std::string> Presentation::part_names() const { return names_of_parts(build_package(*impl_)); }

}  // namespace torvane::ooxml
