#pragma once
// A small WordprocessingML (DOCX) writer of our own, over libzip and pugixml (both kept inside
// platform/ooxml). A Document starts from a built-in template (styles "Title", "Heading 1" to
// "Heading 3", "List Bullet" with its numbering, the default paragraph style; US Letter with
// one-inch margins) and is saved as a complete package.
//
// Handles (Element, Paragraph, Run, Hyperlink, Table, TableCell, HeaderFooter) are cheap views
// into the document; they stay valid as long as the Document lives and the element is not removed.
//
// Whatever order callers add things in, elements are written in the order the schema requires:
// `w:pPr` is the first child of a paragraph (a bookmark start goes right after it), `w:rPr` the
// first child of a run, and the children of `w:pPr`, `w:rPr` and `w:pBdr` are kept in schema order.
// Every text and attribute value is cleaned before it reaches the XML: invalid UTF-8 becomes
// U+FFFD and characters XML 1.0 cannot hold (control characters, U+FFFE/U+FFFF) are dropped.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace torvane::ooxml {

class Document;
struct Part;

inline constexpr const char* REL_HYPERLINK =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

/// One WordprocessingML element inside one part of a document: the raw level, for the few
/// places that need an element the typed handles do not offer. Names carry their prefix
/// ("w:hyperlink"); the prefixes w, r, wp, a, pic and xml are declared on every part.
class Element {
 public:
  Element() = default;
  bool valid() const { return node_ != nullptr; }
  explicit operator bool() const { return valid(); }

  /// Qualified name ("w:p"), or "" for an invalid handle.
  std::string name() const;
  /// Attribute value, or "" when absent.
  std::string attribute(const std::string& name) const;
  void set_attribute(const std::string& name, const std::string& value);

  /// Appends a new child element as the last child (no schema placement: raw insertion).
  Element append_child(const std::string& name);
  /// Inserts a new child element as the first child.
  Element prepend_child(const std::string& name);
  /// Inserts a new child element right after `sibling` (a child of this element).
  Element insert_child_after(const std::string& name, const Element& sibling);
  /// Moves `child` (from anywhere in the same part) to be this element's last child.
  /// Returns false when the move is impossible (other part, or `child` is an ancestor).
  bool append_moved(const Element& child);
  /// Removes this element from its parent; the handle becomes invalid.
  void remove();

  /// Appends a `w:t` holding `text`, with xml:space="preserve"; line breaks become `w:br`
  /// and tabs `w:tab` siblings. Meant for runs (`w:r`).
  void append_text(const std::string& text);

  Element parent() const;
  Element first_child(const std::string& name = "") const;
  std::vector<Element> children(const std::string& name = "") const;
  /// Concatenated text of every `w:t` below (a `w:tab` gives "\t", a `w:br` "\n").
  std::string text() const;

  /// The part holding this element (its relationships are where r:id values live).
  Part* part() const { return part_; }
  Document* document() const;
  /// The XML of this element, for tests and diagnostics.
  std::string xml() const;

  bool operator==(const Element& other) const { return node_ == other.node_; }

 protected:
  Element(Part* part, pugi::xml_node_struct* node) : part_(part), node_(node) {}
  Part* part_ = nullptr;
  pugi::xml_node_struct* node_ = nullptr;
  friend class Document;
  friend class Paragraph;
  friend class Run;
  friend class Hyperlink;
  friend class Table;
  friend class TableCell;
  friend class HeaderFooter;
};

/// Underline kinds accepted by Run::set_underline (the schema's ST_Underline values).
inline constexpr const char* UNDERLINE_SINGLE = "single";
inline constexpr const char* UNDERLINE_NONE = "none";

/// A run (`w:r`).
class Run : public Element {
 public:
  Run() = default;
  explicit Run(const Element& e) : Element(e) {}

