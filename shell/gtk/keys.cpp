/*
 * Turns a parsed shortcut into X and GTK terms. `keysym_name` maps a W3C key code to its keysym by
 * rule for letters, digits, numpad digits and function keys, and by the `kNames` table for the
 * rest. `keybinder_accelerator` and `gdk_keyval` both build on it and fail together on an unknown
 * code, giving "" and GDK_KEY_VoidSymbol. `kModifiers` pairs each modifier bit with its
 * accelerator text and GDK mask, and its order fixes the order in which modifiers are written.
 */
#include "shell/gtk/keys.hpp"

#include <algorithm>
#include <array>

namespace shell::gtk {
namespace {

struct Name {
  std::string_view code;
  std::string_view keysym;
};

// Codes whose keysym is not their own tail (letters, digits, F-keys and
// numpad digits are handled apart).
constexpr auto kNames = std::to_array<Name>({
    {"Space", "space"},
    {"Enter", "Return"},
    {"Tab", "Tab"},
    {"Escape", "Escape"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"NumpadAdd", "KP_Add"},
    {"NumpadSubtract", "KP_Subtract"},
    {"NumpadMultiply", "KP_Multiply"},
    {"NumpadDivide", "KP_Divide"},
    {"NumpadDecimal", "KP_Decimal"},
    {"NumpadEnter", "KP_Enter"},
    {"NumpadEqual", "KP_Equal"},
    {"CapsLock", "Caps_Lock"},
    {"NumLock", "Num_Lock"},
    {"ScrollLock", "Scroll_Lock"},
    {"PrintScreen", "Print"},
    {"Pause", "Pause"},
    {"AudioVolumeDown", "XF86AudioLowerVolume"},
    {"AudioVolumeUp", "XF86AudioRaiseVolume"},
    {"AudioVolumeMute", "XF86AudioMute"},
    {"MediaPlayPause", "XF86AudioPlay"},
    {"MediaStop", "XF86AudioStop"},
    {"MediaTrackNext", "XF86AudioNext"},
    {"MediaTrackPrevious", "XF86AudioPrev"},
});

struct ModifierName {
  std::uint8_t bit;
  std::string_view accelerator;
  GdkModifierType gdk;
};

// This order gives "<Shift><Control><Alt><Super>" when all four are set, whatever order the
// shortcut was typed in.
constexpr auto kModifiers = std::to_array<ModifierName>({
    {kShift, "<Shift>", GDK_SHIFT_MASK},
    {kControl, "<Control>", GDK_CONTROL_MASK},
    {kAlt, "<Alt>", GDK_MOD1_MASK},
    {kSuper, "<Super>", GDK_SUPER_MASK},
});

bool is_digit_tail(std::string_view text) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= '9';
}

bool is_function_key(std::string_view code) {
  // Accepts "F" followed by one or two digits, so "F5" and "F24" pass while "F" and "F100" do not.
  if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return false;
  return std::ranges::all_of(code.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string keysym_name(std::string_view code) {
  // Only "Key" followed by one capital letter matches; "KeyA" becomes "a", the lower-case keysym.
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return std::string(1, static_cast<char>(code[3] - 'A' + 'a'));
  }
  // "Digit5" becomes "5".
  if (code.starts_with("Digit") && is_digit_tail(code.substr(5)))
    return std::string(code.substr(5));
  // "Numpad3" becomes "KP_3"; "NumpadAdd" fails the digit check and falls through to the table.
  if (code.starts_with("Numpad") && is_digit_tail(code.substr(6))) {
    return "KP_" + std::string(code.substr(6));
  }
  // Function-key codes are already their own keysym names.
  if (is_function_key(code)) return std::string(code);
  const auto* found = std::ranges::find(kNames, code, &Name::code);
  return found == kNames.end() ? std::string() : std::string(found->keysym);
}

std::string keybinder_accelerator(const Shortcut& shortcut) {
  std::string key = keysym_name(shortcut.code);
  // An unknown key gives "" with no modifiers, rather than a modifier list without a key.
  if (key.empty()) return {};
  std::string text;
  for (const auto& modifier : kModifiers) {
    if ((shortcut.modifiers & modifier.bit) != 0) text += modifier.accelerator;
  }
  return text + key;
}

// Maps the same bits to GDK masks; any bit outside the four in `kModifiers` is dropped.
GdkModifierType gdk_modifiers(std::uint8_t modifiers) {
  int mask = 0;
  for (const auto& modifier : kModifiers) {
    if ((modifiers & modifier.bit) != 0) mask |= modifier.gdk;
  }
  return static_cast<GdkModifierType>(mask);
}

guint gdk_keyval(const Shortcut& shortcut) {
  const std::string name = keysym_name(shortcut.code);
  // `gdk_keyval_from_name` itself returns GDK_KEY_VoidSymbol for a name GDK does not know.
  if (name.empty()) return GDK_KEY_VoidSymbol;
  return gdk_keyval_from_name(name.c_str());
}

}  // namespace shell::gtk
