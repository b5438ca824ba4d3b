/*
 * Reads the Orange Book's tilde-separated files and the Purple Book's CSV into indexes keyed by
 * application, then joins those indexes to a run's approvals. The three Orange Book readers share
 * one line reader and differ in the columns they ask for and the checks they make on a row; they
 * may run in any order, since each creates the application entry it needs. The Purple Book goes
 * through a general CSV splitter first, because its quoted fields can hold commas and line breaks.
 * Both sides build their keys with application_key, which is what lets listed_applications find an
 * approval in either index. Text is copied into the books, so the input can be released after
 * reading.
 */
#include "evidence/fda_reference.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

#include "core/listed_protection.h"
#include "core/text.h"

namespace torvane {

namespace {

// In calendar order and lower case: month_of compares lowered text and returns the index plus one.
constexpr std::array<std::string_view, 12> MONTHS = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
// No real file comes near these; they bound what a hostile one can make us hold.
constexpr size_t MAX_ROWS = 2'000'000;
constexpr size_t MAX_FIELD_BYTES = 4096;

// Returns a view into the same buffer. The casts matter because std::isspace is undefined for
// negative char values, which bytes above 127 can be.
std::string_view trim_view(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Looks at the first three letters only, in either case, so "Aug" and "August" both give 8.
// Callers that need an exact abbreviation check the length themselves.
std::optional<int> month_of(std::string_view name) {
  if (name.size() < 3) return std::nullopt;
  std::string lower;
  for (char c : name.substr(0, 3)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < MONTHS.size(); ++i)
    if (MONTHS[i] == lower) return static_cast<int>(i) + 1;
  return std::nullopt;
}

// The gate the date readers pass their numbers through: a day that does not exist, such as
// February 30, or a year outside 1800 to 2200 gives nothing.
std::optional<CivilDate> checked(int year, int month, int day) {
  if (year < 1800 || year > 2200 || !is_real_date(year, month, day)) return std::nullopt;
  return CivilDate{year, month, day};
}

// Keeps empty fields, so positions still match the header: "a~~b" gives "a", "" and "b", and an
// empty line gives one empty field. The caller's vector is reused from row to row to save an
// allocation per line.
void split_into(std::string_view line, char separator, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    size_t at = line.find(separator, start);
    fields.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
}

std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  split_into(line, separator, fields);
  return fields;
}

// Left in place, the mark would stick to the first header name and that column would not be found.
std::string_view without_bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// Calls `row` with each line's fields after the header, which names the columns wanted: their
// indices come back in the order asked, or the first missing name.
template <class Row>
std::optional<std::string> read_tilde_file(std::string_view text, const std::vector<std::string_view>& wanted,
                                           const std::string& file, ReadCounts& counts, Row row) {
  text = without_bom(text);
  size_t line_end = text.find('\n');
  std::vector<std::string_view> header = split(trim_view(text.substr(0, line_end)), '~');
  std::vector<size_t> at;
  for (auto name : wanted) {
    auto found = std::find_if(header.begin(), header.end(), [&](std::string_view h) { return trim_view(h) == name; });
    if (found == header.end()) return file + " has no " + std::string(name) + " column -- not an Orange Book data file";
    at.push_back(static_cast<size_t>(found - header.begin()));
  }
  // One past the highest wanted column: wanted indices 0, 1 and 9 need 10 fields. `wanted` must
  // not be empty, as max_element's result is dereferenced.
  const size_t needed = *std::max_element(at.begin(), at.end()) + 1;
  size_t seen = 0;
  std::vector<std::string_view> fields, picked;
  // A header without a line break after it has no rows. The last line may lack its break too:
  // line_end then becomes npos, the line is still read, and the loop ends.
  while (line_end != std::string_view::npos && seen < MAX_ROWS) {
    size_t start = line_end + 1;
    line_end = text.find('\n', start);
    std::string_view line = text.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines, including the empty rest after a final line break, count as neither read nor
    // skipped.
    if (trim_view(line).empty()) continue;
    ++seen;
    split_into(line, '~', fields);
    // Fields are found by position, so a row with a field too many or too few could put values
    // under the wrong column. Such a row is skipped whole.
    const bool fits = fields.size() >= needed && fields.size() == header.size();
    picked.clear();
    for (size_t index : at) picked.push_back(fits ? trim_view(fields[index]) : std::string_view());
    // `row` is called only for a row that fits, and its false answer means the row was malformed
    // and counts as skipped.
    if (fits && picked[0].size() <= MAX_FIELD_BYTES && row(picked))
      ++counts.rows;
    else
      ++counts.skipped;
  }
  return std::nullopt;
}

// These two checks run before a row touches the index. Seven digits is within application_key's
// limit of nine, so a row that passes both has a key that is not empty.
bool valid_type(std::string_view type) { return type == "N" || type == "A"; }
bool valid_number(std::string_view number) { return all_digits(number) && number.size() <= 7; }

}  // namespace

// Uses only the first letter of the type, in upper case. Leading zeros go but one digit stays, so
// "N" with "000" gives "N0". The nine-digit limit is applied before the zeros are stripped.
std::string application_key(std::string_view type, std::string_view number) {
  type = trim_view(type);
  number = trim_view(number);
  if (type.empty() || !all_digits(number) || number.size() > 9) return "";
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(type.front())))) +
         std::string(number);
}

