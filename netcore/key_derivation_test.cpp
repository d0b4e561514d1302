#include "netcore/key_derivation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace netcore {
namespace {

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string hex(const Secret& key) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    out.push_back(digits[key.data()[i] >> 4]);
    out.push_back(digits[key.data()[i] & 0xF]);
  }
  return out;
}

// The expected keys come from libargon2's own command-line program, e.g.
// printf correcthorse | argon2 saltsaltsalt -id -t 2 -k 4096 -p 4 -l 32 -r
TEST(DeriveKey, MatchesTheReferenceProgram) {
  auto one_lane = derive_key("correcthorse", bytes_of("saltsaltsalt"), 64, 1, 1);
  ASSERT_TRUE(one_lane);
  EXPECT_EQ(hex(*one_lane), "46f2a1d3602e951cf687bb4973545381b8da5fc9fd06fd3b303054c0680cfe12");
  // Enough memory per lane for the lanes to run on several threads.
  auto four_lanes = derive_key("correcthorse", bytes_of("saltsaltsalt"), 4096, 2, 4);
  ASSERT_TRUE(four_lanes);
  EXPECT_EQ(hex(*four_lanes), "82811ef425e1afeb2bc4c9bc483c7ec3ad71117f2c872c208fc9e5a71a12e03e");
}

// The stack a derivation may reach below its caller, for the two helpers
// below, which run where it ran: called from the same frame.
constexpr std::size_t kStackReach = 56 * 1024;
// Room for the frames between the caller and the derivation, which a build
// with sanitizers makes much larger.
constexpr std::size_t kSpared = 8 * 1024;

// Leaves copies of `key` in the stack below the caller's frame, where a
// derivation called next from that frame will have its own frames: what a
// derivation leaves there depends on the process's past (whether the dynamic
// linker still had symbols to bind, say), these copies do not. The top
// kSpared bytes, where the next call's own frames lie, are spared.
__attribute__((noinline, no_sanitize("address", "thread"))) void plant_copies_below(
    const std::vector<unsigned char>& key) {
  volatile unsigned char area[kStackReach];
  for (std::size_t at = 0; at + kSpared < sizeof area; ++at) area[at] = key[at % key.size()];
}

// How many copies of `key` (a run of at least 8 of its bytes) lie in the
// stack below the caller's frame: what the calls made from it before this
// one, and returned since, left there.
__attribute__((noinline, no_sanitize("address", "thread"))) int copies_below(
    const std::vector<unsigned char>& key) {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const auto* low = reinterpret_cast<const volatile unsigned char*>(frame - kStackReach);
  int copies = 0;
  for (std::size_t at = 0; at + 8 <= kStackReach; ++at) {
    std::size_t same = 0;
    while (same < key.size() && at + same < kStackReach && low[at + same] == key[same]) ++same;
    if (same < 8) continue;
    ++copies;
    at += same;
  }
  return copies;
}

TEST(DeriveKey, LeavesNoCopyOfTheKeyOnTheStack) {
  // A thread of its own: its stack is mapped whole below this frame.
  std::thread([] {
    std::vector<unsigned char> key;
    auto derive = [&] {
      auto derived = derive_key("correcthorse", bytes_of("saltsaltsalt"), 64, 1, 1);
      ASSERT_TRUE(derived);
      key.assign(derived->data(), derived->data() + derived->size());
    };
    derive();
    plant_copies_below(key);
    derive();
    EXPECT_EQ(copies_below(key), 0);
  }).join();
}

TEST(DeriveKey, AcceptsAnEmptyPassword) {
  auto key = derive_key("", bytes_of("saltsaltsalt"), 8, 1, 1);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), kKeyBytes);
}

struct Refusal {
  std::uint32_t m_kib, t, p;
  std::string_view salt;
  std::string reason;
};

TEST(DeriveKey, RefusesParametersInOrderWithTheirReasons) {
  const Refusal cases[] = {
      {7, 0, 0, "", "memory cost is too small"},
      {31, 1, 4, "saltsalt", "memory cost is too small"},
      {8, 0, 0, "", "time cost is too small"},
      {8, 1, 0, "", "not enough threads"},
      {4294967295u, 1, 16777216, "", "too many threads"},
      {8, 1, 1, "1234567", "salt is too short"},
  };
  for (const auto& c : cases) {
    auto key = derive_key("contraseña", bytes_of(c.salt), c.m_kib, c.t, c.p);
    ASSERT_FALSE(key) << c.reason;
    EXPECT_EQ(error_message(key.error()), "configuración inválida: " + c.reason);
  }
}

}  // namespace
}  // namespace netcore
