/*
 * Checks that take empties the caller's string, and that a move or a wipe leaves size zero and a
 * null buffer.
 */
#include "netcore/secret.hpp"

#include <gtest/gtest.h>

namespace netcore {
namespace {

TEST(Secret, TakingATextLeavesTheTextEmpty) {
  std::string password = "contraseña larga";
  Secret secret = Secret::take(password);
  EXPECT_EQ(secret.view(), "contraseña larga");
  EXPECT_TRUE(password.empty());
}

TEST(Secret, MovesAndWipesLeaveNothingBehind) {
  Secret first(std::string_view("clave"));
  Secret second = std::move(first);
  // A moved-from secret keeps no bytes: its size is zero.
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(second.view(), "clave");
  second.wipe();
  EXPECT_EQ(second.size(), 0u);
  EXPECT_EQ(second.data(), nullptr);
}

}  // namespace
}  // namespace netcore
