#pragma once
// A small PresentationML (PPTX) writer of our own, over libzip and pugixml (both kept inside
// pptx.cpp). A Presentation starts from a built-in default presentation: 16:9, one slide master
// with our theme (Calibri, accent 1155CC, tint EAF1FB) and two layouts, in this order:
//   0 "Title Slide"        a centred-title placeholder and a subtitle placeholder;
//   1 "Title and Content"  a title placeholder and a body placeholder with bullets.
// Slides are built on those layouts; their placeholders take position and look from the layout
// and the master, so a slide only carries its text.
//
// Placeholder text shrinks to fit its box (`a:normAutofit`). PowerPoint only re-fits text while
// it is being edited, so the writer works the scale out itself from the text when the package is
// written; every viewer then shows the text inside the box.
//
// Handles (Slide, Placeholder, TextFrame, TextParagraph, TextRun) are cheap views into the
// presentation; they stay valid as long as the Presentation lives. Text and attribute values are
// cleaned for XML like the DOCX writer's (see xml_safe_text).
#include <memory>
#include <string>
#include <vector>

#include "platform/ooxml/docx.h"

namespace pugi {
struct xml_node_struct;
}

namespace torvane::ooxml {

struct SlidePart;

/// Shared base of the handles: one DrawingML element of one slide.
class SlideNode {
 public:
  SlideNode() = default;
  bool valid() const { return node_ != nullptr; }
  explicit operator bool() const { return valid(); }
  /// The XML of this element, for tests and diagnostics.
  std::string xml() const;

 protected:
  SlideNode(SlidePart* part, pugi::xml_node_struct* node) : part_(part), node_(node) {}
  SlidePart* part_ = nullptr;
  pugi::xml_node_struct* node_ = nullptr;
  friend class Presentation;
  friend class Slide;
  friend class Placeholder;
  friend class TextFrame;
  friend class TextParagraph;
};

/// A text run (`a:r`).
class TextRun : public SlideNode {
 public:
  TextRun() = default;
  TextRun& set_bold(bool on = true);
  TextRun& set_italic(bool on = true);
  /// Size in points (written in hundredths).
  TextRun& set_size(double points);
  /// Six-digit hexadecimal RGB without "#".
  TextRun& set_color(const std::string& rgb);
  /// Makes the run a link to an outside address (a relationship of the slide), underlined in the
  /// theme's link colour.
  TextRun& set_hyperlink(const std::string& url);
  std::string text() const;
  /// The link's address, or "" for a plain run.
  std::string hyperlink() const;

 private:
  using SlideNode::SlideNode;
  friend class TextParagraph;
};

/// A paragraph (`a:p`) of a text frame.
class TextParagraph : public SlideNode {
 public:
  TextParagraph() = default;
  /// Appends a run. A run holds one line: line breaks in `text` become spaces.
  TextRun add_run(const std::string& text);
  /// Outline level, 0 for the top level (a bullet of the body's first level).
  TextParagraph& set_level(int level);
  int level() const;
  std::vector<TextRun> runs() const;
  std::string text() const;

 private:
  using SlideNode::SlideNode;
  friend class TextFrame;
};

/// The text body (`p:txBody`) of a placeholder.
class TextFrame : public SlideNode {
 public:
  TextFrame() = default;
  /// Removes every paragraph but one, left empty (a text body always holds one paragraph).
  void clear();
  TextParagraph first_paragraph();
  TextParagraph add_paragraph();
  std::vector<TextParagraph> paragraphs() const;
  /// The paragraphs' texts joined by line breaks.
  std::string text() const;
  /// The text scale the writer settled on when the package was last built (1 = full size).
  double font_scale() const;

 private:
  using SlideNode::SlideNode;
  friend class Placeholder;
};

enum class PlaceholderKind { title, center_title, subtitle, body };

/// A placeholder shape of a slide (`p:sp` with `p:ph`).
class Placeholder : public SlideNode {
 public:
  Placeholder() = default;
  PlaceholderKind kind() const;
  /// The shape's name ("Title 1", "Content Placeholder 2").
  std::string name() const;
  TextFrame text_frame();

 private:
  using SlideNode::SlideNode;
  friend class Slide;
};

class Slide {
 public:
  Slide() = default;
  bool valid() const { return part_ != nullptr; }
  /// Index of the layout the slide is built on.
  size_t layout() const;
  /// The slide's placeholders, in the layout's order (title first).
  std::vector<Placeholder> placeholders() const;
  /// The title placeholder (centred title on a title slide).
  Placeholder title() const;
  /// The slide's XML as it would be saved.
  std::string xml() const;

 private:
  explicit Slide(SlidePart* part) : part_(part) {}
  SlidePart* part_ = nullptr;
  friend class Presentation;
};

/// An in-memory PPTX package built from the built-in default presentation.
class Presentation {
 public:
  static constexpr size_t TITLE_LAYOUT = 0;
  static constexpr size_t TITLE_AND_CONTENT_LAYOUT = 1;

  Presentation();
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;
  Presentation(Presentation&&) noexcept;
  Presentation& operator=(Presentation&&) noexcept;

  /// Names of the default presentation's layouts, in order.
  std::vector<std::string> layout_names() const;
  /// A new last slide on the layout, holding the layout's placeholders with empty text.
  /// Throws std::out_of_range for an index the presentation has no layout for.
  Slide add_slide(size_t layout);
  std::vector<Slide> slides() const;

  CoreProperties& core_properties();

  /// The whole package as bytes.
  std::string to_bytes() const;
  /// Writes the package to a temporary file beside `path`, then renames it over `path`; on any
  /// failure nothing is left behind, the old file stays untouched and std::runtime_error says
  /// what failed.
  void save(const std::string& path) const;

  /// The XML of one part as it would be saved ("ppt/slides/slide1.xml"), or "" when there is none.
  std::string part_xml(const std::string& part_name) const;
  /// Names of every part as saved, in package order.
  std::vector<std::string> part_names() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvane::ooxml