// Everything before the first digit must be one of three known prefixes, in either case:
// "nda021081" gives "N21081", while "NDA 021081" gives nothing because the space belongs to the
// prefix.
std::string application_key_of(std::string_view application_number) {
  application_number = trim_view(application_number);
  size_t digits = 0;
  while (digits < application_number.size() && !std::isdigit(static_cast<unsigned char>(application_number[digits])))
    ++digits;
  std::string prefix;
  for (char c : application_number.substr(0, digits))
    prefix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string_view number = application_number.substr(digits);
  if (prefix == "NDA") return application_key("N", number);
  if (prefix == "ANDA") return application_key("A", number);
  if (prefix == "BLA") return application_key("B", number);
  return "";
}

std::optional<CivilDate> read_orange_book_date(std::string_view text) {
  text = trim_view(text);
  const size_t space = text.find(' ');
  const size_t comma = text.find(", ");
  // In "Aug 7, 2022" the space is at 3 and the comma at 5, which leaves one character for the day.
  // The last test rejects an empty day and also a comma before the space, where the unsigned
  // length below would wrap round.
  if (space != 3 || comma == std::string_view::npos || comma <= space + 1) return std::nullopt;
  const auto month = month_of(text.substr(0, 3));
  const std::string_view day = text.substr(space + 1, comma - space - 1);
  const std::string_view year = text.substr(comma + 2);
  // The length limits also keep the numbers small before they are converted.
  if (!month || !all_digits(day) || day.size() > 2 || year.size() != 4 || !all_digits(year)) return std::nullopt;
  return checked(digits_to_int(year), *month, digits_to_int(day));
}

std::optional<CivilDate> read_purple_book_date(std::string_view text, int latest_year) {
  text = trim_view(text);
  // Tried first, because a date written this way would otherwise be split at its hyphens and fail
  // for want of a month name.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-' && all_digits(text.substr(0, 4)) &&
      all_digits(text.substr(5, 2)) && all_digits(text.substr(8, 2)))
    return checked(digits_to_int(text.substr(0, 4)), digits_to_int(text.substr(5, 2)),
                   digits_to_int(text.substr(8, 2)));
  // The separator decides the order of the parts: slashes mean month, day, year in digits; hyphens
  // mean day, named month, year.
  const char separator = text.find('/') != std::string_view::npos ? '/' : '-';
  const auto parts = split(text, separator);
  if (parts.size() != 3) return std::nullopt;
  int day = 0, month = 0;
  std::string_view year;
  if (separator == '/') {
    if (!all_digits(parts[0]) || !all_digits(parts[1]) || parts[0].size() > 2 || parts[1].size() > 2)
      return std::nullopt;
    month = digits_to_int(parts[0]);
    day = digits_to_int(parts[1]);
  } else {
    const auto named = month_of(parts[1]);
    // month_of would accept a longer word by its first three letters, so the length is checked
    // here: "2-Dec-87" reads, "2-December-87" does not.
    if (!all_digits(parts[0]) || parts[0].size() > 2 || !named || parts[1].size() != 3) return std::nullopt;
    day = digits_to_int(parts[0]);
    month = *named;
  }
  year = parts[2];
  if (!all_digits(year)) return std::nullopt;
  // A four-digit year is taken as written; `latest_year` applies to two-digit years alone.
  if (year.size() == 4) return checked(digits_to_int(year), month, day);
  if (year.size() != 2) return std::nullopt;
  // With a bound of 2055, "36" stays 2036, while "87" becomes 2087, passes the bound and falls
  // back to 1987. A year equal to the bound stays.
  int full = 2000 + digits_to_int(year);
  if (full > latest_year) full -= 100;
  return checked(full, month, day);
}

