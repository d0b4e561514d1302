// External commands: the one way the system starts a program, and its
// one-line display text.
#pragma once

#include <string>
#include <vector>

#include "netcore/error.hpp"

namespace netcore {

struct CommandSpec {
  std::string program;  // absolute path; never looked up in a search path
  std::vector<std::string> args;

  bool operator==(const CommandSpec&) const = default;
};

CommandSpec new_command(std::string program, std::vector<std::string> args);

// The program path and the arguments joined by blanks; an argument holding a
// blank is put in double quotes, with nothing inside escaped.
std::string command_display(const CommandSpec& command);

// Runs the program directly (no shell), with empty standard input, and waits
// for it. Exit status 0: its standard output (lossy UTF-8, untrimmed).
// Otherwise CommandFailed; a program that cannot be started is Io.
Result<std::string> run_command(const CommandSpec& command);

}  // namespace netcore
