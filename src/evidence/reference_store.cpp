/*
 * Obtains FDA's Orange Book and Purple Book, keeps a copy of each on disk, and builds from them
 * the patent and exclusivity record for a run's approvals. At the centre is obtain_reference_file,
 * which answers from a young kept copy, else downloads, checks and stores a new one, else falls
 * back on the old copy with a note. A kept copy is a pair of files sharing a base name, the body
 * (.data) and its metadata (.json). A report run then parses the bytes in full, while
 * update_reference_data stops at the download and prints the outcome. Failures travel as text, so
 * a missing book leaves its reason in the record.
 */
#include "evidence/reference_store.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "core/fetch.h"
#include "core/listed_protection.h"
#include "core/text.h"
#include "evidence/fda_reference.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/zip_read.h"

namespace torvane {

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 12> MONTH_NAMES = {"january",   "february", "march",    "april",
                                                     "may",       "june",     "july",     "august",
                                                     "september", "october",  "november", "december"};
constexpr double REFERENCE_TIMEOUT_S = 60;
// A page is small; anything larger is not the downloads page.
constexpr size_t PAGE_MAX_BYTES = 4u * 1024 * 1024;
const std::vector<std::string> ORANGE_BOOK_MEMBERS = {"products.txt", "patent.txt", "exclusivity.txt"};

// FNV-1a: a stable file name for an address, the same in every build.
std::string key_name(const std::string& key) {
  unsigned long long hash = 1469598103934665603ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", hash);
  return buffer;
}

// "Wed, 15 Apr 2026 13:05:00 GMT" as an ISO date; nothing for any other form.
std::optional<std::string> http_date_iso(const std::string& text) {
  char weekday[8] = {}, month[8] = {};
  int day = 0, year = 0;
  if (std::sscanf(text.c_str(), "%3s %d %3s %d", weekday, &day, month, &year) != 4) return std::nullopt;
  const auto date = read_orange_book_date(std::string(month) + " " + std::to_string(day) + ", " + std::to_string(year));
  return date ? std::optional<std::string>(iso_text(*date)) : std::nullopt;
}

std::string one_line(const std::string& text) { return printable(truncate(text, 300)); }

// The address is where the bytes came from, which can differ from the key they are kept under. The
// fetched date is that of the last download or 304 answer, and last_modified is kept as the server
// sent it so that it can go back in If-Modified-Since.
struct KeptCopy {
  std::string address, fetched, last_modified;
  std::string bytes;
};

// Both files must be readable. The full key is compared as well, because the file name holds only
// a hash of it: a copy stored for another key counts as no copy.
std::optional<KeptCopy> read_kept(const std::string& base, const std::string& key) {
  const auto meta_text = read_file(base + ".json");
  const auto bytes = read_file(base + ".data");
  if (!meta_text || !bytes) return std::nullopt;
  const auto meta = parse_json(*meta_text);
  if (!meta || !meta->is_object() || string_member(*meta, "key") != key) return std::nullopt;
  return KeptCopy{string_member(*meta, "address"), string_member(*meta, "fetched"),
                  string_member(*meta, "last_modified"), *bytes};
}

Status write_meta(const std::string& base, const std::string& key, const KeptCopy& copy) {
  return write_file_atomically(
      base + ".json",
      Json{{"key", key}, {"address", copy.address}, {"fetched", copy.fetched}, {"last_modified", copy.last_modified}}
          .dump(2));
}

// Marks the release as read on the strength of the stored bytes alone;
// search_patents_and_exclusivity sets that back to false when the full parse fails.
StoredReference stored(const std::string& name, const KeptCopy& copy, std::optional<std::string> note) {
  StoredReference out;
  out.bytes = copy.bytes;
  out.release.name = name;
  out.release.address = copy.address;
  out.release.file_date = http_date_iso(copy.last_modified);
  out.release.fetched = copy.fetched;
  out.release.note = std::move(note);
  out.release.read = true;
  return out;
}

// Unpacks the three tables under the size limit but does not parse them, so a zip that passes here
// can still fail in read_orange_book_zip.
std::string orange_book_check(const std::string& bytes) {
  const ZipMembers zip = read_zip_members(bytes, ORANGE_BOOK_MEMBERS, REFERENCE_MAX_BYTES);
  return zip.error.empty() ? "" : "not FDA's Orange Book zip (" + zip.error + ")";
}

// Tests only the first 64 KB, so a fault further on surfaces in the later full read. The parsed
// book is thrown away, which is why a fixed year will do here where the full read passes the
// current one.
std::string purple_book_check(const std::string& bytes) {
  PurpleBook book;
  auto error = read_purple_book(std::string_view(bytes).substr(0, 64 * 1024), 2000, book);
  return error ? *error : "";
}

CivilDate today_of(Context& ctx) { return civil_date_of(ctx.clock.local_now()); }

struct ReadOrangeBook {
  OrangeBook book;
  std::string error;
};

ReadOrangeBook read_orange_book_zip(const std::string& bytes) {
  ReadOrangeBook out;
  const ZipMembers zip = read_zip_members(bytes, ORANGE_BOOK_MEMBERS, REFERENCE_MAX_BYTES);
  if (!zip.error.empty()) {
    out.error = zip.error;
    return out;
  }
  // The three tables fill one shared book. Reading goes on after a failed table and a later error
  // replaces an earlier one, so a single reason is reported and the book counts only when error is
  // empty.
  if (auto e = read_orange_book_products(zip.members.at("products.txt"), out.book)) out.error = *e;
  if (auto e = read_orange_book_patents(zip.members.at("patent.txt"), out.book)) out.error = *e;
  if (auto e = read_orange_book_exclusivity(zip.members.at("exclusivity.txt"), out.book)) out.error = *e;
  return out;
}

}  // namespace