// The pointer is into the map: null when the key is absent, and good until the entry or the book
// goes away.
const OrangeBookApplication* OrangeBook::find(const std::string& key) const {
  auto it = applications.find(key);
  return it == applications.end() ? nullptr : &it->second;
}

const PurpleBookApplication* PurpleBook::find(const std::string& key) const {
  auto it = applications.find(key);
  return it == applications.end() ? nullptr : &it->second;
}

// The callback's f[0], f[1] and so on follow the order of the names listed here, not the file's,
// so a change to the list must be matched in the indices.
std::optional<std::string> read_orange_book_products(std::string_view text, OrangeBook& book) {
  return read_tilde_file(
      text, {"Appl_Type", "Appl_No", "Product_No", "Trade_Name", "Ingredient", "Applicant", "Approval_Date"},
      "products.txt", book.products, [&](const std::vector<std::string_view>& f) {
        // Checked before the map is indexed, since operator[] would leave an empty application
        // behind for a bad row.
        if (!valid_type(f[0]) || !valid_number(f[1]) || !all_digits(f[2])) return false;
        book.applications[application_key(f[0], f[1])].products.push_back(OrangeBookProduct{
            std::string(f[2]), std::string(f[3]), std::string(f[4]), std::string(f[5]), std::string(f[6])});
        return true;
      });
}

std::optional<std::string> read_orange_book_patents(std::string_view text, OrangeBook& book) {
  return read_tilde_file(
      text,
      {"Appl_Type", "Appl_No", "Product_No", "Patent_No", "Patent_Expire_Date_Text", "Drug_Substance_Flag",
       "Drug_Product_Flag", "Patent_Use_Code", "Delist_Flag", "Submission_Date"},
      "patent.txt", book.patents, [&](const std::vector<std::string_view>& f) {
        if (!valid_type(f[0]) || !valid_number(f[1]) || !all_digits(f[2])) return false;
        // A patent without a readable expiry is left out and counted as skipped.
        const auto expiry = read_orange_book_date(f[4]);
        if (!expiry) return false;
        std::string_view number = f[3];
        constexpr std::string_view ped = "*PED";
        // "8114833*PED" becomes number "8114833" with the pediatric flag set. A bare "*PED" is not
        // long enough to be stripped and then fails the letters-and-digits test on its asterisk.
        const bool pediatric = number.size() > ped.size() && number.ends_with(ped);
        if (pediatric) number.remove_suffix(ped.size());
        if (number.empty() || number.size() > 16 || !std::all_of(number.begin(), number.end(), [](char c) {
              return std::isalnum(static_cast<unsigned char>(c));
            }))
          return false;
        OrangeBookPatent patent;
        patent.product_no = std::string(f[2]);
        patent.number = std::string(number);
        patent.expiry = *expiry;
        patent.drug_substance = f[5] == "Y";
        patent.drug_product = f[6] == "Y";
        patent.use_code = std::string(f[7].substr(0, 32));
        patent.delist_requested = f[8] == "Y";
        patent.pediatric_extension = pediatric;
        book.applications[application_key(f[0], f[1])].patents.push_back(std::move(patent));
        // Reached only by accepted rows. An unreadable submission date does not reject the row; it
        // just leaves latest_submission as it was.
        if (auto submitted = read_orange_book_date(f[9]))
          if (!book.latest_submission || *submitted > *book.latest_submission) book.latest_submission = submitted;
        return true;
      });
}

