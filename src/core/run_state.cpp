#include "core/run_state.h"

#include <filesystem>
#include <system_error>

#include "core/text.h"
#include "platform/files.h"

namespace torvane {

namespace {

std::string state_path(const std::string& state_dir, const std::string& topic) {
  return state_dir + "/" + slugify(topic) + ".json";
}

}  // namespace

Json load_state(const std::string& state_dir, const std::string& topic) {
  auto text = read_file(state_path(state_dir, topic));
  if (!text) return Json::object();
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object()) return Json::object();
  return *parsed;
}

Status save_state(const std::string& state_dir, const std::string& topic, const std::string& to_date,
                  const std::optional<std::vector<std::string>>& searched_terms) {
  std::error_code ec;
  std::filesystem::create_directory(state_dir, ec);
  if (ec && !std::filesystem::is_directory(state_dir))
    return Status::failed("cannot create the state folder " + state_dir + ": " + ec.message());
  Json state = Json::object();
  state["last_run_to_date"] = to_date;
  if (searched_terms) state["searched_terms"] = *searched_terms;
  return write_file_atomically(state_path(state_dir, topic), dump_pretty_json(state, 2));
}

}  // namespace torvane
