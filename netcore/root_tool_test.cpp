// Which programs a root process agrees to start: each case lays out a tool in
// a folder of a fresh temporary tree, changes one thing about it and asks.
#include "netcore/root_tool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "netcore/testing/fake_tool.hpp"

namespace netcore {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string outcome(const Result<std::string>& checked) {
  return checked ? "ok " + *checked : error_message(checked.error());
}

// A fresh tree TOP/bin/tool, root's, with nothing open to others.
fs::path tool_tree(const testing::TempDir& temp) {
  const fs::path top = fs::canonical(temp.path());
  fs::create_directory(top / "bin");
  ::chmod((top / "bin").c_str(), 0755);
  std::ofstream(top / "bin/tool") << "#!/bin/sh\n";
  ::chmod((top / "bin/tool").c_str(), 0755);
  return top;
}

TEST(RootTool, OnlyRootsOwnToolsInFoldersNobodyElseCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  struct Case {
    const char* entry;     // below TOP, changed as the case says
    mode_t mode;           // its new mode; 0 keeps it and gives it to another user
    std::string expected;  // "ok" or the refusal after "…derechos de administrador: "
  };
  const Case cases[] = {
      {"bin/tool", 0755, "ok"},
      {"bin/tool", 0777, "otros usuarios pueden escribir en TOP/bin/tool"},
      {"bin/tool", 0775, "otros usuarios pueden escribir en TOP/bin/tool"},
      {"bin/tool", 0, "TOP/bin/tool es del usuario 65534, no de root"},
      {"bin", 0777, "otros usuarios pueden escribir en TOP/bin"},
      // Sticky lets others add names, not move root's: enough above the
      // tool's own folder, not for that folder itself.
      {"bin", 01777, "otros usuarios pueden escribir en TOP/bin"},
      {"bin", 0, "TOP/bin es del usuario 65534, no de root"},
      {"", 0777, "otros usuarios pueden escribir en TOP"},
      {"", 01777, "ok"},
  };
  for (const auto& c : cases) {
    testing::TempDir temp;
    const fs::path top = tool_tree(temp);
    const fs::path changed = top / c.entry;
    if (c.mode == 0) {
      ASSERT_EQ(::chown(changed.c_str(), kNobody, 0), 0);
    } else {
      ASSERT_EQ(::chmod(changed.c_str(), c.mode), 0);
    }
    std::string expected = c.expected == "ok" ? "ok " + (top / "bin/tool").string()
                                              : "no se ejecuta " + (top / "bin/tool").string() +
                                                    " con derechos de administrador: " + c.expected;
    for (auto at = expected.find("TOP"); at != std::string::npos; at = expected.find("TOP")) {
      expected.replace(at, 3, top.string());
    }
    EXPECT_EQ(outcome(checked_root_tool(top / "bin/tool")), expected) << c.entry << " " << c.mode;
    EXPECT_EQ(outcome(root_tool_path(top / "bin/tool")), expected) << c.entry << " " << c.mode;
  }

  testing::TempDir temp;
  const fs::path top = tool_tree(temp);
  fs::remove(top / "bin/tool");
  fs::create_directory(top / "bin/tool");
  EXPECT_EQ(outcome(root_tool_path(top / "bin/tool")),
            "no se ejecuta " + (top / "bin/tool").string() + " con derechos de administrador: " +
                (top / "bin/tool").string() + " no es un archivo regular");
}

TEST(RootTool, ALinkIsJudgedAndRunByWhatItNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the tools";
  testing::TempDir temp;
  const fs::path top = tool_tree(temp);
  fs::create_directory(top / "open");
  ::chmod((top / "open").c_str(), 0777);
  fs::create_symlink(top / "bin/tool", top / "open/link");
  // The link's folder is open, but the link is not what runs.
  EXPECT_EQ(outcome(root_tool_path(top / "open/link")), "ok " + (top / "bin/tool").string());

  ::chmod((top / "bin/tool").c_str(), 0757);
  EXPECT_EQ(outcome(root_tool_path(top / "open/link")),
            "no se ejecuta " + (top / "open/link").string() +
                " con derechos de administrador: otros usuarios pueden escribir en " +
                (top / "bin/tool").string());
  // A program that is not there fails as starting it would.
  EXPECT_EQ(outcome(root_tool_path(top / "missing")), "No such file or directory (os error 2)");
}

TEST(RootTool, SystemProgramsPass) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root checks";
  EXPECT_TRUE(root_tool_path("/bin/sh"));
}

}  // namespace
}  // namespace netcore
