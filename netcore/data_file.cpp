#include "netcore/data_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace netcore {

namespace {

// Closes the descriptor when it goes out of scope, unless closed already.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the error of close, which may be the first sign
  // that written data did not reach the disk.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// One mutex per file path, kept for the life of the process: there are only a
// few data files.
std::mutex& save_lock_for(const std::filesystem::path& path) {
  static std::mutex registry_lock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(registry_lock);
  auto& slot = locks[path.lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return io_errno(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status write_temporary(const std::filesystem::path& path, std::string_view text) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return io_errno(errno);
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (::fsync(fd.get()) != 0) return io_errno(errno);
  if (fd.close() != 0) return io_errno(errno);
  return {};
}

// Makes the rename itself durable. Its failure is not reported: the file has
// already been replaced, so a failed save would misstate that the old file is
// intact, and some file systems refuse to sync a folder at all.
void sync_folder(const std::filesystem::path& dir) {
  const std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : dir;
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

}  // namespace

Result<std::optional<std::string>> read_data_file(const std::filesystem::path& dir,
                                                  std::string_view name) {
  const std::filesystem::path path = dir / name;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return io_errno(errno);
  }
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_errno(errno);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return std::optional<std::string>(std::move(content));
}

Status write_data_file(const std::filesystem::path& dir, std::string_view name,
                       std::string_view text) {
  const std::filesystem::path path = dir / name;
  std::filesystem::path temporary = path;
  temporary += ".tmp";

  std::lock_guard guard(save_lock_for(path));
  if (auto written = write_temporary(temporary, text); !written) return written;
  if (::rename(temporary.c_str(), path.c_str()) != 0) return io_errno(errno);
  sync_folder(dir);
  return {};
}

}  // namespace netcore
