#pragma once
// The document-building operations every report shares: external and internal links,
// bookmarks, the contents list, the page-number footer, the linked logo header, label-and-value
// paragraphs and the card-style summary list. All append to the end of the document.
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/ooxml/docx.h"
#include "platform/system.h"

namespace torvane {

using ooxml::Document;
using ooxml::Hyperlink;
using ooxml::Paragraph;
using ooxml::Run;

inline constexpr const char* LINK_COLOR = "1155CC";
/// Where the header logo links to: the publisher's home page.
inline constexpr const char* LOGO_LINK_ADDRESS = "https://www.mirevo.app";
inline constexpr double LOGO_WIDTH_INCHES = 1.3;
inline constexpr long long TOC_SELF_ANCHOR_ID = 89999;
inline constexpr const char* BACK_LINK_ANCHOR = "summary_top";
inline constexpr const char* BACK_LINK_LABEL = "\u2191 Back to Summary";
inline constexpr const char* SUMMARY_TITLE_SHADING = "EAF1FB";
inline constexpr const char* SUMMARY_META_COLOR = "555555";
inline constexpr const char* SUMMARY_MOA_COLOR = "777777";
inline constexpr const char* DIVIDER_COLOR = "CCCCCC";

/// Logo file names that win outright (compared case-insensitively); the listing order decides between them.
const std::vector<std::string>& LOGO_FILE_NAMES();
/// Image suffixes (compared case-insensitively).
const std::vector<std::string>& IMAGE_SUFFIXES();

/// Where the program runs from. In the installed layout the resource folder holds the packaged
/// logo (`logo/`); in the development layout there is no resource folder.
struct ProgramLayout {
  bool installed = false;
  std::string resource_folder;  // "" in the development layout
};

/// The layout of a program whose executable lies in `executable_folder` (as runtime_paths decides
/// it), with the resource folder of an installed program: a macOS bundle's `../Resources`, or
/// `../share/torvane` of an install prefix ("" when neither exists).
ProgramLayout detect_program_layout(const std::string& executable_folder);

/// The packaged logo folder of a layout ("" in the development layout).
std::string packaged_logo_folder(const ProgramLayout& layout);

/// The logo file in `folder` (regular files, folder listing order): an exact logo name, else the
/// first image whose name holds "logo", else the only image; else, when `packaged_logo_folder` is
/// given (installed layout), the first image in it. A folder that cannot be listed counts as empty.
std::optional<std::string> find_logo_path(const std::string& folder, const std::string& packaged_logo_folder = "");

/// Prints the "[docx templates fix] checking -- " line for the layout found (and, installed, the
/// lines naming what the DOCX and PPTX writers use). The templates are built into the writers, so nothing is
/// patched.
void report_template_check(Output& out, const ProgramLayout& layout);

/// The right-aligned logo (1.3 inches wide) in the first section's header, linked to `link_address`
/// (unlinked when empty). Prints its "[Logo] ..." lines; never throws for a missing or bad logo.
void add_logo_header(Document& doc, Output& out, const std::optional<std::string>& logo_path,
                     const std::string& link_address = LOGO_LINK_ADDRESS);

/// Centred "Page «PAGE» of «NUMPAGES»" in the first section's footer.
void add_page_numbers(Document& doc);

/// An external link (colour 1155CC, single underline) appended to the paragraph; plain text when
/// the url cannot be written as a valid link (the returned handle is then invalid).
Hyperlink add_hyperlink(Paragraph& paragraph, const std::string& url, const std::string& text);

/// A link to a bookmark in the same document; `size` (points) adds `w:sz` after the underline.
Hyperlink add_internal_hyperlink(Paragraph& paragraph, const std::string& anchor, const std::string& text,
                                 std::optional<double> size = std::nullopt);

/// A bookmark spanning the whole paragraph. Ids are the caller's and must be unique in a document.
void add_bookmark(Paragraph& paragraph, const std::string& name, long long id);

/// A paragraph (space after 4 pt) holding one 10 pt internal link; returns it.
Paragraph add_back_to_summary_link(Document& doc, const std::string& anchor = BACK_LINK_ANCHOR,
                                   const std::string& label = BACK_LINK_LABEL);

struct ContentsEntry {
  std::string anchor;
  std::string label;
};

/// Marks a table's first row as its header, repeated on every page the table runs onto; with
/// `whole_rows`, no row splits across pages either (rows of a few short cells read badly in halves).
void repeat_header_row(ooxml::Table& grid, bool whole_rows = false);

/// Where a section heading puts its section: on the page where the text before it ends, or on a
/// new page (only where a reader expects one: the body after the title page, a long listing).
enum class PageStart { flow, new_page };

/// A heading that keeps with the paragraph after it, so no page ends on a stranded heading; a new
/// page, when asked for, by its own property (never a separate break, which can leave an empty page
/// behind).
Paragraph add_section_heading(Document& doc, const std::string& text, int level, PageStart start = PageStart::flow);

/// "2025-02-12" for a raw "20250212" (a real calendar date); any other text as it is.
std::string readable_date(const std::string& text);

/// "Heading 1" on a new page (bookmarked with the self anchor when given), one linked line per
/// entry. Nothing at all for an empty list.
void add_table_of_contents(Document& doc, const std::vector<ContentsEntry>& entries,
                           const std::string& heading = "Table of Contents",
                           const std::optional<std::string>& self_anchor = std::nullopt,
                           long long self_anchor_id = TOC_SELF_ANCHOR_ID);

/// One card of the summary list; absent fields are empty.
struct SummaryRow {
  std::string anchor;
  std::string title;
  std::string type;
  std::string researchers;
  std::string institution;
  std::string description;
  std::string stage;
  std::string moa;
  std::string stage_label = "Stage";  // what the stage field is: "Marketing status", "Initiated", ...
};

/// Longest stage shown on a card: room for a phase and a recruitment status in full.
inline constexpr size_t STAGE_MAX_CHARS = 80;

/// The numbered card list; nothing at all for no rows. Each card keeps together on one page, and
/// no divider follows the last one.
void add_summary_list(Document& doc, const std::vector<SummaryRow>& rows);

/// A paragraph "«label»: " (bold) followed by the value; the size applies to both runs, the colour
/// to the value only.
Paragraph labeled_paragraph(Document& doc, const std::string& label, const std::string& value,
                            std::optional<double> size = std::nullopt,
                            const std::optional<std::string>& value_color = std::nullopt, bool value_bold = false);

/// `w:shd` clear/auto with the fill colour in the paragraph's properties.
void shade_paragraph(Paragraph& paragraph, const std::string& fill_rgb);
/// A thin single rule under the paragraph.
void add_bottom_border(Paragraph& paragraph, const std::string& color_rgb = DIVIDER_COLOR);

}  // namespace torvane
