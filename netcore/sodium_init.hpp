// libsodium made ready before the first call that needs it (random bytes,
// the cipher).
#pragma once

#include <sodium.h>

#include <stdexcept>

namespace netcore {

// Safe to call from several threads and more than once, as sodium_init is.
// A libsodium that cannot start is a fault that must never happen: it throws.
inline void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace netcore
