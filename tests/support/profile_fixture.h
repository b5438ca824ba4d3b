#pragma once
// Profiles for tests, as records: a fixture file read once, then changed field by field, so a
// test names the member it changes and a misspelt one does not compile.
#include <string>

#include "core/profile.h"
#include "loopback_server.h"
#include "platform/json.h"

namespace torvane::testing {

/// A profile fixture below tests/fixtures ("profiles/…", "report/…"), read as the saved runs are.
inline Profile profile_fixture(const std::string& relative_path) {
  const std::optional<Json> json = parse_json(fixture(relative_path));
  return json ? read_profile(*json) : Profile{};
}

/// The two hand-written profiles most tests start from.
inline Profile human_profile_fixture() { return profile_fixture("report/human_profile.json"); }
inline Profile animal_profile_fixture() { return profile_fixture("report/animal_profile.json"); }

}  // namespace torvane::testing
