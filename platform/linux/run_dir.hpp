// The stand-ins' own folders: under /run (netcore's) the locks that keep
// their changes apart and the record of the interfaces they started a DHCP
// client for, under /var/lib the record of the NetworkManager profile made for
// each interface, which must outlive a restart. Only root may create files
// there, so no other user can hold a lock of ours or plant a record; every
// name in them is opened without following links.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "netcore/fd.hpp"
#include "netcore/run_dir.hpp"

namespace standins {

using netcore::kRunDir;
using netcore::open_run_dir;
using netcore::RunDir;
using netcore::take_lock;

inline constexpr const char* kStateDir = "/var/lib/brivola";

struct StateDir {
  netcore::Fd fd;
  std::string path;
};

// The folder that outlives a restart, which is made only in a
// folder that exists, is this process's user's own and that nobody else may
// write (/var/lib): it is never made where another user could have put it.
std::expected<StateDir, std::string> open_state_dir(const std::string& path = kStateDir);

// The lock of a whole change of an interface, and of one change of the
// resolver file (the DHCP hook takes only this one).
inline constexpr const char* kNetworkLock = "network.lock";
inline constexpr const char* kResolvConfLock = "resolv.conf.lock";
// A change waits this long for another one (a DHCP change may wait up to 20 s
// for its lease), a resolver-file edit this long for another edit.
inline constexpr std::chrono::seconds kNetworkLockWait{45};
inline constexpr std::chrono::seconds kResolvConfLockWait{10};

// Whether a DHCP client that we started runs on the interface, as recorded.
bool dhcp_client_recorded(const RunDir& dir, const std::string& interface);
// Records or forgets one; false when the record could not be changed.
bool record_dhcp_client(const RunDir& dir, const std::string& interface, bool running);

// The UUID of the NetworkManager profile root made for the interface, as
// recorded; none when there is no record.
std::optional<std::string> recorded_profile(const StateDir& dir, const std::string& interface);
// Records the UUID, or forgets the record when it is empty; false when the
// record could not be changed. Once it returns true, the record holds through
// a crash or a power cut: it is replaced whole and flushed to disk.
bool record_profile(const StateDir& dir, const std::string& interface, const std::string& uuid);

}  // namespace standins
