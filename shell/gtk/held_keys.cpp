/*
 * Keeps the set of keys that are down and each key's last release time. A press is new only when
 * the key is not down and its last release did not carry this press's time.
 */
#include "shell/gtk/held_keys.hpp"

namespace shell::gtk {

bool HeldKeys::press(unsigned keycode, std::uint32_t time) {
  const bool was_down = !down_.insert(keycode).second;
  if (was_down) return false;
  const auto released = released_at_.find(keycode);
  return released == released_at_.end() || released->second != time;
}

void HeldKeys::release(unsigned keycode, std::uint32_t time) {
  down_.erase(keycode);
  released_at_[keycode] = time;
}

void HeldKeys::clear() {
  down_.clear();
  released_at_.clear();
}

}  // namespace shell::gtk