std::optional<std::string> read_orange_book_exclusivity(std::string_view text, OrangeBook& book) {
  return read_tilde_file(text, {"Appl_Type", "Appl_No", "Product_No", "Exclusivity_Code", "Exclusivity_Date"},
                         "exclusivity.txt", book.exclusivities, [&](const std::vector<std::string_view>& f) {
                           if (!valid_type(f[0]) || !valid_number(f[1]) || !all_digits(f[2])) return false;
                           const auto expiry = read_orange_book_date(f[4]);
                           // The code is required here, as an exclusivity is identified by it when
                           // the rows are merged.
                           if (!expiry || f[3].empty() || f[3].size() > 16) return false;
                           book.applications[application_key(f[0], f[1])].exclusivities.push_back(
                               OrangeBookExclusivity{std::string(f[2]), std::string(f[3]), *expiry});
                           return true;
                         });
}

// Walks the text one character at a time with two states, inside and outside quotes.
// `field_started` marks that the current field already has content or has had its opening quote,
// so a later quote does not open a new quoted part.
std::vector<std::vector<std::string>> read_csv_records(std::string_view text, size_t max_records) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, field_started = false;
  auto end_field = [&] {
    fields.push_back(std::move(field));
    // A moved-from string holds an unspecified value, so it is cleared before it is filled again;
    // the same goes for `fields` below.
    field.clear();
    field_started = false;
  };
  auto end_record = [&] {
    end_field();
    records.push_back(std::move(fields));
    fields.clear();
  };
  for (size_t i = 0; i < text.size() && records.size() < max_records; ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one quote character, and the second is stepped
        // over. A single one closes the quoted part.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else if (field.size() < MAX_FIELD_BYTES) {
        // Commas and line breaks are plain data here. Characters past the limit are dropped, which
        // cuts the field short but keeps the record.
        field += c;
      }
      continue;
    }
    if (c == '"' && !field_started) {
      quoted = true;
      field_started = true;
    } else if (c == ',') {
      end_field();
    } else if (c == '\n') {
      end_record();
    } else if (c != '\r') {
      // Carriage returns outside quotes never get here, so CRLF and LF end a record alike. A quote
      // in mid-field does, and is kept as an ordinary character.
      field_started = true;
      if (field.size() < MAX_FIELD_BYTES) field += c;
    }
  }
  // Closes a last record that has no line break, or whose quote was never closed. Text that ends
  // in a line break leaves nothing pending and adds no extra record.
  if ((!fields.empty() || !field.empty()) && records.size() < max_records) end_record();
  return records;
}

