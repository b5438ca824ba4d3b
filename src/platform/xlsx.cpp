/*
 * Turns a book of plain values into an .xlsx file through libxlsxwriter. The public writer opens a
 * workbook under a temporary name, creates one set of shared cell formats, writes the sheets in
 * order, and renames the file into place once the library has closed it without error. For each
 * sheet it first settles a tab name not yet used in the book, then writes either a note or a
 * table, measuring column widths as it goes. The formats belong to the open workbook, so they
 * cannot be used after it is closed.
 */
#include "platform/xlsx.h"

#include <unistd.h>
#include <xlsxwriter.h>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/unicode.h"

namespace torvane {

namespace {

// Widths in Excel's character units: a column fits its longest line up to the wrap width; a text
// longer than that wraps in its cell instead of widening the sheet.
constexpr double MIN_WIDTH = 8;
constexpr double WRAP_WIDTH = 60;
constexpr double DATE_WIDTH = 11;
constexpr double CURRENCY_WIDTH = 12;
constexpr std::size_t SHEET_NAME_LIMIT = 31;

// Text of up to 32,767 bytes passes unchanged. Longer text gives up room for the 55-character
// note: 40,000 ASCII letters become the first 32,709 plus the note, 32,764 in all. The library
// returns an error for a string over the limit, and that would fail the whole book.
std::string cut_to_cell(const std::string& text) {
  if (text.size() <= XLSX_CELL_LIMIT) return text;
  static const std::string CUT_NOTE = " [cut: Excel holds at most 32,767 characters in a cell]";
  return take_cp(text, XLSX_CELL_LIMIT - CUT_NOTE.size() - 3) + CUT_NOTE;  // the cut is well inside the byte limit
}

// Suffixes are added to the cleaned name, not to the last attempt, so a third "Trials" becomes
// "Trials 3" and not "Trials 2 3".
std::string sheet_name(const std::string& name, std::vector<std::string>& used) {
  std::string clean;
  for (char c : name) clean += std::string("[]:*?/\\").find(c) == std::string::npos ? c : '-';
  clean = take_cp(clean, SHEET_NAME_LIMIT);
  if (clean.empty()) clean = "Sheet";
  std::string unique = clean;
  for (int n = 2; std::find(used.begin(), used.end(), unique) != used.end(); ++n) {
    const std::string suffix = " " + std::to_string(n);
    // The base gives up as many characters as the suffix takes: a 31-character name used a second
    // time keeps 29 and gains " 2".
    unique = take_cp(clean, SHEET_NAME_LIMIT - suffix.size()) + suffix;
  }
  used.push_back(unique);
  return unique;
}

// Counts code points, not bytes, so accented text is not measured too wide. "ab\ncde" gives 3, and
// empty text gives 0 after one pass.
double longest_line(const std::string& text) {
  std::size_t longest = 0, start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, length_cp(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return static_cast<double>(longest);
}

double cell_width(const XlsxCell& cell) {
  switch (cell.kind) {
    case XlsxCell::Kind::empty: return 0;
    case XlsxCell::Kind::date: return DATE_WIDTH;
    case XlsxCell::Kind::currency: return CURRENCY_WIDTH;
    case XlsxCell::Kind::number: {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.10g", cell.number);
      // 1234567.5 prints as 9 characters and gets 11, just enough for "1,234,567.5".
      return static_cast<double>(std::string(buffer).size()) + 2;  // room for the thousands separators
    }
    case XlsxCell::Kind::text:
    case XlsxCell::Kind::link: return longest_line(cell.text);
  }
  return 0;
}

// Decides whether write_cell makes a hyperlink or plain text. The scheme is matched in lower case
// only, and a space, quote or angle bracket anywhere rules the address out.
bool is_web_address(const std::string& url) {
  return (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) && url.size() <= 2079 &&
         url.find_first_of(" \t\r\n\"<>") == std::string::npos;
}

// Borrowed pointers: the workbook owns the formats and frees them in workbook_close.
struct Formats {
  lxw_format* header;
  lxw_format* text;
  lxw_format* wrapped;
  lxw_format* integer;
  lxw_format* decimal;
  lxw_format* date;
  lxw_format* currency;
  lxw_format* link;
};

Formats make_formats(lxw_workbook* book) {
  Formats f{};
  f.header = workbook_add_format(book);
  format_set_bold(f.header);
  format_set_bottom(f.header, LXW_BORDER_THIN);
  f.text = workbook_add_format(book);
  format_set_align(f.text, LXW_ALIGN_VERTICAL_TOP);
  f.wrapped = workbook_add_format(book);
  format_set_text_wrap(f.wrapped);
  format_set_align(f.wrapped, LXW_ALIGN_VERTICAL_TOP);
  f.integer = workbook_add_format(book);
  format_set_num_format(f.integer, "#,##0");
  format_set_align(f.integer, LXW_ALIGN_VERTICAL_TOP);
  f.decimal = workbook_add_format(book);
  format_set_num_format(f.decimal, "#,##0.####");
  format_set_align(f.decimal, LXW_ALIGN_VERTICAL_TOP);
  f.date = workbook_add_format(book);
  format_set_num_format(f.date, "yyyy-mm-dd");
  format_set_align(f.date, LXW_ALIGN_VERTICAL_TOP);
  f.currency = workbook_add_format(book);
  // Cents always; a price per unit below a dollar keeps the places that tell it apart.
  format_set_num_format(f.currency, "$#,##0.00###");
  format_set_align(f.currency, LXW_ALIGN_VERTICAL_TOP);
  f.link = workbook_add_format(book);
  format_set_underline(f.link, LXW_UNDERLINE_SINGLE);
  format_set_font_color(f.link, LXW_COLOR_BLUE);
  format_set_align(f.link, LXW_ALIGN_VERTICAL_TOP);
  return f;
}

lxw_error write_cell(lxw_worksheet* sheet, const Formats& f, lxw_row_t row, lxw_col_t col, const XlsxCell& cell) {
  switch (cell.kind) {
    case XlsxCell::Kind::empty: return LXW_NO_ERROR;
    case XlsxCell::Kind::text: {
      const std::string text = cut_to_cell(cell.text);
      return worksheet_write_string(sheet, row, col, text.c_str(),
                                    longest_line(text) > WRAP_WIDTH ? f.wrapped : f.text);
    }
    case XlsxCell::Kind::number:
      // 12.0 survives the round trip and shows as 12. 12.5 comes back as 12, differs, and takes
      // the decimal format, which would leave a trailing point on a whole number.
      return worksheet_write_number(
          sheet, row, col, cell.number,
          cell.number == static_cast<double>(static_cast<long long>(cell.number)) ? f.integer : f.decimal);
    case XlsxCell::Kind::currency: return worksheet_write_number(sheet, row, col, cell.number, f.currency);
    case XlsxCell::Kind::date: {
      lxw_datetime date{cell.year, cell.month, cell.day, 0, 0, 0};
      return worksheet_write_datetime(sheet, row, col, &date, f.date);
    }
    case XlsxCell::Kind::link: {
      // A link without text shows its address instead.
      const std::string text = cut_to_cell(cell.text.empty() ? cell.url : cell.text);
      if (!is_web_address(cell.url)) return worksheet_write_string(sheet, row, col, text.c_str(), f.text);
      return worksheet_write_url_opt(sheet, row, col, cell.url.c_str(), f.link, text.c_str(), nullptr);
    }
  }
  return LXW_NO_ERROR;
}

lxw_error write_sheet(lxw_workbook* book, const Formats& f, const XlsxSheet& model, std::vector<std::string>& used) {
  const std::string name = sheet_name(model.name, used);
  lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
  if (!sheet) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  // A note replaces the table altogether: header and rows are ignored, and no pane is frozen or
  // filter set. The column stays between 8 and 90 wide, so a 50-character note gets 52.
  if (model.note) {
    worksheet_set_column(sheet, 0, 0, std::min(WRAP_WIDTH * 1.5, std::max(MIN_WIDTH, longest_line(*model.note) + 2)),
                         f.wrapped);
    return worksheet_write_string(sheet, 0, 0, cut_to_cell(*model.note).c_str(), f.wrapped);
  }
  std::vector<double> widths(model.header.size(), MIN_WIDTH);
  for (std::size_t c = 0; c < model.header.size(); ++c) {
    widths[c] = std::max(widths[c], longest_line(model.header[c]) + 3);  // the filter's button
    if (lxw_error e = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), model.header[c].c_str(), f.header))
      return e;
  }
  lxw_row_t r = 1;
  for (const auto& row : model.rows) {
    // The header fixes the number of columns: cells of a row beyond it are not written, and a
    // shorter row leaves its last columns blank.
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      // The cap applies to cells, not to the header: a 100-character text asks for 60 and wraps, a
      // 20-character one asks for 21.
      widths[c] = std::max(widths[c], std::min(WRAP_WIDTH, cell_width(row[c]) + 1));
      if (lxw_error e = write_cell(sheet, f, r, static_cast<lxw_col_t>(c), row[c])) return e;
    }
    ++r;
  }
  for (std::size_t c = 0; c < widths.size(); ++c)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], nullptr);
  worksheet_freeze_panes(sheet, 1, 0);
  // The header is row 0, so the last data row has the index rows.size(). Without the check, size()
  // - 1 would wrap around for an empty header.
  if (!model.header.empty())
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(model.rows.size()),
                         static_cast<lxw_col_t>(model.header.size() - 1));
  return LXW_NO_ERROR;
}

}  // namespace

