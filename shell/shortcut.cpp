/*
 * Parses shortcut text such as "Ctrl+Shift+K" into a Shortcut of modifier bits and a W3C key code,
 * and gives each shortcut a numeric id and a description in a fixed form. Modifier names, key
 * codes and aliases are matched without regard to ASCII case. parse_shortcut splits the text on
 * '+', takes modifiers up to the last part, and that last part must be the one main key.
 */
#include "shell/shortcut.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

namespace shell {
namespace {

using namespace std::string_view_literals;

// The main keys, by W3C code. The position in this table is part of a
// shortcut's id, so new codes go at the end.
// clang-format off
constexpr auto kCodes = std::to_array<std::string_view>({
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK",
    "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV",
    "KeyW", "KeyX", "KeyY", "KeyZ",
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8",
    "Digit9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14",
    "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
    "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
    "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
    "Backquote", "Comma", "Period", "Slash",
    "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7",
    "Numpad8", "Numpad9", "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide",
    "NumpadDecimal", "NumpadEnter", "NumpadEqual",
    "CapsLock", "NumLock", "ScrollLock", "PrintScreen", "Pause",
    "AudioVolumeDown", "AudioVolumeUp", "AudioVolumeMute",
    "MediaPlayPause", "MediaStop", "MediaTrackNext", "MediaTrackPrevious",
});
// clang-format on

struct Alias {
  std::string_view name;
  std::string_view code;
};

// Short names beside the codes themselves; single letters and digits are
// handled apart.
constexpr auto kAliases = std::to_array<Alias>({
    {"Return", "Enter"},
    {"Esc", "Escape"},
    {"Del", "Delete"},
    {"Up", "ArrowUp"},
    {"Down", "ArrowDown"},
    {"Left", "ArrowLeft"},
    {"Right", "ArrowRight"},
    {"PgUp", "PageUp"},
    {"PgDown", "PageDown"},
    {"-", "Minus"},
    {"=", "Equal"},
    {"[", "BracketLeft"},
    {"]", "BracketRight"},
    {"\\", "Backslash"},
    {";", "Semicolon"},
    {"'", "Quote"},
    {"`", "Backquote"},
    {",", "Comma"},
    {".", "Period"},
    {"/", "Slash"},
    {"PrintScr", "PrintScreen"},
    {"VolumeDown", "AudioVolumeDown"},
    {"VolumeUp", "AudioVolumeUp"},
    {"VolumeMute", "AudioVolumeMute"},
});

struct ModifierName {
  std::string_view name;
  std::uint8_t bit;
};

constexpr auto kModifierNames = std::to_array<ModifierName>({
    {"Shift", kShift},
    {"Control", kControl},
    {"Ctrl", kControl},
    {"Alt", kAlt},
    {"Option", kAlt},
    {"Super", kSuper},
    {"Command", kSuper},
    {"Cmd", kSuper},
    // Command on a Mac, Control everywhere else.
    {"CommandOrControl", kControl},
    {"CommandOrCtrl", kControl},
    {"CmdOrCtrl", kControl},
    {"CmdOrControl", kControl},
});

// Only ASCII letters are folded; strings of different length never match, since ranges::equal
// compares lengths.
bool same_letters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // "  Ctrl " becomes "Ctrl"; text of blanks only gives an empty view, which parse_shortcut
  // reports as an empty token.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::uint8_t> modifier_of(std::string_view part) {
  for (const auto& [name, bit] : kModifierNames) {
    // The first name that matches wins; names sharing a bit, such as Cmd and Super, give the same
    // result.
    if (same_letters(part, name)) return bit;
  }
  return std::nullopt;
}

std::optional<std::string_view> code_of(std::string_view part) {
  if (part.size() == 1) {
    const char c = part[0];
    if (c >= 'a' && c <= 'z') return kCodes[static_cast<std::size_t>(c - 'a')];
    if (c >= 'A' && c <= 'Z') return kCodes[static_cast<std::size_t>(c - 'A')];
    // Letters map to indexes 0 to 25 and digits to 26 to 35, so "7" gives kCodes[33], "Digit7".
    if (c >= '0' && c <= '9') return kCodes[26 + static_cast<std::size_t>(c - '0')];
  }
  // Full codes are tried before aliases, so "f5" finds F5, while "esc" finds Escape only through
  // its alias.
  for (std::string_view code : kCodes) {
    if (same_letters(part, code)) return code;
  }
  for (const auto& [name, code] : kAliases) {
    if (same_letters(part, name)) return code;
  }
  return std::nullopt;
}

std::string invalid_format_text(std::string_view text) {
  return fmt::format(
      "Invalid hotkey format: \"{}\", a hotkey has its modifiers first and exactly one main key, "
      "for example \"Shift+Alt+K\"",
      text);
}

}  // namespace

std::uint32_t Shortcut::id() const {
  const auto it = std::ranges::find(kCodes, code);
  const auto index = static_cast<std::uint32_t>(it - kCodes.begin());
  // Modifiers take the bits from 16 up and the code's table index the low bits; KeyK is index 10,
  // so K with no modifiers has id 10.
  return (static_cast<std::uint32_t>(modifiers) << 16) | index;
}

std::string Shortcut::description() const {
  std::string text;
  // Modifiers are listed in this fixed order whatever order the text gave, so "shift+ctrl+k" is
  // described as "Control+Shift+KeyK".
  for (const auto& [name, bit] : {ModifierName{"Control", kControl}, ModifierName{"Alt", kAlt},
                                  ModifierName{"Shift", kShift}, ModifierName{"Super", kSuper}}) {
    if ((modifiers & bit) == 0) continue;
    text += name;
    text += '+';
  }
  text += code;
  return text;
}

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  Shortcut shortcut;
  bool have_key = false;
  std::size_t start = 0;
  for (;;) {
    const auto plus = text.find('+', start);
    const std::string_view part = trim(
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // A doubled or trailing plus, as in "Ctrl++K" or "Ctrl+", leaves an empty part; so '+' itself
    // cannot be a key.
    if (part.empty()) {
      return std::unexpected(fmt::format("Found empty token while parsing hotkey: {}", text));
    }
    // Any part after the main key is refused, so "K+Shift" fails here.
    if (have_key) return std::unexpected(invalid_format_text(text));
    // A modifier name counts as one only when a '+' follows it; as the last part it must be a key
    // instead.
    if (const auto bit = modifier_of(part); bit && plus != std::string_view::npos) {
      shortcut.modifiers |= *bit;
    } else if (const auto code = code_of(part)) {
      shortcut.code = *code;
      have_key = true;
    } else if (bit) {
      return std::unexpected(invalid_format_text(text));
    } else {
      return std::unexpected(
          fmt::format("Couldn't recognize \"{}\" as a valid key for a hotkey", part));
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return shortcut;
}

std::span<const std::string_view> known_key_codes() {
  // The codes in table order, the same order id uses for its low bits.
  return kCodes;
}

}  // namespace shell
