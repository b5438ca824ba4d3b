/*
 * Finds the logo to print, turns it into a linked page header, and writes the links, bookmarks,
 * headings, contents list and summary cards of a report. The logo path runs in order: the layout
 * found from the executable's folder gives the packaged logo folder, that folder backs up the
 * search in the caller's folder, and the resulting path, if there is one, goes to the header
 * writer. Internal links and bookmarks meet only through equal anchor names, which the caller
 * supplies on both sides. Apart from constant name lists nothing is kept between calls, so what a
 * call adds depends on its arguments and the document it is given.
 */
#include "documents/toolkit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/runtime_paths.h"
#include "core/text.h"
#include "platform/calendar.h"
#include "platform/unicode.h"

namespace torvane {

namespace fs = std::filesystem;

// Entries must be lower case, because find_logo_path compares them with lower-cased file names.
// The function-local static is built on first use, so the list is ready even for a caller that
// runs during static initialisation.
const std::vector<std::string>& LOGO_FILE_NAMES() {
  static const std::vector<std::string> names = {"logo.png", "logo.jpg", "logo.jpeg", "company_logo.png"};
  return names;
}

// Lower case with the leading dot: has_image_suffix matches these against the end of a lower-cased
// name.
const std::vector<std::string>& IMAGE_SUFFIXES() {
  static const std::vector<std::string> suffixes = {".png", ".jpg", ".jpeg"};
  return suffixes;
}

namespace {

bool has_image_suffix(const std::string& lower_name) {
  for (const auto& suffix : IMAGE_SUFFIXES()) {
    // The strict size test demands something before the suffix: "a.png" (5 characters against 4)
    // counts as an image, a file named just ".png" does not.
    if (lower_name.size() > suffix.size() && lower_name.ends_with(suffix)) return true;
  }
  return false;
}

// The lower-cased name serves matching only; the path keeps its original spelling, which a
// case-sensitive file system needs to open the file.
struct ListedFile {
  std::string path;
  std::string lower_name;
};

// Regular files directly inside `folder`, in the order the listing returns them; an unlistable
// folder gives none.
std::vector<ListedFile> list_regular_files(const std::string& folder) {
  std::vector<ListedFile> files;
  if (folder.empty()) return files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that fails part-way still returns the files gathered up to then.
    if (ec) break;
    std::error_code type_ec;
    // The entry's own error code keeps one unreadable entry from ending the whole listing: it is
    // skipped and the loop goes on.
    if (!it->is_regular_file(type_ec)) continue;
    files.push_back({it->path().string(), to_lower(it->path().filename().string())});
  }
  return files;
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

ProgramLayout detect_program_layout(const std::string& executable_folder) {
  ProgramLayout layout;
  if (executable_folder.empty() || detect_layout(executable_folder) == Layout::development) return layout;
  // Set before the folder search, so an installed program with neither resource folder still
  // reports itself as installed, with an empty resource folder.
  layout.installed = true;
  fs::path folder(executable_folder);
  // The first existing candidate wins. For an executable in `/opt/x/bin` the second one is
  // `/opt/x/bin/../share/torvane`, which the canonical form below shortens to
  // `/opt/x/share/torvane`.
  for (const fs::path& candidate : {folder / ".." / "Resources", folder / ".." / "share" / "torvane"}) {
    if (is_dir(candidate)) {
      std::error_code ec;
      fs::path canonical = fs::weakly_canonical(candidate, ec);
      // If the path cannot be resolved, the candidate with its ".." is kept, since it has just
      // been found to be a directory.
      layout.resource_folder = (ec ? candidate : canonical).string();
      return layout;
    }
  }
  return layout;
}

std::string packaged_logo_folder(const ProgramLayout& layout) {
  // The logo folder itself is not checked for existence; find_logo_path treats a folder it cannot
  // list as empty.
  if (!layout.installed || layout.resource_folder.empty()) return "";
  return (fs::path(layout.resource_folder) / "logo").string();
}

// Each rule goes through the whole listing before the next, weaker one is tried, so an exact name
// wins even when it is listed last. With "banner.png" and "our_logo.png" the second pass picks the
// latter; with "a.png" and "b.png" no rule decides and the packaged folder is used.
std::optional<std::string> find_logo_path(const std::string& folder, const std::string& packaged_logo_folder) {
  std::vector<ListedFile> files = list_regular_files(folder);
  for (const auto& file : files) {
    for (const auto& name : LOGO_FILE_NAMES()) {
      if (file.lower_name == name) return file.path;
    }
  }
  for (const auto& file : files) {
    if (has_image_suffix(file.lower_name) && file.lower_name.find("logo") != std::string::npos) return file.path;
  }
  const ListedFile* only_image = nullptr;
  int images = 0;
  for (const auto& file : files) {
    if (has_image_suffix(file.lower_name)) {
      ++images;
      only_image = &file;
    }
  }
  // Only a single image is unambiguous. With exactly one, the pointer refers to it, and it stays
  // valid because the list is not changed after it was filled.
  if (images == 1) return only_image->path;
  for (const auto& file : list_regular_files(packaged_logo_folder)) {
    if (has_image_suffix(file.lower_name)) return file.path;
  }
  return std::nullopt;
}

void report_template_check(Output& out, const ProgramLayout& layout) {
  out.line(std::string("[docx templates fix] checking -- installed layout: ") + (layout.installed ? "yes" : "no") +
           "; resource folder: " + (layout.resource_folder.empty() ? "none found" : layout.resource_folder));
  if (layout.installed) {
    out.line(
        "[docx templates fix] Using the header/footer templates built into the DOCX writer (no template "
        "folder needed)");
    out.line(
        "[pptx template fix] Using the default presentation built into the PPTX writer (no template file "
        "needed)");
  }
}

void add_logo_header(Document& doc, Output& out, const std::optional<std::string>& logo_path,
                     const std::string& link_address) {
  if (!logo_path) {
    out.line(
        "[Logo] No image file found in the script folder -- drop a PNG/JPG in there (ideally named logo.png) and "
        "re-run to include it.");
    return;
  }
  std::string file_name = fs::path(*logo_path).filename().string();
  Paragraph paragraph = doc.header().first_paragraph();
  paragraph.set_alignment(ooxml::Alignment::right);
  Run run = paragraph.add_run();
  std::string error = run.add_picture(*logo_path, LOGO_WIDTH_INCHES);
  // An empty string means the picture was added; otherwise the text is the reason, which is
  // printed, and no link is attempted.
  if (!error.empty()) {
    out.line("[Logo] Found " + file_name + " but couldn't load it (" + error + ") -- try re-saving it as a PNG.");
    return;
  }
  out.line("[Logo] Using " + file_name);
  if (link_address.empty()) return;

  // The picture is placed first and then moved into the link, so a link that cannot be made leaves
  // the plain picture in the header.
  Hyperlink link = paragraph.add_external_hyperlink(link_address);
  if (!link || !link.append_moved(run)) {
    // Takes out the link that stayed empty because the picture could not be moved into it.
    if (link) link.remove();
    out.line(
        "[Logo] Added the image but couldn't make it clickable (the picture could not be moved into the link) "
        "-- logo will still show, just not linked.");
    return;
  }
  out.line("[Logo] Linked to " + link_address);
}

namespace {

// The field holds only its instruction, with no stored result, so the number appears once the
// application opening the document works the field out.
void add_field_run(Paragraph& paragraph, const std::string& field) {
  Run run = paragraph.add_run();
  run.add_field_char("begin");
  run.add_instruction_text(field);
  run.add_field_char("end");
}

// Returns the run so that a caller can add formatting after the colour and underline, as
// add_internal_hyperlink does with the size.
Run add_link_run(Hyperlink& link, const std::string& text) {
  Run run = link.add_run();
  run.set_color(LINK_COLOR).set_underline(ooxml::UNDERLINE_SINGLE);
  run.add_text(text);
  return run;
}

}  // namespace

void add_page_numbers(Document& doc) {
  Paragraph paragraph = doc.footer().first_paragraph();
  paragraph.set_alignment(ooxml::Alignment::center);
  paragraph.add_run("Page ");
  add_field_run(paragraph, "PAGE");
  paragraph.add_run(" of ");
  add_field_run(paragraph, "NUMPAGES");
}

Hyperlink add_hyperlink(Paragraph& paragraph, const std::string& url, const std::string& text) {
  // Addresses come from service answers: only web and mail links are made clickable, never a
  // script or a local file.
  static const char* const SCHEMES[] = {"https:", "http:", "mailto:"};
  // Only the prefix is lower-cased, so "HTTPS:" passes too. An address with no scheme at all
  // matches none of these and is written as plain text.
  bool web = std::any_of(std::begin(SCHEMES), std::end(SCHEMES), [&](const char* scheme) {
    return url.size() >= std::strlen(scheme) && to_lower(url.substr(0, std::strlen(scheme))) == scheme;
  });
  Hyperlink link = web ? paragraph.add_external_hyperlink(url) : Hyperlink();
  if (!link) {
    paragraph.add_run(text);  // an address that cannot be a valid link stays readable as text
    return link;
  }
  add_link_run(link, text);
  return link;
}

// The link lands only if `anchor` equals the name of a bookmark in the document; nothing is
// checked here.
Hyperlink add_internal_hyperlink(Paragraph& paragraph, const std::string& anchor, const std::string& text,
                                 std::optional<double> size) {
  Hyperlink link = paragraph.add_internal_hyperlink(anchor);
  Run run = add_link_run(link, text);
  if (size) run.set_size(*size);
  return link;
}

void add_bookmark(Paragraph& paragraph, const std::string& name, long long id) { paragraph.add_bookmark(name, id); }

Paragraph add_back_to_summary_link(Document& doc, const std::string& anchor, const std::string& label) {
  Paragraph paragraph = doc.add_paragraph();
  paragraph.set_space_after(4);
  add_internal_hyperlink(paragraph, anchor, label, 10.0);
  return paragraph;
}

void repeat_header_row(ooxml::Table& grid, bool whole_rows) {
  std::vector<ooxml::Element> rows = grid.children("w:tr");
  // Without `whole_rows` the loop stops after the first row; a table with no rows is left
  // untouched.
  for (size_t r = 0; r < rows.size() && (r == 0 || whole_rows); ++r) {
    ooxml::Element properties = rows[r].first_child("w:trPr");
    // Row properties have to stand before the row's cells, so a missing element goes in at the
    // front. Marks already present are not looked for, so call this once per table.
    if (!properties) properties = rows[r].prepend_child("w:trPr");
    if (whole_rows) properties.append_child("w:cantSplit");
    if (r == 0) properties.append_child("w:tblHeader");
  }
}

Paragraph add_section_heading(Document& doc, const std::string& text, int level, PageStart start) {
  Paragraph heading = doc.add_heading(text, level);
  heading.property("w:keepNext");
  if (start == PageStart::new_page) heading.property("w:pageBreakBefore");
  return heading;
}

std::string readable_date(const std::string& text) {
  // Eight plain digits are required before any conversion, so std::stoi below can neither throw
  // nor overflow.
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return text;
  const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(4, 2)),
            day = std::stoi(text.substr(6, 2));
  // Digits that form no calendar day, such as "20250230", or a year of 0000 come back unchanged.
  if (year < 1 || !is_real_date(year, month, day)) return text;
  return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
}

void add_table_of_contents(Document& doc, const std::vector<ContentsEntry>& entries, const std::string& heading,
                           const std::optional<std::string>& self_anchor, long long self_anchor_id) {
  // With no entries the self anchor is not written either, so links back to the contents would
  // have no target.
  if (entries.empty()) return;
  // The contents open the body, after the title page.
  Paragraph title = add_section_heading(doc, heading, 1, PageStart::new_page);
  if (self_anchor) add_bookmark(title, *self_anchor, self_anchor_id);
  for (const auto& entry : entries) {
    Paragraph line = doc.add_paragraph();
    line.set_space_after(4);
    add_internal_hyperlink(line, entry.anchor, entry.label);
  }
}

void add_summary_list(Document& doc, const std::vector<SummaryRow>& rows) {
  if (rows.empty()) return;
  int number = 0;
  for (const auto& row : rows) {
    ++number;
    const bool last = number == static_cast<int>(rows.size());
    // Every line of a card keeps with the next, so a card never splits across pages and the
    // last card ends on its own text rather than on a divider that could spill onto a page alone.
    std::vector<Paragraph> lines;
    Paragraph title = doc.add_paragraph();
    title.set_space_before(8).set_space_after(2);
    shade_paragraph(title, SUMMARY_TITLE_SHADING);
    title.add_run(std::to_string(number) + ".  ").set_bold();
    add_internal_hyperlink(title, row.anchor, truncate(row.title, 110));
    lines.push_back(title);

    Paragraph meta = doc.add_paragraph();
    meta.set_space_after(2);
    std::string meta_text = row.type;
    // An empty stage drops its separator and label as well, leaving the type alone on the line.
    if (!row.stage.empty()) meta_text += "   \u2022   " + row.stage_label + ": " + truncate(row.stage, STAGE_MAX_CHARS);
    meta.add_run(meta_text).set_size(10).set_color(SUMMARY_META_COLOR);
    lines.push_back(meta);

    std::string people = truncate(row.researchers, 100);
    std::string organisation = truncate(row.institution, 80);
    if (!people.empty() || !organisation.empty()) {
      Paragraph who = doc.add_paragraph();
      who.set_space_after(2);
      std::string text = people;
      // The dash appears only between two names; an institution without researchers stands by
      // itself.
      if (!organisation.empty()) text += (people.empty() ? "" : "  \u2014  ") + organisation;
      who.add_run(text).set_italic().set_size(10.5);
      lines.push_back(who);
    }

    std::string description = truncate(row.description, 280);
    if (!description.empty()) {
      Paragraph line = doc.add_paragraph();
      line.set_space_after(2);
      line.add_run(description).set_size(10.5);
      lines.push_back(line);
    }

    std::string moa = truncate(row.moa, 120);
    if (!moa.empty()) {
      Paragraph line = doc.add_paragraph();
      line.set_space_after(2);
      line.add_run("MOA: " + moa).set_size(10).set_color(SUMMARY_MOA_COLOR);
      lines.push_back(line);
    }

    if (!last) {
      Paragraph divider = doc.add_paragraph();
      divider.set_space_after(6);
      add_bottom_border(divider, DIVIDER_COLOR);
      lines.push_back(divider);
    }
    // Every paragraph but the card's last is tied to the next: a card of five text lines and a
    // divider marks the first five. Marking the last one too would chain each card to the
    // following one and so the whole list together.
    for (size_t i = 0; i + 1 < lines.size(); ++i) lines[i].property("w:keepNext");
  }
}

Paragraph labeled_paragraph(Document& doc, const std::string& label, const std::string& value,
                            std::optional<double> size, const std::optional<std::string>& value_color,
                            bool value_bold) {
  Paragraph paragraph = doc.add_paragraph();
  Run label_run = paragraph.add_run(label + ": ");
  label_run.set_bold();
  Run value_run = paragraph.add_run(value);
  if (value_bold) value_run.set_bold();
  // Without a size both runs keep whatever size the paragraph's style gives them.
  if (size) {
    label_run.set_size(*size);
    value_run.set_size(*size);
  }
  if (value_color) value_run.set_color(*value_color);
  return paragraph;
}

void shade_paragraph(Paragraph& paragraph, const std::string& fill_rgb) { paragraph.set_shading(fill_rgb); }

void add_bottom_border(Paragraph& paragraph, const std::string& color_rgb) {
  paragraph.set_bottom_border(color_rgb, 6, 4);
}

}  // namespace torvane
