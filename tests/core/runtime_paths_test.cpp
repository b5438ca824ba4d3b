#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/runtime_paths.h"
#include "temp_folder.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

struct FakeSystem {
  std::map<std::string, std::string> vars;
  std::string exe_folder;
  PathEnvironment env() const {
    auto copy = vars;
    return PathEnvironment{[copy](const std::string& name) -> std::optional<std::string> {
                             auto it = copy.find(name);
                             return it == copy.end() ? std::nullopt : std::optional<std::string>(it->second);
                           },
                           exe_folder};
  }
};

TEST(RuntimePaths, DevelopmentLayoutKeepsEverythingInTheProgramFolder) {
  TempFolder tmp;
  std::ofstream(tmp / "CMakeCache.txt") << "";
  fs::create_directories(tmp / "src");
  const std::string program = tmp / "src";
  EXPECT_EQ(detect_layout(program), Layout::development);

  FakeSystem system{{{"HOME", tmp / "home"}}, tmp / "elsewhere"};
  EXPECT_EQ(user_state_dir(program, Layout::development, system.env()), program);
  EXPECT_EQ(user_reports_dir(program, Layout::development, system.env()), program);
  EXPECT_EQ(state_dir_for(program, Layout::development, system.env()), program + "/.agent_state");
  EXPECT_EQ(agent_invocation(program, Layout::development, system.env()),
            std::vector<std::string>{program + "/torvane"});
  EXPECT_FALSE(agent_exists(program, Layout::development, system.env()));
  std::ofstream(program + "/torvane") << "";
  EXPECT_TRUE(agent_exists(program, Layout::development, system.env()));
  EXPECT_FALSE(fs::exists(tmp / "home"));  // nothing created outside the program folder
}

TEST(RuntimePaths, InstalledLayoutUsesThePerUserFolders) {
  TempFolder tmp;
  const std::string program = tmp / "opt/mirevo";
  fs::create_directories(program);
  EXPECT_EQ(detect_layout(program), Layout::installed);

  FakeSystem system{{{"HOME", tmp / "home"}}, program};
#if defined(__APPLE__)
  const std::string data = tmp / "home/Library/Application Support/Mirevo";
  const std::string reports = tmp / "home/Documents/Mirevo Reports";
#else
  const std::string data = tmp / "home/.local/share/Mirevo";
  const std::string reports = tmp / "home/Documents/Mirevo Reports";
#endif
  EXPECT_EQ(user_state_dir(program, Layout::installed, system.env()), data);
  EXPECT_TRUE(fs::is_directory(data));  // created with its parents
  EXPECT_EQ(state_dir_for(program, Layout::installed, system.env()), data + "/.agent_state");
  EXPECT_FALSE(fs::exists(data + "/.agent_state"));  // made only when state is first saved
  EXPECT_EQ(user_reports_dir(program, Layout::installed, system.env()), reports);
  EXPECT_TRUE(fs::is_directory(reports));
  // The agent lies beside the running executable, whatever folder is passed.
  EXPECT_EQ(agent_invocation(tmp / "other", Layout::installed, system.env()),
            std::vector<std::string>{program + "/torvane"});
}

#if !defined(__APPLE__)
TEST(RuntimePaths, XdgFoldersAreHonoured) {
  TempFolder tmp;
  fs::create_directories(tmp / "config");
  std::ofstream(tmp / "config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                  "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  FakeSystem system{{{"HOME", tmp / "home"}, {"XDG_DATA_HOME", tmp / "data"}, {"XDG_CONFIG_HOME", tmp / "config"}},
                    tmp.path()};
  EXPECT_EQ(user_state_dir("/unused", Layout::installed, system.env()), tmp / "data/Mirevo");
  EXPECT_EQ(user_reports_dir("/unused", Layout::installed, system.env()), tmp / "home/Dokumente/Mirevo Reports");

  system.vars["XDG_DOCUMENTS_DIR"] = tmp / "docs";
  system.vars["XDG_DATA_HOME"] = "relative/ignored";
  EXPECT_EQ(user_reports_dir("/unused", Layout::installed, system.env()), tmp / "docs/Mirevo Reports");
  EXPECT_EQ(user_state_dir("/unused", Layout::installed, system.env()), tmp / "home/.local/share/Mirevo");
}
#endif

TEST(RuntimePaths, TheBuiltTestsRunInTheDevelopmentLayout) {
  EXPECT_EQ(detect_layout(executable_folder()), Layout::development);
}

}  // namespace
}  // namespace torvane
