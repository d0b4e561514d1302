// What a change of one interface's IPv4 configuration may undo: its addresses
// and the routes that go with them, read from iproute2's JSON output before
// the change, and the `ip` steps that put them back after a failed one.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/steps.hpp"

namespace standins {

struct SavedAddress {
  std::string local;  // address text
  std::uint8_t prefix = 0;
  std::optional<std::string> broadcast;
  std::optional<std::string> scope;
  std::optional<std::string> label;
  bool noprefixroute = false;
  // Lifetimes in seconds; none for an address that lives for ever.
  std::optional<std::uint32_t> valid_lifetime;
  std::optional<std::uint32_t> preferred_lifetime;

  bool operator==(const SavedAddress&) const = default;
};

struct SavedRoute {
  std::string dst;  // "default" or a prefix
  std::optional<std::string> gateway;
  std::string dev;
  std::optional<std::string> protocol;
  std::optional<std::string> scope;
  std::optional<std::string> prefsrc;
  std::optional<std::uint32_t> metric;
  bool onlink = false;

  bool operator==(const SavedRoute&) const = default;
};

struct Snapshot {
  std::optional<bool> link_up;  // none when it could not be told
  std::vector<SavedAddress> addresses;
  // Every default route (a new one replaces whichever had its metric) and the
  // routes through the interface that the kernel did not make itself.
  std::vector<SavedRoute> routes;

  bool operator==(const Snapshot&) const = default;
};

// `ip` arguments for the three readings.
Args link_query(const std::string& service);
Args address_query(const std::string& service);
Args route_query();

// Whether `ip -j link show dev SERVICE` shows the link up.
std::optional<bool> parse_link_up(std::string_view json);

// The addresses of `ip -j -4 address show dev SERVICE`, and the routes of
// `ip -j -4 route show table main` worth keeping for that service; a line that
// says what is wrong with an output that is not what iproute2 prints.
std::expected<std::vector<SavedAddress>, std::string> parse_saved_addresses(std::string_view json);
std::expected<std::vector<SavedRoute>, std::string> parse_saved_routes(std::string_view json,
                                                                       const std::string& service);

// The steps that give the interface back its link state and saved addresses,
// then the saved routes: those to the link before those through a gateway.
std::vector<Args> restore_steps(const std::string& service, const Snapshot& snapshot);

}  // namespace standins