std::optional<std::string> read_purple_book(std::string_view text, int reference_year, PurpleBook& book) {
  const auto records = read_csv_records(without_bom(text), MAX_ROWS);
  // The full list follows the banner and the month's changes block, each under its own header.
  size_t header_at = records.size();
  // There is no early exit, so the last matching row wins: with headers at records 3 and 40,
  // reading starts after 40.
  for (size_t i = 0; i < records.size(); ++i)
    if (std::any_of(records[i].begin(), records[i].end(),
                    [](const std::string& f) { return trim_view(f) == "BLA Number"; }))
      header_at = i;
  if (header_at == records.size()) return "the file has no BLA Number column -- not a Purple Book data download";
  const auto& header = records[header_at];
  // Gives nothing for an absent column. Only the BLA Number column is required; any other missing
  // one reads as empty cells.
  auto column = [&](std::string_view name) -> std::optional<size_t> {
    for (size_t i = 0; i < header.size(); ++i)
      if (trim_view(header[i]) == name) return i;
    return std::nullopt;
  };
  const auto bla = column("BLA Number"), proprietary = column("Proprietary Name"), proper = column("Proper Name"),
             applicant = column("Applicant"), licensure = column("Date of First Licensure"),
             reference = column("Ref. Product Exclusivity Exp. Date"), orphan = column("Orphan Exclusivity Exp. Date"),
             interchangeable = column("First Interchangeable Exclusivity Exp. Date");
  // A missing column or a short row gives an empty view. The views point into `records`, so text
  // that is to be kept must be copied.
  auto cell = [](const std::vector<std::string>& row, std::optional<size_t> at) -> std::string_view {
    return at && *at < row.size() ? trim_view(row[*at]) : std::string_view();
  };
  // Expiry dates lie ahead of the file; a two-digit year up to thirty years on is this century's.
  const int expiry_bound = reference_year + 30;
  // Keeps the later date. A cell that holds no date leaves the kept one alone, so a blank row of
  // another strength cannot erase it.
  auto later = [](std::optional<CivilDate>& kept, std::optional<CivilDate> date) {
    if (date && (!kept || *date > *kept)) kept = date;
  };
  for (size_t i = header_at + 1; i < records.size(); ++i) {
    const auto& row = records[i];
    if (std::all_of(row.begin(), row.end(), [](const std::string& f) { return trim_view(f).empty(); })) continue;
    const std::string key = application_key("B", cell(row, bla));
    // A row may fall up to three fields short of the header: under 20 columns, 17 fields are read
    // and 16 are skipped. The 3 is added on the left because subtracting unsigned sizes could
    // wrap.
    if (key.empty() || row.size() + 3 < header.size()) {
      ++book.rows.skipped;
      continue;
    }
    ++book.rows.rows;
    PurpleBookApplication& app = book.applications[key];
    // An empty BLA number marks a new entry, because a row with an empty one never gets this far.
    // The names come from the application's first row; later rows add only dates and the TBD flag.
    if (app.bla_number.empty()) {
      app.bla_number = std::string(cell(row, bla));
      app.proprietary_name = std::string(cell(row, proprietary));
      app.proper_name = std::string(cell(row, proper));
      app.applicant = std::string(cell(row, applicant));
    }
    // Here the earliest date wins, unlike the expiries below. Its bound is the reference year
    // itself, as a licensure lies in the past.
    if (auto first = read_purple_book_date(cell(row, licensure), reference_year))
      if (!app.first_licensure || *first < *app.first_licensure) app.first_licensure = first;
    later(app.reference_product_exclusivity, read_purple_book_date(cell(row, reference), expiry_bound));
    later(app.orphan_exclusivity, read_purple_book_date(cell(row, orphan), expiry_bound));
    const std::string_view shared = cell(row, interchangeable);
    // The flag stays set even if another row gives a date; from_purple_book then prefers the date.
    if (shared.find("TBD") != std::string_view::npos) app.interchangeable_tbd = true;
    later(app.interchangeable_exclusivity, read_purple_book_date(shared, expiry_bound));
  }
  return std::nullopt;
}

