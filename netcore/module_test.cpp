#include "netcore/module.hpp"

#include <gtest/gtest.h>

#include "netcore/tools.hpp"

namespace netcore {
namespace {

TEST(Module, AMissingModuleIsAnErrorNamingItsPathBesideTheExecutable) {
  auto entry = open_module_entry("no-such-module.so", "entry");
  ASSERT_FALSE(entry);
  EXPECT_TRUE(entry.error().starts_with("cannot load the module " + executable_dir() +
                                        "/no-such-module.so: "))
      << entry.error();
}

TEST(Module, NamesAreNeverLookedUpOnTheSearchPath) {
  // A library every process has loaded: found by name on the search path, but
  // not beside the executable.
  auto entry = open_module_entry("libc.so.6", "printf");
  ASSERT_FALSE(entry);
  EXPECT_NE(entry.error().find(executable_dir() + "/libc.so.6"), std::string::npos);
}

}  // namespace
}  // namespace netcore
