#pragma once
// The built-in default presentation of the PPTX writer (private to platform/ooxml): namespaces,
// content and relationship types of its own (what every package shares is in package.h), the theme, and the geometry
// the master and layouts are built from.
#include <cstdint>

namespace torvane::ooxml::pptx_templ {

inline constexpr const char* NS_P = "http://schemas.openxmlformats.org/presentationml/2006/main";

#define TORVANE_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
inline constexpr const char* REL_SLIDE_MASTER = TORVANE_REL "slideMaster";
inline constexpr const char* REL_SLIDE_LAYOUT = TORVANE_REL "slideLayout";
inline constexpr const char* REL_SLIDE = TORVANE_REL "slide";
inline constexpr const char* REL_THEME = TORVANE_REL "theme";
inline constexpr const char* REL_PRES_PROPS = TORVANE_REL "presProps";
inline constexpr const char* REL_VIEW_PROPS = TORVANE_REL "viewProps";
inline constexpr const char* REL_TABLE_STYLES = TORVANE_REL "tableStyles";
#undef TORVANE_REL

#define TORVANE_CT "application/vnd.openxmlformats-officedocument."
inline constexpr const char* CT_PRESENTATION = TORVANE_CT "presentationml.presentation.main+xml";
inline constexpr const char* CT_SLIDE_MASTER = TORVANE_CT "presentationml.slideMaster+xml";
inline constexpr const char* CT_SLIDE_LAYOUT = TORVANE_CT "presentationml.slideLayout+xml";
inline constexpr const char* CT_SLIDE = TORVANE_CT "presentationml.slide+xml";
inline constexpr const char* CT_THEME = TORVANE_CT "theme+xml";
inline constexpr const char* CT_PRES_PROPS = TORVANE_CT "presentationml.presProps+xml";
inline constexpr const char* CT_VIEW_PROPS = TORVANE_CT "presentationml.viewProps+xml";
inline constexpr const char* CT_TABLE_STYLES = TORVANE_CT "presentationml.tableStyles+xml";
#undef TORVANE_CT

// 16:9 at 13.333 x 7.5 inches, in EMU.
inline constexpr std::int64_t EMU_PER_INCH = 914400;
inline constexpr std::int64_t EMU_PER_POINT = 12700;
inline constexpr std::int64_t SLIDE_WIDTH = 12192000;
inline constexpr std::int64_t SLIDE_HEIGHT = 6858000;

struct Box {
  std::int64_t x, y, cx, cy;
};

// Master (and so the title-and-content layout): a tinted title band with an accent rule under it,
// the title on the band, the body below, the slide number at the bottom right.
inline constexpr Box MASTER_BAND = {0, 0, SLIDE_WIDTH, 1097280};
inline constexpr Box MASTER_RULE = {0, 1097280, SLIDE_WIDTH, 45720};
inline constexpr Box MASTER_TITLE = {609600, 137160, 10972800, 868680};
inline constexpr Box MASTER_BODY = {609600, 1371600, 10972800, 4846320};
inline constexpr Box MASTER_SLIDE_NUMBER = {10058400, 6400800, 1524000, 320040};

// Title slide: accent background, a dark band at the foot, the title above a short tinted rule,
// the subtitle under it.
inline constexpr Box TITLE_SLIDE_BAND = {0, 6309360, SLIDE_WIDTH, 548640};
inline constexpr Box TITLE_SLIDE_TITLE = {822960, 1143000, 10546080, 2651760};
inline constexpr Box TITLE_SLIDE_RULE = {914400, 3931920, 1463040, 54864};
inline constexpr Box TITLE_SLIDE_SUBTITLE = {822960, 4206240, 10546080, 1645920};

// Text sizes in points, and the text insets of every placeholder (the DrawingML defaults).
inline constexpr double TITLE_SIZE = 30;
inline constexpr double BODY_SIZE = 20;
inline constexpr double CENTER_TITLE_SIZE = 44;
inline constexpr double SUBTITLE_SIZE = 20;
inline constexpr std::int64_t INSET_X = 91440;
inline constexpr std::int64_t INSET_Y = 45720;
// First-level bullets: left margin and the space before each paragraph (points).
inline constexpr std::int64_t BULLET_MARGIN = 342900;
inline constexpr double BULLET_SPACE_BEFORE = 12;

inline constexpr const char* THEME_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Torvane"><a:themeElements><a:clrScheme name="Torvane"><a:dk1><a:srgbClr val="1A1A1A"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F3864"/></a:dk2><a:lt2><a:srgbClr val="EAF1FB"/></a:lt2><a:accent1><a:srgbClr val="1155CC"/></a:accent1><a:accent2><a:srgbClr val="1F3864"/></a:accent2><a:accent3><a:srgbClr val="6FA8DC"/></a:accent3><a:accent4><a:srgbClr val="B00020"/></a:accent4><a:accent5><a:srgbClr val="7F7F7F"/></a:accent5><a:accent6><a:srgbClr val="38761D"/></a:accent6><a:hlink><a:srgbClr val="1155CC"/></a:hlink><a:folHlink><a:srgbClr val="5B3A8C"/></a:folHlink></a:clrScheme><a:fontScheme name="Torvane"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Torvane"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"><a:tint val="50000"/></a:schemeClr></a:solidFill><a:solidFill><a:schemeClr val="phClr"><a:shade val="80000"/></a:schemeClr></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w="6350" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/></a:ln><a:ln w="12700" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/></a:ln><a:ln w="19050" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"><a:tint val="95000"/></a:schemeClr></a:solidFill><a:solidFill><a:schemeClr val="phClr"><a:shade val="90000"/></a:schemeClr></a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>)";

inline constexpr const char* PRES_PROPS_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:presentationPr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>)";

inline constexpr const char* VIEW_PROPS_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:viewPr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:normalViewPr><p:restoredLeft sz="15620"/><p:restoredTop sz="94660"/></p:normalViewPr><p:gridSpacing cx="76200" cy="76200"/></p:viewPr>)";

inline constexpr const char* TABLE_STYLES_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" def="{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"/>)";

}  // namespace torvane::ooxml::pptx_templ