std::optional<StoredReference> obtain_reference_file(Context& ctx, const ReferenceFiles& files, const std::string& name,
                                                     const std::string& key, const std::vector<std::string>& addresses,
                                                     const ReferenceCheck& check, bool refresh, std::string& why_not) {
  // The base name follows the key and not the address that answered, so a setting that names
  // another source gets its own pair of files.
  const std::string base = files.cache_dir + "/" + key_name(key);
  const std::string today = iso_text(today_of(ctx));
  std::optional<KeptCopy> kept = read_kept(base, key);
  // A young copy is checked again before use, since the files may have changed on disk. With the
  // limit of 30 days, a copy fetched on 1 April is used through 30 April (29 days) and asked for
  // again on 1 May (30 days).
  if (kept && !refresh) {
    const auto fetched = read_iso_date(kept->fetched);
    if (fetched && days_since_epoch(today_of(ctx)) - days_since_epoch(*fetched) < REFERENCE_REFRESH_DAYS &&
        check(kept->bytes).empty())
      return stored(name, *kept, std::nullopt);
  }
  std::string failure;
  for (const auto& address : addresses) {
    HttpRequest request;
    request.url = address;
    request.service = name;
    request.connect_timeout_s = 20;
    request.data_timeout_s = REFERENCE_TIMEOUT_S;
    request.total_timeout_s = REFERENCE_TIMEOUT_S * 4;
    request.max_body_bytes = REFERENCE_MAX_BYTES;
    // The date belongs to the body from one address, so it is sent only there. A new month's
    // Purple Book address gets a plain request for the full body.
    if (kept && kept->address == address && !kept->last_modified.empty())
      request.headers.push_back("If-Modified-Since: " + kept->last_modified);
    const HttpResponse response = ctx.http.send(request);
    // A 304 carries no body: the kept bytes stand, and today's date restarts their 30 days.
    if (response.answered() && response.status == 304 && kept) {
      kept->fetched = today;
      (void)write_meta(base, key, *kept);  // an unwritable cache only costs the next run a request
      return stored(name, *kept, std::nullopt);
    }
    if (!response.success()) {
      failure = response.answered() ? describe_status(response, address) : response.error_text;
      continue;
    }
    if (std::string bad = check(response.body); !bad.empty()) {
      failure = bad + " at " + address;
      continue;
    }
    KeptCopy fresh{address, today, response.last_modified, response.body};
    std::error_code ec;
    fs::create_directories(files.cache_dir, ec);
    // The body is written beside the kept copy and renamed over it, so an interrupted write never
    // replaces a good copy; the copy is used even when it cannot be kept.
    if (write_file_atomically(base + ".data", fresh.bytes).ok()) (void)write_meta(base, key, fresh);
    return stored(name, fresh, std::nullopt);
  }
  // Reached when no address gave a usable body. The old copy is used whatever its age, and the
  // note is what tells callers so; the reason in it is that of the last address tried.
  if (kept) {
    return stored(
        name, *kept,
        "FDA could not be reached (" + one_line(failure) + "); the copy downloaded " + kept->fetched + " was used");
  }
  why_not = "no copy of FDA's " + name + " is kept and none could be downloaded (" + one_line(failure) + ")";
  return std::nullopt;
}

