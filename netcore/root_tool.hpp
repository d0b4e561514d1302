// Programs that a process with administrator rights starts. A program that
// another user could replace, or that sits in a folder another user could
// change, would run that user's code as root: such a program is refused.
#pragma once

#include <string>

#include "netcore/error.hpp"

namespace netcore {

// The path to start the program by. As root (effective user 0): its real
// path, once that file is a regular file owned by root that neither group nor
// others may write, in a folder likewise, with every folder above owned by
// root and closed to writes by others or sticky (others may add entries there
// but not move or replace root's). Otherwise the path unchanged.
// A refusal is Io with one line naming the program; a program that cannot be
// looked at is Io with the system's error, as starting it would give.
Result<std::string> root_tool_path(const std::string& program);

// The same check whoever runs it: the real path, or the refusal.
Result<std::string> checked_root_tool(const std::string& program);

}  // namespace netcore
