/*
 * Checks the key names against GTK itself and against fixed texts. The first test round-trips
 * every code from `known_key_codes`, with several modifier sets, through `gtk_accelerator_parse`.
 * The second parses shortcut texts, including aliases such as "CmdOrCtrl", "PgDown" and
 * "VolumeUp", and compares each accelerator exactly.
 */
#include "shell/gtk/keys.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace shell::gtk {
namespace {

// GTK reads the accelerator text back to the key and modifiers the tray menu
// shows, for every key the shortcut reader knows and every modifier.
TEST(Keys, EveryKnownKeyHasAKeysymAndItsAcceleratorReadsBack) {
  for (std::string_view code : known_key_codes()) {
    SCOPED_TRACE(code);
    ASSERT_NE(keysym_name(code), "");
    for (std::uint8_t modifiers : {0, kControl | kAlt, kShift | kSuper, 15}) {
      const Shortcut shortcut{modifiers, code};
      const guint keyval = gdk_keyval(shortcut);
      ASSERT_NE(keyval, static_cast<guint>(GDK_KEY_VoidSymbol));
      guint parsed_key = 0;
      GdkModifierType parsed_modifiers{};
      gtk_accelerator_parse(keybinder_accelerator(shortcut).c_str(), &parsed_key,
                            &parsed_modifiers);
      // GTK's parser lower-cases letter keys, so the key value is compared in lower case.
      EXPECT_EQ(parsed_key, gdk_keyval_to_lower(keyval));
      EXPECT_EQ(parsed_modifiers, gdk_modifiers(modifiers));
    }
  }
}

TEST(Keys, AcceleratorTexts) {
  struct Case {
    std::string_view text;
    std::string_view accelerator;
  };
  for (const auto& [text, accelerator] : {
           Case{"CmdOrCtrl+Alt+1", "<Control><Alt>1"},
           Case{"Shift+F5", "<Shift>F5"},
           Case{"Super+Numpad3", "<Super>KP_3"},
           Case{"Ctrl+Shift+Alt+Super+A", "<Shift><Control><Alt><Super>a"},
           Case{"Alt+Up", "<Alt>Up"},
           Case{"Ctrl+PgDown", "<Control>Page_Down"},
           Case{"Alt+'", "<Alt>apostrophe"},
           Case{"VolumeUp", "XF86AudioRaiseVolume"},
       }) {
    auto shortcut = parse_shortcut(text);
    ASSERT_TRUE(shortcut) << text;
    EXPECT_EQ(keybinder_accelerator(*shortcut), accelerator) << text;
  }
  // An unknown code has no keysym and therefore no accelerator, whatever the modifiers.
  EXPECT_EQ(keysym_name("NoSuchKey"), "");
  EXPECT_EQ(keybinder_accelerator(Shortcut{kControl, "NoSuchKey"}), "");
}

}  // namespace
}  // namespace shell::gtk
