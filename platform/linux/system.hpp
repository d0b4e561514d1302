// What the stand-ins ask of this machine: the programs they run, the
// interfaces, the process's rights and the resolver file.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "netcore/adapters.hpp"
#include "platform/linux/run_dir.hpp"

namespace standins {

inline constexpr const char* kResolvConf = "/etc/resolv.conf";

// The absolute path of a system program, looked for in the system's program
// folders only: these tools run as root and take no search path from anyone.
std::optional<std::string> find_program(const std::string& name);

// The path to run a program by, or the one line that says why it may not run:
// as root only a program that nobody but root can change (netcore's
// root_tool_path) runs, and by its real path.
std::expected<std::string, std::string> trusted_tool(const std::string& path);

// A system program found and trusted, or the line that names what is wrong:
// the Debian package that brings it when it is missing.
std::expected<std::string, std::string> require_program(const std::string& name,
                                                        const std::string& package);

// Runs a trusted program with its arguments, no shell in between. Its standard
// output, or the one line that says why it failed.
std::expected<std::string, std::string> run(const std::string& program,
                                            const std::vector<std::string>& args);

std::vector<netcore::SystemInterface> interfaces();

// True when the process may change addresses and routes.
bool may_administer_network();

// Waits up to the limit for the interface to hold an IPv4 address.
bool wait_for_ipv4(const std::string& name, std::chrono::milliseconds limit);

// systemd-resolved is the system's resolver: it runs and the resolver file is
// one of its own.
bool resolved_runs(const std::string& resolv_conf);

// The resolver file whole; a missing one reads as empty.
std::expected<std::string, std::string> read_resolv_conf(const std::string& path);

// Replaces the resolver file whole: a temporary file beside it (beside the
// file a symbolic link points to), with the old file's owner and mode (root's
// and 0644 for a new one), flushed and renamed over it. A file that is a
// mount point cannot be renamed over and is rewritten in place instead, and
// put back as it was when that fails. A link to nothing is refused: it
// belongs to a resolver service that is not running, and stays as it is.
std::expected<void, std::string> write_resolv_conf(const std::string& path,
                                                   const std::string& text);

// Reads the resolver file, changes it and writes it back when the change
// changed anything, holding the resolver-file lock of our folder under /run
// (waiting a bounded time for it), so the DHCP client's hook and a setting by
// hand never lose each other's change. A link to nothing is refused before
// anything is read.
std::expected<void, std::string> update_resolv_conf(
    const std::string& path, const std::function<std::string(const std::string&)>& change,
    const std::string& run_dir = kRunDir);

}  // namespace standins