namespace {

ListedApplication from_orange_book(const OrangeBookApplication& found) {
  ListedApplication listed;
  listed.listed = true;
  // One row per patent (its pediatric extension apart): the latest expiry over the products, a
  // flag set on any product, and delisting only when every product's row asks for it.
  std::map<std::pair<std::string, bool>, ListedPatent> patents;
  // Keyed like the patents, by number and pediatric flag, so a patent and its extension keep
  // separate use codes.
  std::map<std::pair<std::string, bool>, std::set<std::string>> use_codes;
  for (const auto& row : found.patents) {
    const auto key = std::make_pair(row.number, row.pediatric_extension);
    // From here on dates are compared as text, which relies on iso_text giving a form that sorts
    // by date.
    const std::string expiry = iso_text(row.expiry);
    auto [it, fresh] = patents.try_emplace(key);
    ListedPatent& patent = it->second;
    if (fresh) {
      patent.number = row.number;
      patent.expiry = expiry;
      patent.pediatric_extension = row.pediatric_extension;
      // Delisting starts from the first row's value because the step below can only clear it: rows
      // of yes and yes stay yes, yes and no become no.
      patent.delist_requested = row.delist_requested;
    }
    patent.expiry = std::max(patent.expiry, expiry);
    patent.drug_substance = patent.drug_substance || row.drug_substance;
    patent.drug_product = patent.drug_product || row.drug_product;
    patent.delist_requested = patent.delist_requested && row.delist_requested;
    if (!row.use_code.empty()) use_codes[key].insert(row.use_code);
  }
  for (auto& [key, patent] : patents) {
    // The set has already removed repeats and put the codes in order.
    patent.use_codes.assign(use_codes[key].begin(), use_codes[key].end());
    listed.patents.push_back(std::move(patent));
  }
  // Earliest expiry first. Being stable, the sort leaves patents with the same expiry in the map's
  // order: by number as text, the patent before its pediatric extension.
  std::stable_sort(listed.patents.begin(), listed.patents.end(),
                   [](const ListedPatent& a, const ListedPatent& b) { return a.expiry < b.expiry; });
  // Putting the expiry first makes the set's own order the wanted one, by date and then by code,
  // and merges the same exclusivity listed for several products.
  std::set<std::pair<std::string, std::string>> exclusivities;
  for (const auto& row : found.exclusivities) exclusivities.insert({iso_text(row.expiry), row.code});
  for (const auto& [expiry, code] : exclusivities)
    listed.exclusivities.push_back(ListedExclusivity{code, exclusivity_meaning(code), expiry});
  return listed;
}

ListedApplication from_purple_book(const PurpleBookApplication& found) {
  ListedApplication listed;
  listed.listed = true;
  if (found.first_licensure) listed.first_licensure = iso_text(*found.first_licensure);
  // A date takes precedence over the TBD mark; with neither, no row is added.
  auto add = [&](const char* code, const char* meaning, const std::optional<CivilDate>& date, bool tbd) {
    if (date)
      listed.exclusivities.push_back(ListedExclusivity{code, meaning, iso_text(*date)});
    else if (tbd)
      listed.exclusivities.push_back(ListedExclusivity{code, meaning, "Date TBD"});
  };
  // The Purple Book names its exclusivities by column, not by code: the column stands for the code.
  add("Ref. Product", "Reference product exclusivity", found.reference_product_exclusivity, false);
  add("Orphan", "Orphan drug exclusivity", found.orphan_exclusivity, false);
  add("First Interchangeable", "First interchangeable exclusivity", found.interchangeable_exclusivity,
      found.interchangeable_tbd);
  // "Date TBD" begins with a letter, which sorts after digits, so it lands behind the real dates.
  std::stable_sort(listed.exclusivities.begin(), listed.exclusivities.end(),
                   [](const ListedExclusivity& a, const ListedExclusivity& b) { return a.expiry < b.expiry; });
  return listed;
}

// Brand names if there are any, otherwise generic names. An empty result tells the caller to take
// a name from the index.
std::string names_of(const Approval& approval) {
  std::string names;
  for (const auto& name : approval.brand_names.empty() ? approval.generic_names : approval.brand_names) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names;
}

}  // namespace

std::vector<ListedApplication> listed_applications(const std::vector<Approval>& approvals, const OrangeBook* orange,
                                                   const PurpleBook* purple) {
  std::vector<ListedApplication> rows;
  std::set<std::string> seen;
  for (const auto& approval : approvals) {
    const std::string number = approval.application_number.value_or("");
    const std::string key = application_key_of(number);
    // Repeats are judged by key, so "NDA021081" and "NDA21081" count as one application and the
    // first spelling is shown. A missing or unrecognised number gives an empty key and no row.
    if (key.empty() || !seen.insert(key).second) continue;
    const bool biologic = key.front() == 'B';
    if (biologic ? !purple : !orange) continue;
    ListedApplication row;
    if (biologic) {
      // An application absent from a loaded index still gets a row, without protections, unlike
      // one whose index is missing.
      if (const auto* found = purple->find(key)) row = from_purple_book(*found);
    } else if (const auto* found = orange->find(key)) {
      row = from_orange_book(*found);
    }
    // Set after the conversion, which replaces the whole row and would wipe these fields.
    row.application = number;
    row.source = biologic ? "Purple Book" : "Orange Book";
    row.product = names_of(approval);
    if (row.product.empty() && biologic) {
      if (const auto* found = purple->find(key)) row.product = found->proprietary_name;
    } else if (row.product.empty()) {
      // The first product in file order stands for the application.
      if (const auto* found = orange->find(key); found && !found->products.empty())
        row.product = found->products.front().trade_name;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace torvane
