/*
 * Tests parse_shortcut on texts it must read, texts it must reject with a given kind of error, and
 * the id it gives a combination. Accepted texts cover blanks, letter case, each family of modifier
 * spellings and short key names. Rejected texts are checked by the start of the error only, so the
 * rest of a message may change. The id test runs every known key code under five modifier sets and
 * checks that no two ids collide.
 */
#include "shell/shortcut.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace shell {
namespace {

TEST(ParseShortcut, ReadsModifiersAndTheMainKey) {
  struct Case {
    std::string text;
    std::uint8_t modifiers;
    std::string_view code;
  } cases[] = {
      {"CmdOrCtrl+Alt+1", kControl | kAlt, "Digit1"},
      {"Shift+F5", kShift, "F5"},
      {" ctrl + shift +  k ", kControl | kShift, "KeyK"},
      {"CommandOrControl+KeyA", kControl, "KeyA"},
      {"Super+Option+digit9", kSuper | kAlt, "Digit9"},
      {"Cmd+Up", kSuper, "ArrowUp"},
      {"F12", 0, "F12"},
      {"a", 0, "KeyA"},
      {"Alt+-", kAlt, "Minus"},
      {"Control+Ctrl+Esc", kControl, "Escape"},
  };
  // "Control+Ctrl+Esc" shows a modifier named twice is accepted and sets its bit once.
  for (const auto& c : cases) {
    auto shortcut = parse_shortcut(c.text);
    // ASSERT stops at the first unreadable text, since the checks after it would read an empty
    // expected.
    ASSERT_TRUE(shortcut) << c.text << ": " << shortcut.error();
    EXPECT_EQ(shortcut->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(shortcut->code, c.code) << c.text;
  }
}

TEST(ParseShortcut, TellsTheFailureKindsApart) {
  // An empty part is reported before anything else, so "" and " + " give the empty-token error; a
  // part after the main key, or no main key at all (even a lone "Shift"), is a format error; an
  // unknown name in any position, "Hyper" as a modifier too, is an unknown-key error.
  struct Case {
    std::string text;
    std::string error_start;
  } cases[] = {
      {"CmdOrCtrl++1", "Found empty token while parsing hotkey: CmdOrCtrl++1"},
      {"Alt+", "Found empty token while parsing hotkey: Alt+"},
      {"", "Found empty token while parsing hotkey: "},
      {" + ", "Found empty token while parsing hotkey:  + "},
      {"Ctrl+A+B", "Invalid hotkey format: \"Ctrl+A+B\""},
      {"A+Ctrl", "Invalid hotkey format: \"A+Ctrl\""},
      {"Ctrl+Alt", "Invalid hotkey format: \"Ctrl+Alt\""},
      {"Shift", "Invalid hotkey format: \"Shift\""},
      {"Ctrl+Hyper+A", "Couldn't recognize \"Hyper\" as a valid key"},
      {"Ctrl+ñ", "Couldn't recognize \"ñ\" as a valid key"},
      {"Ctrl+F25", "Couldn't recognize \"F25\" as a valid key"},
  };
  for (const auto& c : cases) {
    auto shortcut = parse_shortcut(c.text);
    ASSERT_FALSE(shortcut) << c.text;
    EXPECT_TRUE(shortcut.error().starts_with(c.error_start))
        << c.text << " -> " << shortcut.error();
  }
}

TEST(ParseShortcut, EqualCombinationsHaveEqualIdsAndOthersDiffer) {
  // value() throws on a text that does not parse, which fails the test.
  auto id = [](std::string_view text) { return parse_shortcut(text).value().id(); };
  EXPECT_EQ(id("CmdOrCtrl+Alt+1"), id("alt + control + Digit1"));
  EXPECT_EQ(id("Shift+A"), id("SHIFT+keya"));
  // Ctrl is written back as Control.
  EXPECT_EQ(parse_shortcut("Ctrl+Alt+Digit1").value().description(), "Control+Alt+Digit1");

  std::set<std::uint32_t> ids;
  std::size_t count = 0;
  for (std::string_view code : known_key_codes()) {
    // Each code under five modifier sets: if every text gives its own id, the set ends as large as
    // the count.
    for (std::string_view mods : {"", "Shift+", "Ctrl+", "Alt+Super+", "Ctrl+Alt+Shift+Super+"}) {
      ids.insert(id(std::string(mods) + std::string(code)));
      ++count;
    }
  }
  EXPECT_EQ(ids.size(), count);
}

}  // namespace
}  // namespace shell
