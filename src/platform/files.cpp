#include "platform/files.h"

#include <sys/types.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* TEMP_MARK = ".tmp-";

// A save killed between write and rename leaves "name.tmp-PID" behind; once that process is
// gone nobody will finish it. A temporary of a process that still runs is left alone.
void remove_stale_temporaries(const std::string& path) {
  std::error_code ec;
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    size_t mark = name.rfind(TEMP_MARK);
    if (mark == std::string::npos || mark == 0) continue;
    const std::string digits = name.substr(mark + std::strlen(TEMP_MARK));
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    std::error_code type_error;
    if (pid <= 0 || !it->is_regular_file(type_error)) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    fs::remove(it->path(), type_error);
  }
}

}  // namespace

Status write_file_atomically(const std::string& path, const std::string& content) {
  remove_stale_temporaries(path);
  std::string temp = path + TEMP_MARK + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return Status::failed("cannot write " + temp + ": " + std::strerror(errno));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) {
      std::string err = "cannot write " + temp + ": " + std::strerror(errno);
      std::remove(temp.c_str());
      return Status::failed(err);
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::string err = "cannot replace " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return Status::failed(err);
  }
  return Status::success();
}

std::string first_free_path(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return path;
  const std::string extension = fs::path(path).extension().string();
  const std::string base = path.substr(0, path.size() - extension.size());
  for (int n = 2;; ++n) {
    std::string candidate = base + " (" + std::to_string(n) + ")" + extension;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

Status prepare_output_place(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return Status::failed("it is a folder");
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec && !fs::is_directory(folder))
      return Status::failed("cannot create the folder " + folder.string() + " (" + ec.message() + ")");
  }
  // Saves write a temporary beside the file and rename it, so that is what is tried.
  const std::string probe = path + TEMP_MARK + std::to_string(::getpid());
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return Status::failed(std::string("cannot write in its folder (") + std::strerror(errno) + ")");
  }
  std::remove(probe.c_str());
  return Status::success();
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

}  // namespace torvane
