// A global shortcut pressed while the window is active, offered to the page
// first: the user may be recording it into a profile's shortcut field, where
// the press belongs, rather than applying the profile that holds it. The key
// grab takes the press before the page could see it, so the page gets it from
// the shell. No toolkit.
#pragma once

#include <optional>
#include <string>

#include "shell/shortcut.hpp"

namespace shell {

// A script for the page, whose value is true when the focused element is a
// field that records shortcuts (marked data-records-shortcut). It only asks:
// the press is handed over by shortcut_press_script once the shell has
// decided, so that an answer too late to count changes nothing.
std::string recording_field_script();

// A script for the page that hands `shortcut` to the focused element, if it
// is a field that records shortcuts, as a key press of its own (a keydown with
// the W3C code, the key and the modifiers). Its value means nothing.
std::string shortcut_press_script(const Shortcut& shortcut);

// One press offered to the page, settled once: by the page's answer to
// recording_field_script when it comes before the time limit, else by the
// limit. Whatever comes after is told `none`.
class ShortcutOffer {
 public:
  enum class Outcome { none, to_field, to_apply };
  // The answer's JSON value; nullopt when the page could not answer.
  Outcome answered(const std::optional<std::string>& json);
  Outcome timed_out();

 private:
  bool settled_ = false;
};

}  // namespace shell
