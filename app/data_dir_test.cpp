/*
 * Checks the folder name's joining rules and the choice of base folder over several combinations
 * of $HOME, the user database's home and $XDG_DATA_HOME. It uses the `_from` function so no real
 * environment is read.
 */
#include "app/data_dir.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DataDirName, JoinsPartsWithBlanksDashedAndEmptiesLeftOut) {
  EXPECT_EQ(data_dir_name("com", "Quendaro", "Brivola"), "com.Quendaro.Brivola");
  EXPECT_EQ(data_dir_name("com", "Quendaro Labs", "Brivola App"), "com.Quendaro-Labs.Brivola-App");
  EXPECT_EQ(data_dir_name("com", "", "Brivola"), "com.Brivola");
  EXPECT_EQ(data_dir_name("", "", ""), "");
}

TEST(ResolveDataDir, FollowsHomeThenUserDatabaseAndTheXdgFolder) {
  using S = HomeSources;
  const struct {
    const char* name;
    HomeSources sources;
    std::optional<std::string> expected;
  } cases[] = {
      {"home", S{"/home/ana", "/home/db", {}}, "/home/ana/.local/share/com.Quendaro.Brivola"},
      {"empty home uses the user database", S{"", "/home/db", {}},
       "/home/db/.local/share/com.Quendaro.Brivola"},
      {"unset home uses the user database", S{{}, "/home/db", {}},
       "/home/db/.local/share/com.Quendaro.Brivola"},
      {"no home at all", S{"", "", {}}, std::nullopt},
      {"xdg data folder", S{"/home/ana", {}, "/data"}, "/data/com.Quendaro.Brivola"},
      {"xdg data folder without a home", S{{}, {}, "/data"}, "/data/com.Quendaro.Brivola"},
      {"relative xdg data folder is ignored", S{"/home/ana", {}, "data"},
       "/home/ana/.local/share/com.Quendaro.Brivola"},
      {"empty xdg data folder is ignored", S{"/home/ana", {}, ""},
       "/home/ana/.local/share/com.Quendaro.Brivola"},
  };
  // A case expecting none must give none; otherwise the path's text must match exactly.
  for (const auto& c : cases) {
    auto dir = resolve_data_dir_from(c.sources);
    if (!c.expected) {
      EXPECT_FALSE(dir) << c.name;
      continue;
    }
    ASSERT_TRUE(dir) << c.name;
    EXPECT_EQ(dir->string(), *c.expected) << c.name;
  }
}

}  // namespace
}  // namespace app
