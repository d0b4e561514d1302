// The privileged mode's result file. The path comes from whoever started the
// mode, so root writes there only what that user could write themselves, and
// only into a plain file: never through a link, never into a pipe or device.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace netcore {

// Writes `message` as the whole content of the file at `path`, created when
// missing (read and write for all less the file-creation mask). When the
// process runs through pkexec (PKEXEC_UID in the environment) as root, the
// file is opened, truncated, written and closed with the calling user's
// identity, so it ends as that user writing it would leave it. Nothing is written to a
// symbolic link, to anything but a regular file, or to a file with other
// links; then the reason comes back. A plain failure to open or write
// (no such folder, no permission, disk full) is not reported. A file made new
// gets `creation_mask` as its umask, when given: it is the invoker's file.
std::optional<std::string> write_result_file(const std::string& path, const std::string& message,
                                             std::optional<mode_t> creation_mask = std::nullopt);

}  // namespace netcore
