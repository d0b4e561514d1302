// An owned file descriptor, closed when its owner lets it go.
#pragma once

#include <unistd.h>

#include <utility>

namespace netcore {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports the error of close, which may be the first sign
  // that written data did not reach the disk.
  int close() { return ::close(release()); }

 private:
  int fd_ = -1;
};

}  // namespace netcore