  Run& set_bold(bool on = true);
  Run& set_italic(bool on = true);
  /// Size in points; written as whole half-points (`w:sz`), cut toward zero.
  Run& set_size(double points);
  /// Six-digit hexadecimal RGB without "#".
  Run& set_color(const std::string& rgb);
  Run& set_underline(const std::string& kind = UNDERLINE_SINGLE);
  /// A run property element in its schema position (get or create), e.g. "w:rFonts".
  Element property(const std::string& name);

  Run& add_text(const std::string& text);
  Run& add_tab();
  /// `w:br`; type "" for a line break, "page" or "column".
  Run& add_break(const std::string& type = "");
  /// `w:fldChar` with `w:fldCharType` "begin", "separate" or "end".
  Run& add_field_char(const std::string& type);
  /// `w:instrText` with xml:space="preserve".
  Run& add_instruction_text(const std::string& instruction);
  /// An inline picture, `width_inches` wide, height in proportion to the image. PNG and JPEG.
  /// Returns "" on success or an error text (unreadable file, not an image); on failure the
  /// run is left as it was.
  std::string add_picture(const std::string& image_path, double width_inches);
  /// The same from image bytes; `file_name` names the media part's suffix (".png", ".jpg").
  std::string add_picture_data(const std::string& bytes, const std::string& file_name, double width_inches);
  /// An inline drawing (`w:drawing/wp:inline`) `cx` by `cy` EMU, with a document-unique drawing id,
  /// `name` and the alternative text `description`; returns its `a:graphicData` (with `uri` set)
  /// for the caller to fill, or an invalid element when the run is invalid.
  Element add_inline_graphic(const std::string& uri, long long cx, long long cy, const std::string& name,
                             const std::string& description);
};

/// A hyperlink (`w:hyperlink`), external (r:id) or internal (w:anchor).
class Hyperlink : public Element {
 public:
  Hyperlink() = default;
  explicit Hyperlink(const Element& e) : Element(e) {}
  /// Appends a new run (plain; callers format it).
  Run add_run(const std::string& text = "");
  /// The relationship id of an external link, "" for an internal one.
  std::string relationship_id() const { return attribute("r:id"); }
  std::string anchor() const { return attribute("w:anchor"); }
};

enum class Alignment { left, center, right, both };

/// A paragraph (`w:p`).
class Paragraph : public Element {
 public:
  Paragraph() = default;
  explicit Paragraph(const Element& e) : Element(e) {}

  /// Style by its name in the template ("Heading 1", "List Bullet"); throws std::invalid_argument
  /// for a name the template does not define.
  Paragraph& set_style(const std::string& style_name);
  Paragraph& set_alignment(Alignment alignment);
  /// Space before/after in points (written in twentieths of a point, rounded).
  Paragraph& set_space_before(double points);
  Paragraph& set_space_after(double points);
  /// `w:shd` w:val="clear" w:color="auto" w:fill=rgb.
  Paragraph& set_shading(const std::string& fill_rgb);
  /// `w:pBdr/w:bottom` w:val="single" with the given size (eighths of a point), space and colour.
  Paragraph& set_bottom_border(const std::string& color_rgb, int size = 6, int space = 4);
  /// A paragraph property element in its schema position (get or create), e.g. "w:keepNext".
  Element property(const std::string& name);

  /// Appends a run holding `text` (no text element when empty).
  Run add_run(const std::string& text = "");
  /// Registers an external hyperlink relationship from this paragraph's part and appends a
  /// `w:hyperlink` with its r:id (no runs yet). The target is written as a valid URI; when the
  /// url cannot be made one, nothing is added and the handle is invalid.
  Hyperlink add_external_hyperlink(const std::string& url);
  /// Appends a `w:hyperlink` with `w:anchor` = bookmark name (no runs yet).
  Hyperlink add_internal_hyperlink(const std::string& anchor);
  /// `w:bookmarkStart` (right after `w:pPr`, before all content) and `w:bookmarkEnd` as the last
  /// child, so the bookmark spans the whole paragraph.
  void add_bookmark(const std::string& name, long long id);
  /// A simple field (`w:fldSimple`) with `w:instr` and a run showing `placeholder`.
  Element add_simple_field(const std::string& instruction, const std::string& placeholder = "");

