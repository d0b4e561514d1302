// The one way files from outside reach memory, and the one way text reaches a
// file: read whole within a bound, and replaced whole through a temporary file
// of each save's own, so a reader never sees a half-written file.
//
// Every write lands where the user's file is: through a symbolic link (also a
// chain of them) in the folder of its last target, which gets the text while
// the link stays; a replacement keeps the old file's mode and, where the
// process may, its owner; a device or a pipe at the path is written in place,
// never replaced; a folder there is Io "Is a directory".
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "netcore/error.hpp"
#include "netcore/fd.hpp"

namespace netcore {

// Larger than any real data or export file; a bigger one is refused rather
// than read into memory.
inline constexpr std::size_t kMaxFileSize = std::size_t{256} << 20;

// The whole content of the regular file at `path` (symbolic links followed).
// Never blocks on a pipe or device: anything but a regular file is Io "not a
// regular file" (a folder is Io with the system's EISDIR text), found before
// anything is read, and a file longer than `limit` is Io "file too large".
// A missing file is Io with the system's ENOENT text.
Result<std::string> read_regular_file(const std::filesystem::path& path,
                                      std::size_t limit = kMaxFileSize);

// The whole content of `dir`/`name` as read_regular_file reads it; none when
// the file (or the folder) does not exist. A link whose target does not exist
// is not a missing file but an error (Io with the system's ENOENT text).
Result<std::optional<std::string>> read_data_file(const std::filesystem::path& dir,
                                                  std::string_view name);

// Holds the lock of one data file: within this process a mutex keyed by the
// folder's device and inode and the file's name (not by how the path is
// spelled), across processes flock on ".NAME.lock" in the folder. Every save
// and every load-change-save of the file runs under it. Not reentrant.
class DataFileLock {
 public:
  // Waits for the lock. Io when the folder or its lock file cannot be opened.
  static Result<DataFileLock> acquire(const std::filesystem::path& dir, std::string_view name);

  DataFileLock(DataFileLock&&) noexcept = default;
  DataFileLock& operator=(DataFileLock&&) = delete;
  DataFileLock(const DataFileLock&) = delete;

  // The file's content as read_data_file gives it.
  Result<std::optional<std::string>> read() const;
  // Replaces the file with `text`: a new temporary file "NAME.tmp.XXXXXX"
  // (never an existing one, never through a planted link; the old file's mode,
  // or the default permissions for a new file) is written, flushed to stable
  // storage and renamed over the file, and the folder is flushed. A link whose
  // target does not exist is refused (Io, ENOENT). Temporary files that an
  // earlier, killed save left in the data folder are removed first: exactly
  // "NAME.tmp" and "NAME.tmp." with six letters or digits, nothing else. On
  // failure (Io) the file is as it was and the temporary file is gone.
  Status replace(std::string_view text) const;

 private:
  DataFileLock(std::unique_lock<std::mutex> held, Fd dir_fd, Fd lock_fd, std::string name);

  // Declared first, so the lock file is closed (releasing flock) before the
  // process mutex is unlocked.
  std::unique_lock<std::mutex> held_;
  Fd dir_fd_;
  Fd lock_fd_;
  std::string name_;
};

// Writes `text` to the file at `path` as DataFileLock::replace does, for a
// file outside the data folder (an export chosen by the user): no lock file,
// and nothing else in its folder is touched. The old file stays whole until
// the new one is complete. A link whose target does not exist gets that
// target created, as opening the path would; an empty path is Io with the
// system's ENOENT text.
Status replace_file(const std::filesystem::path& path, std::string_view text);

// Replaces `dir`/`name` with `text` under the file's lock (see
// DataFileLock::replace).
Status write_data_file(const std::filesystem::path& dir, std::string_view name,
                       std::string_view text);

}  // namespace netcore
