// A global shortcut pressed while the window is active, offered to the page
// first: the user may be recording it into a profile's shortcut field, where
// the press belongs, rather than applying the profile that holds it. The key
// grab takes the press before the page could see it, so the page gets it from
// the shell. No toolkit.
#pragma once

#include <string>

#include "shell/shortcut.hpp"

namespace shell {

// A script for the page, whose value is true when the focused element is a
// field that records shortcuts (marked data-records-shortcut) and has then
// received `shortcut` as a key press of its own (a keydown with the W3C code,
// the key and the modifiers); false, without any effect, otherwise.
std::string shortcut_field_script(const Shortcut& shortcut);

}  // namespace shell
