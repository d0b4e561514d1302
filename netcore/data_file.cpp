#include "netcore/data_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// A data file that does not exist reads as none. A link whose target does
// not exist is the user's file all the same (kept elsewhere, say, on a disk
// not mounted yet): it stays an error, so no save takes it for a missing file
// and replaces it.
Result<std::optional<std::string>> missing_as_none(Result<std::string> read, int dir_fd,
                                                   const char* name) {
  if (read) return std::optional<std::string>(std::move(*read));
  if (!is_missing(read.error())) return std::unexpected(std::move(read.error()));
  // Only a link: a regular file found now was made by a save since the open.
  struct stat entry {};
  if (::fstatat(dir_fd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
    return std::unexpected(std::move(read.error()));
  }
  return std::optional<std::string>();
}

// One mutex per data file (folder identity and name), kept for the life of
// the process: there are only a few data files. Never destroyed, so that a
// job still saving while the process ends finds its lock.
std::mutex& process_lock_for(dev_t device, ino_t inode, const std::string& name) {
  using Locks = std::map<std::tuple<dev_t, ino_t, std::string>, std::unique_ptr<std::mutex>>;
  static auto* registry_lock = new std::mutex;
  static auto* locks = new Locks;
  std::lock_guard guard(*registry_lock);
  auto& slot = (*locks)[{device, inode, name}];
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

// The letters of a temporary file's own part: "NAME.tmp." and six of them.
constexpr std::string_view kSuffixLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

std::string random_suffix() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kSuffixLetters.size() - 1);
  std::string suffix(kSuffixLength, ' ');
  for (char& c : suffix) c = kSuffixLetters[pick(engine)];
  return suffix;
}

// Whether what follows "NAME.tmp" in a name is what a save of ours puts
// there: nothing (the one shared temporary name the file format gives, which
// older versions wrote) or a dot and a suffix of random_suffix's form. Any
// other name that only begins alike (a user's "NAME.tmp.mybackup") is not ours.
bool is_temporary_rest(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest.size() != 1 + kSuffixLength || rest.front() != '.') return false;
  return rest.substr(1).find_first_not_of(kSuffixLetters) == std::string_view::npos;
}

// Removes what saves of this file left behind when they were killed. Only
// ever called under the file's lock, so no living save owns any of them.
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
    if (!is_temporary_rest(entry_name.substr(prefix.size()))) continue;
    (void)::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// A temporary file that no one else has: O_EXCL never opens an existing file
