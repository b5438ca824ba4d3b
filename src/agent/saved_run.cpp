/*
 * Keeps the data behind a written report as a JSON file, so other documents can be rendered later
 * without gathering again. Saving and loading meet in the file name, "<topic slug>-<hash of the
 * absolute report path>.json", so both must pass the path through the same normalising and
 * hashing. Saving builds a record, clears what other topics held for that report, writes the file,
 * then prunes the topic's oldest files. Loading finds the file, parses it, checks the record field
 * by field and turns the first fault into a message.
 */
#include "agent/saved_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/source_log.h"
#include "core/text.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/unicode.h"

namespace torvane {

namespace fs = std::filesystem;

namespace {

// A 64-bit hash in hexadecimal. The "%016llx" format and the length test in is_topic_file depend
// on this width.
constexpr size_t HASH_DIGITS = 16;

// The same report reached by another spelling of its path (relative, with "..", through a link)
// must find the same saved run.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  // weakly_canonical resolves links in the part of the path that exists and accepts a missing
  // tail, so a report deleted since still leads to its saved run. If it fails, the path is
  // normalised as text only.
  fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) full = fs::absolute(path, ec).lexically_normal();
  return full.string();
}

// FNV-1a: stable across builds and platforms, which std::hash is not.
std::string path_hash(const std::string& absolute) {
  std::uint64_t hash = 14695981039346656037ull;
  // Bytes are taken as unsigned: where char is signed, one above 0x7F would be sign-extended and
  // give another hash, hence another file name.
  for (unsigned char c : absolute) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[HASH_DIGITS + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool has_suffix(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The saved-run files of the folder whose name ends in "-<hash>.json" (any topic).
std::vector<fs::path> files_of_report(const std::string& folder, const std::string& hash) {
  std::vector<fs::path> found;
  std::error_code ec;
  // With the error_code forms, a folder that does not exist gives an empty list instead of an
  // exception, and an error midway ends the walk with what was found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (has_suffix(it->path().filename().string(), "-" + hash + ".json")) found.push_back(it->path());
  return found;
}

// The exact length is slug, hyphen, 16 digits and the 5 characters of ".json": a slug of 8
// characters needs a name of 30. The digits themselves are not checked.
bool is_topic_file(const std::string& name, const std::string& slug) {
  return name.size() == slug.size() + 1 + HASH_DIGITS + 5 && name.compare(0, slug.size() + 1, slug + "-") == 0 &&
         has_suffix(name, ".json");
}

void remove_oldest_of_topic(const std::string& folder, const std::string& slug) {
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_topic_file(it->path().filename().string(), slug)) continue;
    std::error_code time_error;
    // A time that cannot be read comes back as the smallest file time, so that file counts as the
    // oldest.
    files.emplace_back(fs::last_write_time(it->path(), time_error), it->path());
  }
  if (files.size() <= SAVED_RUNS_PER_TOPIC) return;
  // Newest first, so everything from index SAVED_RUNS_PER_TOPIC on is surplus. A file that cannot
  // be deleted is passed over and does not fail the save.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = SAVED_RUNS_PER_TOPIC; i < files.size(); ++i) fs::remove(files[i].second, ec);
}

// std::tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 is written as
// "2025-01". No zone is included; saved_run_record stores the offset separately.
std::string moment_text(const std::tm& t) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::optional<std::tm> moment_of(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char rest = 0;
  // The final %c must find nothing: a seventh conversion means text was left over, as when a
  // one-digit field shifts the rest.
  if (text.size() != 19 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &rest) != 6)
    return std::nullopt;
  // %2d also accepts a sign, so "2025-01-02T-1:00:00" passes the scan with hour -1; the lower
  // bounds reject it. Second 60 is allowed, as std::tm has room for a leap second.
  if (year < 1900 || !is_real_date(year, month, day) || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
      minute < 0 || second < 0)
    return std::nullopt;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // The text does not say whether daylight saving applied, so it is marked unknown; weekday and
  // day of the year are worked out again from the date.
  t.tm_isdst = -1;
  t.tm_wday = weekday_of({year, month, day});
  t.tm_yday = day_of_year({year, month, day});
  return t;
}

bool is_text(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string();
}

}  // namespace

std::string saved_runs_dir(const std::string& state_dir) { return state_dir + "/saved_runs"; }

Json saved_run_record(const SavedRun& run) {
  // A run without moa stores an explicit null, because the reader treats a missing "moa" key as
  // damage. The offset and model_use are simply left out when there is none.
  Json record = Json{{"format", SAVED_RUN_FORMAT},        {"version", SAVED_RUN_VERSION},
                     {"run_at", moment_text(run.run_at)}, {"report_type", run.report_type},
                     {"report", run.report_path},         {"moa", run.moa ? Json(*run.moa) : Json(nullptr)}};
  // The run's offset from UTC, so that a document rendered again names the same time zone; absent
  // in saved runs written before it was kept.
  if (const std::string zone = utc_offset_text(run.run_at); !zone.empty()) record["run_utc_offset"] = zone;
  if (run.model_use) record["model_use"] = *run.model_use;
  record["profile"] = to_json(run.profile);
  return record;
}

