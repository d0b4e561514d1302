// The privileged mode's result file. The path comes from whoever started the
// mode, so root writes there only what that user could write themselves, and
// only into a plain file: never through a link, never into a pipe or device.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace netcore {

// The user who started the process through pkexec or sudo, by the variable
// that names them and its text.
struct CallingUser {
  std::string variable;  // PKEXEC_UID or SUDO_UID
  std::string uid;
};

// The calling user as the environment names them; read before the privileged
// mode clears it. sudo sets SUDO_UID itself, while a PKEXEC_UID beside it can
// only be one the caller kept through sudo (pkexec passes no SUDO_UID on), so
// SUDO_UID comes first. None when neither is set.
std::optional<CallingUser> calling_user();

// Writes `message` as the whole content of the file at `path`, created when
// missing (read and write for all less the file-creation mask). When the
// process runs as root for a calling user, the file is opened, truncated,
// written and closed with that user's identity, so it ends as that user
// writing it would leave it: root writes no file the user could not. Nothing is written to a
// symbolic link, to anything but a regular file, or to a file with other
// links; then the reason comes back. A plain failure to open or write
// (no such folder, no permission, disk full) is not reported. A file made new
// gets `creation_mask` as its umask, when given: it is the invoker's file.
std::optional<std::string> write_result_file(
    const std::string& path, const std::string& message,
    std::optional<mode_t> creation_mask = std::nullopt,
    const std::optional<CallingUser>& caller = std::nullopt);

}  // namespace netcore
