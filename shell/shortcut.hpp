// Keyboard shortcuts as the user writes them ("CmdOrCtrl+Alt+1", "Shift+F5"):
// the one reader of those texts, for the global shortcuts and for the tray
// menu's accelerators alike. No toolkit: each shell maps the result to its own
// key codes.
//
// A text is parts joined by "+"; blanks around a part are ignored and names
// are compared without regard to case. Every part but the last is a modifier
// (SHIFT; CONTROL or CTRL; ALT or OPTION; SUPER, COMMAND or CMD; CMDORCTRL,
// CMDORCONTROL, COMMANDORCTRL or COMMANDORCONTROL, which is Control here); the
// last is the main key, named by its W3C code ("KeyA", "Digit1", "F1",
// "ArrowUp", "Space"…) or by a short name ("A", "1", "Up", "Esc", "-"…).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace shell {

enum Modifier : std::uint8_t {
  kShift = 1 << 0,
  kControl = 1 << 1,
  kAlt = 1 << 2,
  kSuper = 1 << 3,
};

struct Shortcut {
  std::uint8_t modifiers = 0;  // Modifier bits
  std::string_view code;       // the main key's W3C code, from the key table

  // The same number for the same combination, whatever text it was read from.
  std::uint32_t id() const;
  // The combination in a canonical form, such as "Control+Alt+Digit1".
  std::string description() const;

  bool operator==(const Shortcut& other) const {
    return modifiers == other.modifiers && code == other.code;
  }
};

enum class ShortcutState { pressed, released };

// The shortcut a text names, or the reader's error text:
//   "Found empty token while parsing hotkey: TEXT" for an empty part;
//   an invalid-format text for a part after the main key or no main key;
//   an unknown-key text for a key name outside the table.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

// Every W3C code the reader knows, in table order.
std::span<const std::string_view> known_key_codes();

}  // namespace shell
