#pragma once
// Members of a zip archive held in memory (a downloaded data file), read with a size limit.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace torvane {

struct ZipMembers {
  /// By the wanted name; a member is matched by its file name in any folder, letter case aside.
  std::map<std::string, std::string> members;
  /// Why the archive could not be read ("" when every wanted member was read).
  std::string error;
};

/// Reads the wanted members, refusing one that expands beyond `limit` bytes (by its declared size
/// first, then while inflating, since a crafted archive can understate its sizes).
ZipMembers read_zip_members(const std::string& bytes, const std::vector<std::string>& wanted, std::size_t limit);

}  // namespace torvane