// Gives four addresses, newest month first and the capitalised spelling before the lower-case one.
// For 15 January 2026 these are January and january under 2026, then December and december under
// 2025, since stepping back from month 1 also changes the year.
std::vector<std::string> purple_book_pattern_addresses(const CivilDate& today) {
  std::vector<std::string> out;
  CivilDate month{today.year, today.month, 1};
  for (int back = 0; back < 2; ++back) {
    const std::string lower = MONTH_NAMES[static_cast<size_t>(month.month - 1)];
    std::string capital = lower;
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    for (const auto& spelled : {capital, lower})
      out.push_back("https://www.accessdata.fda.gov/drugsatfda_docs/PurpleBook/" + std::to_string(month.year) +
                    "/purplebook-search-" + spelled + "-data-download.csv");
    month = month.month == 1 ? CivilDate{month.year - 1, 12, 1} : CivilDate{month.year, month.month - 1, 1};
  }
  return out;
}

// A setting that names the file is the only address returned, and the page is not asked. Otherwise
// a failed page request is no error: the pattern addresses are returned alone.
std::vector<std::string> purple_book_addresses(Context& ctx, const ReferenceFiles& files) {
  if (!files.purple_book_url.empty()) return {files.purple_book_url};
  std::vector<std::string> out;
  HttpRequest request;
  request.url = files.purple_book_page_url;
  request.service = "Purple Book";
  request.data_timeout_s = 20;
  request.max_body_bytes = PAGE_MAX_BYTES;
  const HttpResponse page = ctx.http.send(request);
  if (page.success()) {
    // The page may be drawn by script; when its HTML holds the link, that link comes first.
    constexpr std::string_view tail = "-data-download.csv";
    // The link is cut from the raw HTML without parsing it: from the first file-name ending back
    // to the nearest quote, equals sign, opening bracket or space. A path that starts with a slash
    // gets the host put before it.
    size_t at = page.body.find(tail);
    if (at != std::string::npos) {
      size_t start = page.body.find_last_of("\"'=( ", at);
      start = start == std::string::npos ? 0 : start + 1;
      std::string link = page.body.substr(start, at + tail.size() - start);
      if (link.rfind("/", 0) == 0) link = "https://www.accessdata.fda.gov" + link;
      if (link.rfind("https://", 0) == 0 && link.size() < 400 &&
          link.find_first_of(" \t\r\n<>\"'") == std::string::npos)
        out.push_back(link);
    }
  }
  for (const auto& address : purple_book_pattern_addresses(today_of(ctx))) out.push_back(address);
  return out;
}

