#pragma once
// The per-topic run state: one small JSON file per topic, remembering the end of the last run.
#include <string>

#include "platform/json.h"
#include "platform/status.h"

namespace torvane {

/// The stored object of a topic, or an empty object when missing, unreadable or malformed.
Json load_state(const std::string& state_dir, const std::string& topic);
/// Writes {"last_run_to_date": date} (two-space indent, no trailing line break) atomically.
/// Fails with what stood in the way.
Status save_state(const std::string& state_dir, const std::string& topic, const std::string& to_date);

}  // namespace torvane