// and, with O_NOFOLLOW, never follows a link planted under the name. `mode`
// is given before the file-creation mask takes its part.
Result<std::pair<Fd, std::string>> create_temporary(int dir_fd, std::string_view name,
                                                    mode_t mode) {
  const std::string prefix = temporary_prefix(name) + ".";
  for (int attempt = 0;; ++attempt) {
    std::string temporary = prefix + random_suffix();
    int fd = ::openat(dir_fd, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
  const std::filesystem::path path = dir / name;
  return missing_as_none(read_regular_file(path), AT_FDCWD, path.c_str());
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
  if (fd.get() < 0) return missing_as_none(io_errno(errno), dir_fd_.get(), name_.c_str());
  return missing_as_none(read_open_file(fd.get(), kMaxFileSize), dir_fd_.get(), name_.c_str());
}

namespace {

// What a write does with a link whose target does not exist.
enum class DanglingLink {
  // An error: a data file's link is the user's, and a target that is missing
  // for now (on a disk not mounted yet, say) must not be created elsewhere.
  refuse,
  // The target is created, as opening the chosen path for writing would.
  create_target,
};

// The system's own bound on the links met along one path.
constexpr int kMaxLinks = 40;

// Where a write of a name in a folder lands: the name itself or, for a link,
// the last target of its chain, so that the link stays a link and the file
// it points to gets the text.
struct Destination {
  Fd folder;
  std::string name;
};

Result<Destination> follow_links(int dir_fd, std::string name, DanglingLink dangling) {
  Fd folder(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (folder.get() < 0) return io_errno(errno);
  for (int links = 0;; ++links) {
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(folder.get(), name.c_str(), target, sizeof target);
    if (length < 0) {
      if (errno == EINVAL) break;  // not a link
      if (errno == ENOENT && (links == 0 || dangling == DanglingLink::create_target)) break;
      return io_errno(errno);
    }
    if (links == kMaxLinks) return io_errno(ELOOP);
    if (static_cast<std::size_t>(length) == sizeof target) return io_errno(ENAMETOOLONG);
    const std::filesystem::path path(std::string(target, static_cast<std::size_t>(length)));
    name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return io_errno(EISDIR);
    if (!path.has_parent_path()) continue;
    // An absolute target ignores the folder; a relative one starts from the
    // folder of the link.
    Fd next(::openat(folder.get(), path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (next.get() < 0) return io_errno(errno);
    folder = std::move(next);
  }
  return Destination{std::move(folder), std::move(name)};
}

// A replacement keeps the owner and the mode of the file it replaces; where
// the process may not give the file away, the group alone may still be kept.
// Done before the text is written, so it is never readable more widely than
// the old file was.
void keep_owner_and_mode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  (void)::fchmod(fd, old.st_mode & 07777);
}

// Writes `name` in the folder anew through a temporary file of its own; `old`
// is the file it replaces, null for a new file, which gets the default
// permissions.
Status replace_through_temporary(int dir_fd, const std::string& name, std::string_view text,
                                 const struct stat* old) {
  auto temporary = create_temporary(dir_fd, name, old != nullptr ? old->st_mode & 0777 : 0666);
  if (!temporary) return std::unexpected(temporary.error());
  auto& [fd, temporary_name] = *temporary;
  if (old != nullptr) keep_owner_and_mode(fd.get(), *old);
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

// A device or a pipe is itself what the user chose to write to: it is written,
// never replaced (a rename would put a regular file in the place of
// /dev/full). The open does not wait for a pipe's reader.
Status write_in_place(int dir_fd, const std::string& name, std::string_view text) {
  Fd fd(::openat(dir_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return io_errno(errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return io_errno(errno);
  // Replaced by a regular file since it was looked at: that one is replaced
  // whole, as any regular file.
  if (S_ISREG(opened.st_mode)) {
    fd.reset();
    return replace_through_temporary(dir_fd, name, text, &opened);
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return io_errno(errno);
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (fd.close() != 0) return io_errno(errno);
  return {};
}

// The one way text reaches a file: `name` in the folder, links followed.
Status write_to(int dir_fd, const std::string& name, std::string_view text, DanglingLink dangling) {
  auto destination = follow_links(dir_fd, name, dangling);
  if (!destination) return std::unexpected(std::move(destination.error()));
  const int folder = destination->folder.get();
  const std::string& target = destination->name;
  struct stat old {};
  if (::fstatat(folder, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return io_errno(errno);
    return replace_through_temporary(folder, target, text, nullptr);
  }
  if (S_ISDIR(old.st_mode)) return io_errno(EISDIR);
  if (!S_ISREG(old.st_mode)) return write_in_place(folder, target, text);
  return replace_through_temporary(folder, target, text, &old);
}

}  // namespace

Status DataFileLock::replace(std::string_view text) const {
  clear_leftovers(dir_fd_.get(), name_);
  return write_to(dir_fd_.get(), name_, text, DanglingLink::refuse);
}

Status replace_file(const std::filesystem::path& path, std::string_view text) {
  // As for open(2), an empty path names no file (and not the working folder).
  if (path.empty()) return io_errno(ENOENT);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return io_errno(EISDIR);
  auto dir_fd = open_folder(path.parent_path());
  if (!dir_fd) return std::unexpected(std::move(dir_fd.error()));
  return write_to(dir_fd->get(), name, text, DanglingLink::create_target);
}

Status write_data_file(const std::filesystem::path& dir, std::string_view name,
                       std::string_view text) {
  auto lock = DataFileLock::acquire(dir, name);
  if (!lock) return std::unexpected(lock.error());
  return lock->replace(text);
}

}  // namespace netcore
