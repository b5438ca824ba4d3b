#pragma once
// A fresh folder below the system's temporary folder, removed with everything in it. Every test and
// benchmark that writes files writes them here, so no two runs share a name.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace torvane::testing {

class TempFolder {
 public:
  /// `prefix` names the folder's owner in a listing of the temporary folder.
  explicit TempFolder(const std::string& prefix = "torvane-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder like " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    // Tests take permissions away to make reading fail; give them back so everything can go.
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_symlink(ec) && it->is_directory(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  /// The path of `name` inside the folder (nothing is created).
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// One folder for the whole test program, removed when it exits: for files a helper writes and
/// hands back by path. Tests of one program run one after another, so a name stays theirs, while
/// programs running side by side each have their own folder.
inline const TempFolder& program_temp_folder() {
  static const TempFolder folder("torvane-tests");
  return folder;
}

}  // namespace torvane::testing
