#pragma once
// A spreadsheet as plain values, written through libxlsxwriter: typed cells, a bold frozen header,
// an autofilter over each table and column widths computed from the content (the library has no
// autofit). The writer knows nothing of what the sheets mean.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace torvane {

struct XlsxCell {
  enum class Kind { empty, text, number, date, currency, link };
  Kind kind = Kind::empty;
  std::string text;                  // text; a link's shown text
  double number = 0;                 // number, currency
  int year = 0, month = 0, day = 0;  // date
  std::string url;                   // link

  static XlsxCell of_text(std::string text);
  static XlsxCell of_number(double value);
  static XlsxCell of_date(int year, int month, int day);
  /// US dollars, shown with cents (more places where a price per unit needs them).
  static XlsxCell of_currency(double value);
  /// A hyperlink; plain text when the address is not an http(s) URL.
  static XlsxCell of_link(std::string url, std::string text);
};

struct XlsxSheet {
  /// At most 31 characters, none of []:*?/\ (cut and replaced when written).
  std::string name;
  /// Why the sheet has nothing to show, written in its first row instead of a table.
  std::optional<std::string> note;
  std::vector<std::string> header;
  std::vector<std::vector<XlsxCell>> rows;
};

struct XlsxBook {
  std::vector<XlsxSheet> sheets;
  std::string title;
  /// The workbook's creation time (UTC): the same book and moment give the same bytes.
  std::time_t created = 0;
};

/// Excel's limit on one cell's text.
inline constexpr std::size_t XLSX_CELL_LIMIT = 32767;

/// Writes the book to `path` (through a temporary file beside it, renamed over it when whole).
Status write_xlsx(const XlsxBook& book, const std::string& path);

}  // namespace torvane
