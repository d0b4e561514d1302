/*
 * Holds secret bytes in a heap buffer that starts zeroed. A move hands the buffer over and leaves
 * the source with size zero, and every release goes through wipe, which zeroes the bytes before
 * freeing them.
 */
#include "netcore/secret.hpp"

#include <sodium.h>

#include <cstring>
#include <utility>

namespace netcore {

Secret::Secret(std::size_t size) : bytes_(new unsigned char[size]()), size_(size) {}

Secret::Secret(std::string_view bytes) : Secret(bytes.size()) {
  // Skipped when the view is empty, since an empty view's data pointer may be null.
  if (!bytes.empty()) std::memcpy(bytes_.get(), bytes.data(), bytes.size());
}

Secret Secret::take(std::string& text) {
  Secret secret(std::string_view{text});
  sodium_memzero(text.data(), text.size());
  text.clear();
  // Gives back the buffer, already zeroed, rather than keep it for reuse.
  text.shrink_to_fit();
  return secret;
}

Secret::Secret(Secret&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    // The bytes this secret held are zeroed before it takes over the other's buffer.
    wipe();
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void Secret::wipe() noexcept {
  if (bytes_) sodium_memzero(bytes_.get(), size_);
  bytes_.reset();
  size_ = 0;
}

}  // namespace netcore
