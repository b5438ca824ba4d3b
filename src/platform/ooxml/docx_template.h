/*
 * Supplies the fixed text a DOCX package is built from: namespace, relationship and content type
 * URIs, three complete XML parts, a table of style names and the page measures. The strings depend
 * on each other: a relationship type and a content type describe the same part from two sides, the
 * bullet style in STYLES_XML points into NUMBERING_XML, and STYLE_NAMES points at the style ids in
 * STYLES_XML. A change to one of these usually needs a matching change in its partner. Everything
 * is constant, so there is no state and no order of calls.
 */
#pragma once
// The built-in template parts of the DOCX writer (private to platform/ooxml); what every package
// shares is in package.h.
namespace torvane::ooxml::templ {

// The three XML parts below spell this URI out in their own xmlns:w. A reader compares namespaces
// as whole strings, so an edit here that is not repeated there would leave w: elements with two
// meanings.
inline constexpr const char* NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
// A drawing in the document body nests three vocabularies: the wordprocessingDrawing frame, the
// main DrawingML elements (NS_A in package.h) and this one for the picture itself.
inline constexpr const char* NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// A consumer finds these parts by relationship type, not by file name, so a part without its
// relationship is ignored even when it is in the package.
inline constexpr const char* REL_STYLES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* REL_NUMBERING =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr const char* REL_SETTINGS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
inline constexpr const char* REL_HEADER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr const char* REL_FOOTER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
// Images have no CT_ constant to go with this type: content_types_xml declares them by file
// extension instead.
inline constexpr const char* REL_IMAGE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Parts named .xml would otherwise fall under the plain application/xml default that
// content_types_xml writes, so each of these types has to reach it as an override for its part.
inline constexpr const char* CT_MAIN =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char* CT_STYLES = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
inline constexpr const char* CT_NUMBERING =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
inline constexpr const char* CT_SETTINGS =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
inline constexpr const char* CT_HEADER = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
inline constexpr const char* CT_FOOTER = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";

// Calibri 11 pt body text with widow/orphan control; headings in the documents' navy/accent
// family, each kept on the page of the paragraph after it; a bullet list whose numbering lives in
// numbering.xml (numId 1).
inline constexpr const char* STYLES_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:widowControl/><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style><w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style><w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style><w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style><w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="10"/><w:qFormat/><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="8" w:space="4" w:color="1155CC"/></w:pBdr><w:spacing w:after="300" w:line="240" w:lineRule="auto"/><w:contextualSpacing/></w:pPr><w:rPr><w:color w:val="17365D"/><w:spacing w:val="5"/><w:kern w:val="28"/><w:sz w:val="52"/><w:szCs w:val="52"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="360" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="1F3864"/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="240" w:after="80"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="1155CC"/><w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="200" w:after="60"/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="2F5496"/><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:spacing w:after="60"/><w:ind w:left="720" w:hanging="360"/><w:contextualSpacing/></w:pPr></w:style></w:styles>)";

// The bullet is resolved in steps: style ListBullet names numId 1, that w:num names abstractNumId
// 0, and level 0 there gives the character and links back through w:pStyle. The schema wants every
// w:abstractNum before the first w:num. The indent, 720 left with 360 hanging, is repeated in the
// style, so change both together. &#8226; stays an entity in the raw string and becomes the bullet
// when the XML is parsed.
inline constexpr const char* NUMBERING_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="singleLevel"/><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:pStyle w:val="ListBullet"/><w:lvlText w:val="&#8226;"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";

// Compatibility mode 15 selects the layout rules of Word 2013 and later; without the setting Word
// opens the file in compatibility mode. The default tab stop of 720 is half an inch.
inline constexpr const char* SETTINGS_XML = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:zoom w:percent="100"/><w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/><w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>)";

// Style names the callers use, with their ids in STYLES_XML.
struct StyleName {
  // The caller's spelling, which is not always the w:name in STYLES_XML: "Heading 1" here is
  // "heading 1" there.
  const char* name;
  // What a paragraph's w:pStyle must hold. It has to match a w:styleId exactly; Word treats a
  // paragraph with an unknown id as Normal.
  const char* id;
};
inline constexpr StyleName STYLE_NAMES[] = {
    {"Normal", "Normal"},      {"Title", "Title"},        {"Heading 1", "Heading1"},
    {"Heading 2", "Heading2"}, {"Heading 3", "Heading3"}, {"List Bullet", "ListBullet"},
};

// US Letter, one-inch margins (twentieths of a point); the text width is what tables span.
inline constexpr int PAGE_WIDTH = 12240;
// 15840 / 1440 = 11 inches, and the width is 12240 / 1440 = 8.5 inches.
inline constexpr int PAGE_HEIGHT = 15840;
inline constexpr int MARGIN = 1440;
// 12240 - 2 * 1440 = 9360, or 6.5 inches. It follows the margin, so tables keep fitting when
// MARGIN changes.
inline constexpr int TEXT_WIDTH = PAGE_WIDTH - 2 * MARGIN;

}  // namespace torvane::ooxml::templ
