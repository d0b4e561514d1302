#include "shell/shortcut_field.hpp"

#include <cctype>
#include <string_view>
#include <utility>

namespace shell {
namespace {

// What KeyboardEvent.key reads for the main key: the character of a digit or
// letter key (upper case with Shift), else the code, which names the others
// as the key does (F5, Escape, ArrowUp…) closely enough for a field that reads
// the code.
std::string key_of(const Shortcut& shortcut) {
  const std::string_view code = shortcut.code;
  if (code.size() == 6 && code.starts_with("Digit")) return std::string(code.substr(5));
  if (code.size() == 4 && code.starts_with("Key")) {
    const char letter = code[3];
    return std::string(1,
                       (shortcut.modifiers & kShift) != 0
                           ? letter
                           : static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
  }
  return std::string(code);
}

// A JavaScript string literal of a text from the key table, which holds no
// quote or backslash; anything else is escaped all the same.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

const char* flag(const Shortcut& shortcut, Modifier modifier) {
  return (shortcut.modifiers & modifier) != 0 ? "true" : "false";
}

}  // namespace

std::string recording_field_script() {
  return "(() => { const field = document.activeElement;"
         " return !!field && field.matches(\"[data-records-shortcut]\"); })()";
}

std::string shortcut_press_script(const Shortcut& shortcut) {
  std::string script =
      "(() => {"
      " const field = document.activeElement;"
      " if (!field || !field.matches(\"[data-records-shortcut]\")) return;"
      " field.dispatchEvent(new KeyboardEvent(\"keydown\", {";
  script += " code: " + quoted(shortcut.code) + ",";
  script += " key: " + quoted(key_of(shortcut)) + ",";
  script += std::string(" ctrlKey: ") + flag(shortcut, kControl) + ",";
  script += std::string(" altKey: ") + flag(shortcut, kAlt) + ",";
  script += std::string(" shiftKey: ") + flag(shortcut, kShift) + ",";
  script += std::string(" metaKey: ") + flag(shortcut, kSuper) + ",";
  script += " bubbles: true, cancelable: true })); })()";
  return script;
}

ShortcutOffer::Outcome ShortcutOffer::answered(const std::optional<std::string>& json) {
  if (std::exchange(settled_, true)) return Outcome::none;
  return json.value_or(std::string()) == "true" ? Outcome::to_field : Outcome::to_apply;
}

ShortcutOffer::Outcome ShortcutOffer::timed_out() {
  if (std::exchange(settled_, true)) return Outcome::none;
  return Outcome::to_apply;
}

}  // namespace shell