  std::vector<Run> runs() const;
};

/// A table cell (`w:tc`); always holds at least one paragraph, as the schema requires.
class TableCell : public Element {
 public:
  TableCell() = default;
  explicit TableCell(const Element& e) : Element(e) {}
  /// The cell's first paragraph.
  Paragraph first_paragraph();
  Paragraph add_paragraph(const std::string& text = "");
  /// Background fill, six-digit RGB.
  TableCell& set_shading(const std::string& fill_rgb);
};

/// A table (`w:tbl`) with a fixed grid; columns share the text width equally unless set.
class Table : public Element {
 public:
  Table() = default;
  explicit Table(const Element& e) : Element(e) {}
  size_t row_count() const;
  size_t column_count() const;
  /// Cell at (row, column), both from 0; throws std::out_of_range outside the grid.
  TableCell cell(size_t row, size_t column);
  /// Adds a row with one empty cell per column; returns its index.
  size_t add_row();
  /// Column widths in inches (one per column).
  Table& set_column_widths(const std::vector<double>& inches);
};

/// The first section's header or footer part.
class HeaderFooter {
 public:
  HeaderFooter() = default;
  bool valid() const { return part_ != nullptr; }
  /// The first paragraph, added when the part has none.
  Paragraph first_paragraph();
  Paragraph add_paragraph(const std::string& text = "");
  std::vector<Paragraph> paragraphs() const;
  Part* part() const { return part_; }
  std::string xml() const;

 private:
  explicit HeaderFooter(Part* part) : part_(part) {}
  Part* part_ = nullptr;
  friend class Document;
};

struct CoreProperties {
  std::string title;
  std::string subject;
  std::string creator = "Torvane";
  /// W3CDTF date-time (2026-03-31T12:00:00Z); empty: the moment the document was created.
  std::string created;
};

/// An in-memory DOCX package built from the built-in template.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  /// A paragraph at the end of the body, with optional text and style name.
  Paragraph add_paragraph(const std::string& text = "", const std::string& style_name = "");
  /// Level 0 uses "Title", 1 to 3 "Heading 1" to "Heading 3" (other levels are clamped).
  Paragraph add_heading(const std::string& text, int level);
  /// A paragraph of its own whose only run holds a page break.
  Paragraph add_page_break();
  /// A table of rows x columns empty cells with single borders, spanning the text width.
  Table add_table(size_t rows, size_t columns);

  /// The first section's header / footer, created (empty) on first use.
  HeaderFooter header();
  HeaderFooter footer();
  bool has_header() const;
  bool has_footer() const;

  /// Paragraphs directly in the body, in order.
  std::vector<Paragraph> paragraphs() const;
  Element body();

  CoreProperties& core_properties();

  /// Registers a relationship from `part` and returns its id ("rId7"). `external` sets
  /// TargetMode="External".
  std::string add_relationship(Part* part, const std::string& type, const std::string& target, bool external);
  /// Adds a part of the caller's own making (a chart): named `stem` + the next free number +
  /// `extension` ("word/charts/chart" "1" ".xml"), saved with `content_type`. Returns its name.
  std::string add_part(const std::string& stem, const std::string& extension, const std::string& content_type,
                       std::string bytes);

  /// The whole package as bytes.
  std::string to_bytes() const;
  /// Writes the package to a temporary file beside `path`, then renames it over `path`; on any
  /// failure the old file stays untouched and std::runtime_error says what failed.
  void save(const std::string& path) const;

  /// The XML of one part as it would be saved ("word/document.xml", "word/footer1.xml"), or ""
  /// when the package has no such part.
  std::string part_xml(const std::string& part_name) const;
  /// Names of every part as saved, in package order.
  std::vector<std::string> part_names() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend struct Part;
};

/// Text cleaned for XML 1.0: invalid UTF-8 replaced by U+FFFD, illegal characters dropped.
std::string xml_safe_text(const std::string& text);

}  // namespace torvane::ooxml
