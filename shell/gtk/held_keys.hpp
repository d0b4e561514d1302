// Tells a key's first press from the presses the X server repeats while the
// key is held. Where the server reports auto-repeat detectably (as GDK asks
// it to) a held key sends presses without releases; elsewhere every repeat is
// a release and a press with the same server time. Either way one physical
// press is new once.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace shell::gtk {

class HeldKeys {
 public:
  // A press of the key `keycode` at the server time `time`: true when the key
  // was up (a physical press), false for a repeat of a held key.
  bool press(unsigned keycode, std::uint32_t time);
  void release(unsigned keycode, std::uint32_t time);
  // Forgets every key, as when the grabs that brought their releases go.
  void clear();

 private:
  std::set<unsigned> down_;
  std::map<unsigned, std::uint32_t> released_at_;
};

}  // namespace shell::gtk
