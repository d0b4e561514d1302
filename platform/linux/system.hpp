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

namespace standins {

inline constexpr const char* kResolvConf = "/etc/resolv.conf";

// The absolute path of a system program, looked for in the system's program
// folders only: these tools run as root and take no search path from anyone.
std::optional<std::string> find_program(const std::string& name);

// Runs a program with its arguments, no shell in between. Its standard output,
// or the one line that says why it failed.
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

// The first interface, by index, that sysfs marks as wireless.
std::optional<std::string> first_wireless_interface();

// The resolver file whole; a missing one reads as empty.
std::expected<std::string, std::string> read_resolv_conf(const std::string& path);

// Replaces the resolver file whole: a temporary file beside it (beside the
// file a symbolic link points to), flushed and renamed over it, readable by
// all. A file that is a mount point cannot be renamed over and is rewritten
// in place instead.
std::expected<void, std::string> write_resolv_conf(const std::string& path,
                                                   const std::string& text);

// Reads the resolver file, changes it and writes it back when the change
// changed anything, holding a lock that every such change of ours holds, so
// the DHCP client's hook and a setting by hand never lose each other's change.
std::expected<void, std::string> update_resolv_conf(
    const std::string& path, const std::function<std::string(const std::string&)>& change);

}  // namespace standins
