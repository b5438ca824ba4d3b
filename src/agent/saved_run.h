#pragma once
// The saved run: what a report run gathered, kept so that other documents of the same asset can be
// rendered later without asking any service again.
//
// One JSON file per written report in <state folder>/saved_runs, named
// "<topic slug>-<16 hex digits>.json", the digits a hash of the report's absolute path, so the
// report's path alone finds its saved run. Only the newest SAVED_RUNS_PER_TOPIC of a topic are kept.
#include <ctime>
#include <optional>
#include <string>

#include "core/profile.h"
#include "platform/json.h"
#include "platform/status.h"
#include "platform/system.h"

namespace torvane {

inline constexpr const char* SAVED_RUN_FORMAT = "torvane saved run";
inline constexpr int SAVED_RUN_VERSION = 1;
inline constexpr size_t SAVED_RUNS_PER_TOPIC = 20;

struct SavedRun {
  /// The regulatory profile: intake, reporting window, every source's record, synthesis and insights.
  Profile profile;
  /// The local date and time of the run; documents rendered from it carry this moment.
  std::tm run_at{};
  std::optional<std::string> moa;
  std::string report_type;
  /// The report this run wrote, as an absolute path.
  std::string report_path;
  /// What the local model cost the run's gathering (model, requests, prompt_tokens,
  /// generated_tokens, model_seconds); absent when it asked nothing and in older saved runs.
  std::optional<Json> model_use;
};

/// <state folder>/saved_runs
std::string saved_runs_dir(const std::string& state_dir);

/// Writes the saved run of a written report atomically (creating the folders), replaces any earlier
/// saved run of the same report path and removes the topic's oldest beyond SAVED_RUNS_PER_TOPIC.
/// Fails with what stood in the way.
Status save_run(const std::string& state_dir, const std::string& topic, SavedRun run);

struct LoadedRun {
  std::optional<SavedRun> run;
  std::string file;   // the saved-run file read (when one was found)
  std::string error;  // one line saying why nothing was loaded
};

/// Reads a saved run from `given`: a saved-run file (ending in ".json") or the path of a report
/// whose saved run is looked up in the state folder. Never throws.
LoadedRun load_saved_run(const std::string& state_dir, const std::string& given);

/// The saved run as stored (its members in a fixed order).
Json saved_run_record(const SavedRun& run);
/// Reads a stored record; nullopt and *error (the member at fault) when it is not a saved run of
/// this version.
std::optional<SavedRun> saved_run_from_record(const Json& record, std::string* error);

/// A clock standing at one moment: a saved run's documents are dated when it was gathered.
class StoppedClock : public Clock {
 public:
  explicit StoppedClock(const std::tm& at) : at_(at) {}
  std::tm local_now() override { return at_; }

 private:
  std::tm at_;
};

}  // namespace torvane
