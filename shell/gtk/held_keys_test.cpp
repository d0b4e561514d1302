/*
 * Replays event sequences into HeldKeys and checks which presses count as new. The cases cover
 * both ways the server reports a held key, quick taps, two keys at once and a lost release. A
 * second test checks that `clear` forgets both held keys and release times.
 */
#include "shell/gtk/held_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace shell::gtk {
namespace {

// What the server sends for a key, and whether each press is a new one.
struct Event {
  bool press;
  unsigned keycode;
  std::uint32_t time;
  // Read only for presses; releases leave it false.
  bool new_press = false;  // for presses
};

// In the plain case, each repeat's release and press share a time (760, then 800), so neither
// press is new. The press at 1200 is new because a release at 900 came before it.
TEST(HeldKeys, OnePhysicalPressIsNewOnce) {
  struct Case {
    const char* name;
    std::vector<Event> events;
  } cases[] = {
      {"detectable auto-repeat: presses only while held",
       {{true, 10, 100, true},
        {true, 10, 760},
        {true, 10, 800},
        {false, 10, 900},
        {true, 10, 1200, true}}},
      {"plain auto-repeat: a release and a press at the same time",
       {{true, 10, 100, true},
        {false, 10, 760},
        {true, 10, 760},
        {false, 10, 800},
        {true, 10, 800},
        {false, 10, 900},
        {true, 10, 1200, true}}},
      {"quick taps are each new",
       {{true, 10, 100, true}, {false, 10, 150}, {true, 10, 151, true}, {false, 10, 200}}},
      {"another key held meanwhile does not matter",
       {{true, 10, 100, true},
        {true, 11, 120, true},
        {true, 10, 760},
        {false, 11, 800},
        {true, 10, 800},
        {true, 11, 900, true}}},
      {"a release never seen: the next press of that key counts as held",
       {{true, 10, 100, true}, {true, 10, 5000}}},
  };
  // Uses a fresh HeldKeys per case, so no case sees another's keys.
  for (const auto& c : cases) {
    HeldKeys keys;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      if (!e.press) {
        keys.release(e.keycode, e.time);
        continue;
      }
      EXPECT_EQ(keys.press(e.keycode, e.time), e.new_press) << c.name << ", event " << i;
    }
  }
}

TEST(HeldKeys, ClearForgetsHeldKeys) {
  HeldKeys keys;
  EXPECT_TRUE(keys.press(10, 100));
  keys.clear();
  // Without `clear`, this press would count as held, since no release came after the press at 100.
  EXPECT_TRUE(keys.press(10, 5000));
  keys.release(10, 6000);
  keys.clear();
  // After the release at 6000 and `clear`, a press at the same time 6000 is new, because the
  // release time is forgotten too.
  EXPECT_TRUE(keys.press(10, 6000));
}

}  // namespace
}  // namespace shell::gtk
