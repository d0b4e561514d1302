#include "netcore/data_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <utility>

namespace netcore {

namespace {

// Opening with O_NONBLOCK keeps a pipe without a writer from blocking the
// open; the file's type is then checked before the first read.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The folder of a data file or an export; an empty path is the working folder.
Result<Fd> open_folder(const std::filesystem::path& dir) {
  const std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : dir;
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return io_errno(errno);
  return fd;
}

std::unexpected<CoreError> io_other(std::string text) {
  return std::unexpected(CoreError{Io{IoError::other(std::move(text))}});
}

bool is_missing(const CoreError& error) {
  const auto* io = std::get_if<Io>(&error);
  return io != nullptr && io->error.os_code == ENOENT;
}

Status check_regular(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return io_errno(EISDIR);
  if (!S_ISREG(info.st_mode)) return io_other("not a regular file");
  return {};
}

std::unexpected<CoreError> too_large() {
  return io_other("file too large");
}

// The size found by fstat only sizes the buffer and refuses a file that is
// already too long; the read itself stops at the bound, since a file may grow
// while it is read.
Result<std::string> read_open_file(int fd, std::size_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return io_errno(errno);
  if (auto regular = check_regular(info); !regular) return std::unexpected(regular.error());
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return too_large();
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_errno(errno);
    }
    if (got == 0) return content;
    if (static_cast<std::size_t>(got) > limit - content.size()) return too_large();
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

Result<std::optional<std::string>> missing_as_none(Result<std::string> read) {
  if (read) return std::optional<std::string>(std::move(*read));
  if (is_missing(read.error())) return std::optional<std::string>();
  return std::unexpected(std::move(read.error()));
}

// One mutex per data file (folder identity and name), kept for the life of
// the process: there are only a few data files.
std::mutex& process_lock_for(dev_t device, ino_t inode, const std::string& name) {
  static std::mutex registry_lock;
  static std::map<std::tuple<dev_t, ino_t, std::string>, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(registry_lock);
  auto& slot = locks[{device, inode, name}];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// flock is per open file, so it also keeps apart threads that opened the lock
// file separately; the process mutex covers file systems where it does not.
// Where the file system has no locks at all, only the process mutex remains.
Status lock_exclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return {};
    return io_errno(errno);
  }
  return {};
}

std::string temporary_prefix(std::string_view name) {
  std::string prefix(name);
  prefix += ".tmp";
  return prefix;
}

// Removes what saves of this file left behind when they were killed; also the
// one shared temporary name of older versions. Only ever called under the
// file's lock, so no living save owns any of them.
void clear_leftovers(int dir_fd, std::string_view name) {
  int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  const std::string prefix = temporary_prefix(name);
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view entry_name(entry->d_name);
    if (!entry_name.starts_with(prefix)) continue;
    std::string_view rest = entry_name.substr(prefix.size());
    if (!rest.empty() && rest.front() != '.') continue;
    (void)::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(listing);
}

std::string random_suffix() {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kLetters[pick(engine)];
  return suffix;
}

// A temporary file that no one else has: O_EXCL never opens an existing file
// and, with O_NOFOLLOW, never follows a link planted under the name.
Result<std::pair<Fd, std::string>> create_temporary(int dir_fd, std::string_view name) {
  const std::string prefix = temporary_prefix(name) + ".";
  for (int attempt = 0;; ++attempt) {
    std::string temporary = prefix + random_suffix();
    int fd = ::openat(dir_fd, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair<Fd, std::string>(fd, std::move(temporary));
    if (errno != EEXIST || attempt == 100) return io_errno(errno);
  }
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

Status fill_temporary(Fd& fd, std::string_view text) {
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (::fsync(fd.get()) != 0) return io_errno(errno);
  if (fd.close() != 0) return io_errno(errno);
  return {};
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  Fd fd(::open(path.c_str(), kReadFlags));
  if (fd.get() < 0) return io_errno(errno);
  return read_open_file(fd.get(), limit);
}

Result<std::optional<std::string>> read_data_file(const std::filesystem::path& dir,
                                                  std::string_view name) {
  return missing_as_none(read_regular_file(dir / name));
}

Result<DataFileLock> DataFileLock::acquire(const std::filesystem::path& dir,
                                           std::string_view name) {
  auto dir_fd = open_folder(dir);
  if (!dir_fd) return std::unexpected(std::move(dir_fd.error()));
  struct stat info {};
  if (::fstat(dir_fd->get(), &info) != 0) return io_errno(errno);

  std::string file_name(name);
  std::unique_lock held(process_lock_for(info.st_dev, info.st_ino, file_name));
  const std::string lock_name = "." + file_name + ".lock";
  Fd lock_fd(::openat(dir_fd->get(), lock_name.c_str(),
                      O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (lock_fd.get() < 0) return io_errno(errno);
  struct stat lock_info {};
  if (::fstat(lock_fd.get(), &lock_info) != 0) return io_errno(errno);
  if (auto regular = check_regular(lock_info); !regular) return std::unexpected(regular.error());
  if (auto locked = lock_exclusive(lock_fd.get()); !locked) return std::unexpected(locked.error());
  return DataFileLock(std::move(held), std::move(*dir_fd), std::move(lock_fd),
                      std::move(file_name));
}

DataFileLock::DataFileLock(std::unique_lock<std::mutex> held, Fd dir_fd, Fd lock_fd,
                           std::string name)
    : held_(std::move(held)),
      dir_fd_(std::move(dir_fd)),
      lock_fd_(std::move(lock_fd)),
      name_(std::move(name)) {}

Result<std::optional<std::string>> DataFileLock::read() const {
  Fd fd(::openat(dir_fd_.get(), name_.c_str(), kReadFlags));
  if (fd.get() < 0) return missing_as_none(io_errno(errno));
  return missing_as_none(read_open_file(fd.get(), kMaxFileSize));
}

namespace {

// Writes `name` in the folder anew through a temporary file of its own.
Status replace_in(int dir_fd, const std::string& name, std::string_view text) {
  auto temporary = create_temporary(dir_fd, name);
  if (!temporary) return std::unexpected(temporary.error());
  auto& [fd, temporary_name] = *temporary;
  Status done = fill_temporary(fd, text);
  if (done && ::renameat(dir_fd, temporary_name.c_str(), dir_fd, name.c_str()) != 0) {
    done = io_errno(errno);
  }
  if (!done) {
    (void)::unlinkat(dir_fd, temporary_name.c_str(), 0);
    return done;
  }
  // Makes the rename itself durable. Its failure is not reported: the file has
  // already been replaced, so a failed save would misstate that the old file
  // is intact, and some file systems refuse to sync a folder at all.
  (void)::fsync(dir_fd);
  return {};
}

}  // namespace

Status DataFileLock::replace(std::string_view text) const {
  clear_leftovers(dir_fd_.get(), name_);
  return replace_in(dir_fd_.get(), name_, text);
}

Status replace_file(const std::filesystem::path& path, std::string_view text) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return io_errno(EISDIR);
  auto dir_fd = open_folder(path.parent_path());
  if (!dir_fd) return std::unexpected(std::move(dir_fd.error()));
  return replace_in(dir_fd->get(), name, text);
}

Status write_data_file(const std::filesystem::path& dir, std::string_view name,
                       std::string_view text) {
  auto lock = DataFileLock::acquire(dir, name);
  if (!lock) return std::unexpected(lock.error());
  return lock->replace(text);
}

}  // namespace netcore
