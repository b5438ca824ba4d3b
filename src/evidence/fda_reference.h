#pragma once
// FDA's reference files of listed protection: the Orange Book data files (products, patent,
// exclusivity; tilde-separated, a header line) and the Purple Book's monthly CSV of licensed
// biologics. Both are outside text: columns are found by their header names, a row that does not
// read is skipped and counted, never fatal, and nothing here trusts a length or a date.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/profile.h"
#include "platform/calendar.h"

namespace torvane {

/// The index key of an application: FDA's type letter ("N" NDA, "A" ANDA, "B" BLA) and its number
/// without leading zeros ("N209637"), so Drugs@FDA's "NDA209637", the Orange Book's "209637" and the
/// Purple Book's "21081" / Drugs@FDA's "BLA021081" meet. Empty when the text names no application.
std::string application_key(std::string_view type, std::string_view number);
/// The key of a Drugs@FDA application number ("NDA209637", "ANDA078184", "BLA125057").
std::string application_key_of(std::string_view application_number);

/// "Aug 7, 2022" or "Aug 07, 2022"; nothing for "Approved Prior to Jan 1, 1982" or anything else.
std::optional<CivilDate> read_orange_book_date(std::string_view text);

/// "2-Dec-87", "02-Dec-1987", "12/02/1987" or "1987-12-02". A two-digit year is read as the latest
/// year not after `latest_year` (licensure dates: "13-Feb-36" in a 2025 file is 1936; expiry dates
/// pass a later bound, since they lie ahead).
std::optional<CivilDate> read_purple_book_date(std::string_view text, int latest_year);

struct ReadCounts {
  long long rows = 0;     // data rows read
  long long skipped = 0;  // malformed rows left out
};

struct OrangeBookProduct {
  std::string product_no, trade_name, ingredient, applicant, approval_date;
};

struct OrangeBookPatent {
  std::string product_no;
  /// As listed without the pediatric suffix ("RE46363", "8114833").
  std::string number;
  CivilDate expiry;
  bool drug_substance = false, drug_product = false, delist_requested = false;
  /// A "*PED" row: the six months of pediatric exclusivity that follow the patent.
  bool pediatric_extension = false;
  std::string use_code;
};

struct OrangeBookExclusivity {
  std::string product_no, code;
  CivilDate expiry;
};

struct OrangeBookApplication {
  std::vector<OrangeBookProduct> products;
  std::vector<OrangeBookPatent> patents;
  std::vector<OrangeBookExclusivity> exclusivities;
};

struct OrangeBook {
  std::unordered_map<std::string, OrangeBookApplication> applications;
  ReadCounts products, patents, exclusivities;
  /// The latest patent submission date in the file: how current the release is.
  std::optional<CivilDate> latest_submission;

  const OrangeBookApplication* find(const std::string& key) const;
};

/// Each reads one Orange Book file into the index. Fails (with why, in our words) only when the
/// header lacks a column the rows are read by; rows already read stay.
std::optional<std::string> read_orange_book_products(std::string_view text, OrangeBook& book);
std::optional<std::string> read_orange_book_patents(std::string_view text, OrangeBook& book);
std::optional<std::string> read_orange_book_exclusivity(std::string_view text, OrangeBook& book);

/// One licensed biologic (its rows merged across strengths and presentations).
struct PurpleBookApplication {
  std::string bla_number, proprietary_name, proper_name, applicant;
  std::optional<CivilDate> first_licensure;
  /// The latest date of each kind over the application's rows; `*_tbd` when FDA wrote "Date TBD".
  std::optional<CivilDate> reference_product_exclusivity, orphan_exclusivity, interchangeable_exclusivity;
  bool interchangeable_tbd = false;
};

struct PurpleBook {
  std::unordered_map<std::string, PurpleBookApplication> applications;
  ReadCounts rows;

  const PurpleBookApplication* find(const std::string& key) const;
};

/// Reads the Purple Book CSV (byte-order mark, a banner and a changes block before the full list,
/// quoted fields with commas and line breaks), columns by header name. `reference_year` bounds
/// two-digit years. Fails only when no header row naming "BLA Number" is found.
std::optional<std::string> read_purple_book(std::string_view text, int reference_year, PurpleBook& book);

/// One row per Drugs@FDA application of the approvals (the first seen of each number), its
/// products' patents and exclusivities merged: NDAs and ANDAs from the Orange Book, BLAs from the
/// Purple Book. A missing index (its file could not be read) leaves those applications out.
std::vector<ListedApplication> listed_applications(const std::vector<Approval>& approvals, const OrangeBook* orange,
                                                   const PurpleBook* purple);

/// Splits CSV text into records of fields (RFC 4180 quoting; CRLF or LF). At most `max_records`.
std::vector<std::vector<std::string>> read_csv_records(std::string_view text, size_t max_records);

}  // namespace torvane