// Stops at the first fault and puts the field's name in *error, if given. load_saved_run compares
// these names, so "format" and "version" must stay in step with it.
std::optional<SavedRun> saved_run_from_record(const Json& record, std::string* error) {
  auto fail = [&](const std::string& what) -> std::optional<SavedRun> {
    if (error) *error = what;
    return std::nullopt;
  };
  if (!record.is_object() || string_member(record, "format") != SAVED_RUN_FORMAT) return fail("format");
  const Json* version = member(record, "version");
  // Only an equal version is accepted; older and newer records are both refused.
  if (!version || !version->is_number_integer() || *version != SAVED_RUN_VERSION) return fail("version");
  SavedRun run;
  auto moment = is_text(record, "run_at") ? moment_of(record["run_at"].get<std::string>()) : std::nullopt;
  if (!moment) return fail("run_at");
  run.run_at = *moment;
  if (const Json* zone = member(record, "run_utc_offset"); zone && zone->is_string())
    set_utc_offset(run.run_at, zone->get<std::string>());
  if (!is_text(record, "report_type")) return fail("report_type");
  run.report_type = record["report_type"].get<std::string>();
  if (!is_text(record, "report")) return fail("report");
  run.report_path = record["report"].get<std::string>();
  const Json* moa = member(record, "moa");
  if (!moa || !(moa->is_null() || moa->is_string())) return fail("moa");
  if (moa->is_string()) run.moa = moa->get<std::string>();
  // Optional, and only a record of what was spent: one of another shape is left out, not fatal.
  if (const Json* model_use = member(record, "model_use"); model_use && model_use->is_object())
    run.model_use = *model_use;
  const Json* profile = member(record, "profile");
  if (!profile || !profile->is_object()) return fail("profile");
  // Checked before read_profile runs. The three fields must be strings, but an empty string
  // passes.
  const Json* intake = member(*profile, "intake");
  if (!intake || !intake->is_object() || !is_text(*intake, "entity_type") || !is_text(*intake, "molecule") ||
      !is_text(*intake, "stage"))
    return fail("profile.intake");
  run.profile = read_profile(*profile);
  return run;
}

Status save_run(const std::string& state_dir, const std::string& topic, SavedRun run) {
  const std::string folder = saved_runs_dir(state_dir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // An error counts only if the folder is not there afterwards.
  if (ec && !fs::is_directory(folder))
    return Status::failed("cannot create the folder " + folder + ": " + ec.message());
  // Made absolute before hashing and recording, so a later run started in another working
  // directory still finds it.
  run.report_path = absolute_path(run.report_path);
  const std::string hash = path_hash(run.report_path);
  const std::string slug = slugify(topic);
  // The same topic and report path give the same name, so a repeated run replaces its own file
  // instead of adding one.
  const fs::path path = fs::path(folder) / (slug + "-" + hash + ".json");
  // The report at this path was replaced: what another topic saved for it no longer describes it.
  for (const auto& old : files_of_report(folder, hash))
    if (old != path) fs::remove(old, ec);
  Status written = write_file_atomically(path.string(), dump_pretty_json(saved_run_record(run), 1));
  if (!written) return written;
  // Pruning follows the write, so the new file is counted and a failed write costs the topic none
  // of its older runs.
  remove_oldest_of_topic(folder, slug);
  return Status::success();
}

// Each return leaves either run or an error text set. A name ending in ".json", in any letter
// case, is taken as the saved run itself; anything else as the path of a report.
LoadedRun load_saved_run(const std::string& state_dir, const std::string& given) {
  LoadedRun loaded;
  std::string lower = to_lower(given);
  if (has_suffix(lower, ".json")) {
    loaded.file = given;
  } else {
    auto found = files_of_report(saved_runs_dir(state_dir), path_hash(absolute_path(given)));
    if (found.empty()) {
      loaded.error = "No saved run was found for the report " + given +
                     " (reports written before runs were saved, or by a run whose saved run was removed, need a new "
                     "run).";
      return loaded;
    }
    loaded.file = found.front().string();
  }
  auto text = read_file(loaded.file);
  std::error_code ec;
  if (!text || fs::is_directory(loaded.file, ec)) {
    loaded.error = "Cannot read the saved run " + loaded.file + ".";
    return loaded;
  }
  std::string parse_error;
  auto record = parse_json(*text, &parse_error);
  if (!record) {
    loaded.error = "The saved run " + loaded.file + " is damaged (not valid JSON: " + parse_error + ").";
    return loaded;
  }
  std::string fault;
  loaded.run = saved_run_from_record(*record, &fault);
  if (loaded.run) return loaded;
  if (fault == "format") {
    loaded.error = "The file " + loaded.file + " is not a saved run of torvane.";
  } else if (fault == "version") {
    // A missing or non-numeric version is shown as "(none)", even when it is a string such as "2".
    const Json* version = member(*record, "version");
    loaded.error = "The saved run " + loaded.file + " has format version " +
                   (version && version->is_number() ? version->dump() : "(none)") + "; this torvane reads version " +
                   std::to_string(SAVED_RUN_VERSION) + " -- run the report again to save a new one.";
  } else {
    loaded.error = "The saved run " + loaded.file + " is damaged (" + fault + " is missing or malformed).";
  }
  return loaded;
}

}  // namespace torvane
