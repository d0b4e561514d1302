// Secret bytes (a derived key, a copy of a password) that are overwritten with
// zeros when they are dropped, so no path out of the code that holds them
// leaves them in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace netcore {

class Secret {
 public:
  Secret() = default;
  // `size` zero bytes, to be filled in place.
  explicit Secret(std::size_t size);
  // A copy of the bytes.
  explicit Secret(std::string_view bytes);
  // Moves the text's bytes into a secret and overwrites the text with zeros,
  // so the caller's copy (a password from the page) does not outlive its use.
  static Secret take(std::string& text);

  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { wipe(); }

  unsigned char* data() { return bytes_.get(); }
  const unsigned char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // The bytes as text, for the functions that take a password as text.
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.get()), size_}; }

  // Overwrites the bytes with zeros and lets them go before the holder ends.
  void wipe() noexcept;

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace netcore