XlsxCell XlsxCell::of_text(std::string text) {
  XlsxCell cell;
  // Empty text becomes an empty cell, which write_cell skips. The kind has to be settled before
  // the move below.
  cell.kind = text.empty() ? Kind::empty : Kind::text;
  cell.text = std::move(text);
  return cell;
}

XlsxCell XlsxCell::of_number(double value) {
  XlsxCell cell;
  cell.kind = Kind::number;
  cell.number = value;
  return cell;
}

XlsxCell XlsxCell::of_date(int year, int month, int day) {
  XlsxCell cell;
  cell.kind = Kind::date;
  cell.year = year;
  cell.month = month;
  cell.day = day;
  return cell;
}

XlsxCell XlsxCell::of_currency(double value) {
  XlsxCell cell = of_number(value);
  cell.kind = Kind::currency;
  return cell;
}

XlsxCell XlsxCell::of_link(std::string url, std::string text) {
  XlsxCell cell;
  // Text without an address is still a link here; write_cell then shows it as plain text.
  cell.kind = url.empty() && text.empty() ? Kind::empty : Kind::link;
  cell.url = std::move(url);
  cell.text = std::move(text);
  return cell;
}

Status write_xlsx(const XlsxBook& model, const std::string& path) {
  // Lying beside the target keeps the rename within one directory, and the process id keeps two
  // processes that write the same path off each other's file.
  const std::string temp = path + ".tmp-" + std::to_string(::getpid());
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
  if (!book) return Status::failed("cannot start the workbook " + path);
  lxw_doc_properties properties{};
  // The library's title field is a plain char*, so it needs a copy that may be modified.
  std::string title = model.title;
  properties.title = title.data();
  properties.created = model.created;
  workbook_set_properties(book, &properties);
  const Formats formats = make_formats(book);
  std::vector<std::string> used;
  lxw_error error = LXW_NO_ERROR;
  for (const XlsxSheet& sheet : model.sheets) {
    error = write_sheet(book, formats, sheet, used);
    if (error) break;
  }
  const lxw_error closed = workbook_close(book);  // frees the book whatever happened
  // Closing is what writes the file, so its result counts even when every sheet succeeded. An
  // earlier error is kept, as it is the cause.
  if (!error) error = closed;
  if (error) {
    std::remove(temp.c_str());
    return Status::failed("cannot write the workbook " + path + ": " + lxw_strerror(error));
  }
  // A POSIX rename replaces an existing file in one step: a reader finds the old book or the new
  // one, not a half-written one.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return Status::failed("cannot replace " + path);
  }
  return Status::success();
}

}  // namespace torvane