// Works out which books the approvals call for, reads only those, and passes a null pointer for a
// book that was not read. One failed book marks the lookup as failed, yet the other book is still
// used.
std::optional<PatentExclusivityRecord> search_patents_and_exclusivity(Context& ctx,
                                                                      const std::vector<Approval>& approvals) {
  if (!ctx.reference_files) return std::nullopt;
  const ReferenceFiles& files = *ctx.reference_files;
  bool drugs = false, biologics = false;
  for (const auto& approval : approvals) {
    const std::string key = application_key_of(approval.application_number.value_or(""));
    if (key.empty()) continue;
    (key.front() == 'B' ? biologics : drugs) = true;
  }
  if (!drugs && !biologics) return std::nullopt;

  PatentExclusivityRecord record;
  std::vector<std::string> failures;
  std::optional<OrangeBook> orange;
  std::optional<PurpleBook> purple;
  if (drugs) {
    ctx.out.line("Reading FDA's Orange Book (listed patents and exclusivities)");
    std::string why;
    auto file = obtain_reference_file(ctx, files, "Orange Book", files.orange_book_url, {files.orange_book_url},
                                      orange_book_check, false, why);
    if (file) {
      ReadOrangeBook read = read_orange_book_zip(file->bytes);
      if (read.error.empty()) {
        // A date that came with the download is kept; without one, the newest submission date
        // inside the book dates the release.
        if (!file->release.file_date && read.book.latest_submission)
          file->release.file_date = iso_text(*read.book.latest_submission);
        orange = std::move(read.book);
      } else {
        why = "FDA's Orange Book could not be read (" + read.error + ")";
        file->release.read = false;
      }
      record.releases.push_back(file->release);
    } else {
      record.releases.push_back({"Orange Book", files.orange_book_url, std::nullopt, std::nullopt, why, false});
    }
    if (!orange) failures.push_back(why);
  }
  if (biologics) {
    ctx.out.line("Reading FDA's Purple Book (biologics' exclusivities)");
    std::string why;
    // Monthly addresses change, so the copy is kept under the page's address (or the setting) and
    // stays in one place from month to month. The address list is an argument of the call below
    // and is built first: without the setting, the page is asked even when the kept copy is young.
    const std::string key = files.purple_book_url.empty() ? files.purple_book_page_url : files.purple_book_url;
    auto file = obtain_reference_file(ctx, files, "Purple Book", key, purple_book_addresses(ctx, files),
                                      purple_book_check, false, why);
    if (file) {
      PurpleBook book;
      if (auto error = read_purple_book(file->bytes, today_of(ctx).year, book)) {
        why = "FDA's Purple Book could not be read (" + *error + ")";
        file->release.read = false;
      } else {
        purple = std::move(book);
      }
      record.releases.push_back(file->release);
    } else {
      record.releases.push_back({"Purple Book", key, std::nullopt, std::nullopt, why, false});
    }
    if (!purple) failures.push_back(why);
  }
  for (const auto& release : record.releases)
    if (release.note) ctx.out.line("[" + release.name + "] " + one_line(*release.note));
  if (!failures.empty()) {
    record.lookup = {LookupStatus::State::failed, join(failures, "; ")};
  }
  record.applications = listed_applications(approvals, orange ? &*orange : nullptr, purple ? &*purple : nullptr);
  ctx.out.line("  Listed patents and exclusivities: " + counted(static_cast<long long>(record.applications.size()),
                                                                "comparator application", "comparator applications"));
  return record;
}

// Returns true only when both books came without a note, so falling back on a kept copy gives
// false just as a missing file does. The second book is attempted whatever happened to the first.
bool update_reference_data(Context& ctx) {
  const ReferenceFiles files = ctx.reference_files.value_or(ReferenceFiles::from_environment(real_getenv));
  bool all = true;
  // The reason must be taken by reference. It is passed in the same call that runs
  // obtain_reference_file, and arguments have no fixed order of evaluation, so a copy could be
  // made before the reason is written.
  auto report = [&](const std::string& name, const std::optional<StoredReference>& file, const std::string& why) {
    if (!file) {
      ctx.out.line("[" + name + "] " + one_line(why));
      all = false;
      return;
    }
    std::string line = name + ": " + file->release.address + " (downloaded " + file->release.fetched.value_or("?");
    if (file->release.file_date) line += ", FDA's date " + *file->release.file_date;
    line += ", " + std::to_string(file->bytes.size()) + " bytes)";
    ctx.out.line(line);
    if (file->release.note) {
      ctx.out.line("[" + name + "] " + one_line(*file->release.note));
      all = false;
    }
  };
  std::string why;
  report("Orange Book",
         obtain_reference_file(ctx, files, "Orange Book", files.orange_book_url, {files.orange_book_url},
                               orange_book_check, true, why),
         why);
  why.clear();
  const std::string key = files.purple_book_url.empty() ? files.purple_book_page_url : files.purple_book_url;
  report("Purple Book",
         obtain_reference_file(ctx, files, "Purple Book", key, purple_book_addresses(ctx, files), purple_book_check,
                               true, why),
         why);
  return all;
}

}  // namespace torvane
