#include "shell/shortcut_field.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

std::string script_of(std::string_view text) {
  auto shortcut = parse_shortcut(text);
  EXPECT_TRUE(shortcut) << text;
  return shortcut ? shortcut_field_script(*shortcut) : "";
}

TEST(ShortcutFieldScript, HandsTheFocusedRecordingFieldTheKeyPress) {
  EXPECT_EQ(script_of("CmdOrCtrl+Alt+1"),
            "(() => { const field = document.activeElement;"
            " if (!field || !field.matches(\"[data-records-shortcut]\")) return false;"
            " field.dispatchEvent(new KeyboardEvent(\"keydown\", { code: \"Digit1\", key: \"1\","
            " ctrlKey: true, altKey: true, shiftKey: false, metaKey: false,"
            " bubbles: true, cancelable: true })); return true; })()");
}

TEST(ShortcutFieldScript, ReadsTheKeyAsTheKeyboardWould) {
  struct Case {
    std::string_view text;
    std::string_view fields;
  } cases[] = {
      {"Ctrl+Shift+K",
       "code: \"KeyK\", key: \"K\", ctrlKey: true, altKey: false, shiftKey: true, "
       "metaKey: false"},
      {"Alt+k",
       "code: \"KeyK\", key: \"k\", ctrlKey: false, altKey: true, shiftKey: false, "
       "metaKey: false"},
      {"Shift+F5",
       "code: \"F5\", key: \"F5\", ctrlKey: false, altKey: false, shiftKey: true, "
       "metaKey: false"},
      {"Super+Up",
       "code: \"ArrowUp\", key: \"ArrowUp\", ctrlKey: false, altKey: false, "
       "shiftKey: false, metaKey: true"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(script_of(c.text).find(c.fields), std::string::npos)
        << c.text << ": " << script_of(c.text);
  }
}

}  // namespace
}  // namespace shell
