// The data files' one way to disk: read whole, and replaced whole through a
// temporary file so a reader never sees a half-written file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "netcore/error.hpp"

namespace netcore {

// The whole content of `dir`/`name`; none when the file (or the folder) does
// not exist. Any other failure is Io with the system's error.
Result<std::optional<std::string>> read_data_file(const std::filesystem::path& dir,
                                                  std::string_view name);

// Replaces `dir`/`name` with `text`: writes "NAME.tmp" (created or truncated,
// default permissions), flushes it to stable storage, renames it over the
// file and flushes the folder. On failure (Io) the old file is left as it was.
// Saves of one file within this process run one at a time, since they share
// the temporary file.
Status write_data_file(const std::filesystem::path& dir, std::string_view name,
                       std::string_view text);

}  // namespace netcore
