// How the shell names a shortcut to X and GTK: the X keysym of each W3C key
// code the shortcut reader knows (as the key is labelled on a US keyboard),
// the accelerator text keybinder takes and GTK's key value and modifiers.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/shortcut.hpp"

namespace shell::gtk {

// The keysym name of a W3C code ("KeyA" -> "a", "Enter" -> "Return"), or ""
// for a code outside the reader's table.
std::string keysym_name(std::string_view code);

// The text keybinder binds, such as "<Control><Alt>1"; "" when the key has no
// keysym.
std::string keybinder_accelerator(const Shortcut& shortcut);

GdkModifierType gdk_modifiers(std::uint8_t modifiers);
// GDK_KEY_VoidSymbol when the key has no keysym.
guint gdk_keyval(const Shortcut& shortcut);

}  // namespace shell::gtk
