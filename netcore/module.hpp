// Parts of the program built as shared objects of their own (the window
// application, the web view) and opened when first needed, so that a run that
// never needs one never loads its libraries. A module is only ever looked for
// beside the running executable — never through the environment or the
// library search path, since the same executable runs with administrator
// rights.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace netcore {

// Opens the module `file` in the executable's folder (once; later calls find
// it open) and returns the address of its symbol `entry`. The error says which
// file failed and why, for the user to read.
std::expected<void*, std::string> open_module_entry(std::string_view file, const char* entry);

}  // namespace netcore
