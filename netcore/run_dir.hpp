// The folder under /run where the programs that change the network as root
// keep their locks: only root may create files there, so no other user can
// hold a lock of ours or plant a file; every name in it is opened without
// following links.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "netcore/fd.hpp"

namespace netcore {

inline constexpr const char* kRunDir = "/run/brivola";

struct RunDir {
  Fd fd;
  std::string path;
};

// The folder `name` in the folder `parent` (AT_FDCWD when `name` is a whole
// path), made 0700 when missing. Refused with one line, naming it by `path`,
// when it is a link, a non-folder, not this process's user's own or open to
// others.
std::expected<Fd, std::string> open_own_dir(int parent, const std::string& name,
                                            const std::string& path);

// The folder at `path`, as open_own_dir takes it.
std::expected<RunDir, std::string> open_run_dir(const std::string& path = kRunDir);

// Takes the lock `name` in the folder, waiting up to `limit` for whoever holds
// it. Held while the returned descriptor lives. A time-out is one line that
// says so and that nothing was changed.
std::expected<Fd, std::string> take_lock(const RunDir& dir, const std::string& name,
                                         std::chrono::milliseconds limit);

// The lock of a whole apply, both of its commands: two applies at once (two
// users, the application and a script) would each leave half of theirs. The
// commands take a lock of their own inside it (the network-setup tool's).
inline constexpr const char* kApplyLock = "apply.lock";
// A second apply waits this long for the first, which may wait for a lease
// in each of its two commands.
inline constexpr std::chrono::seconds kApplyLockWait{90};

}  // namespace netcore
