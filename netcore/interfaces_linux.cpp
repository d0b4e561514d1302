/*
 * Builds the Linux interface list. gather_addresses groups the getifaddrs entries by interface
 * name, in first-seen order, collecting flags, the link address, IPv4 prefixes, IPv6 addresses and
 * the hardware type. query_interfaces then adds the index, the link type and the configured type
 * from sysfs, and the default gateways from the IPv4 routing table. Last, it adds the resolv.conf
 * name servers, but only to the interface that holds the source address the system picks for the
 * default route. A source that cannot be read just leaves its fields empty.
 */
#include "netcore/interfaces_linux.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "netcore/data_file.hpp"
#include "netcore/text.hpp"

namespace netcore {
namespace {

// Any error from read_regular_file is turned into none, so callers only learn whether the text
// could be had.
std::optional<std::string> read_file(const std::string& path) {
  auto text = read_regular_file(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// lstat does not follow a symlink, so a sysfs link counts as present even when its target is gone.
// The tests rely on this by linking entries to a path that does not exist.
bool path_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Kernel interface names never hold "/" and are never "." or "..", but the
// name goes into a path, so make sure.
bool safe_path_name(const std::string& name) {
  // An empty name would make the path the sysfs folder itself, so it is rejected along with "."
  // and "..".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Splits at Unicode white space.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  // npos means the scan is between words. This is why leading, trailing and repeated white space
  // give no empty words.
  std::size_t word_start = std::string_view::npos;
  while (pos < line.size()) {
    // at keeps the start of the code point, so each word boundary falls on a code point boundary
    // even for multibyte white space such as U+00A0.
    const std::size_t at = pos;
    const auto c = next_code_point(line, pos);
    // Bytes that do not decode count as part of a word, not as a break.
    const bool blank = c && u_isUWhiteSpace(static_cast<UChar32>(*c));
    if (blank && word_start != std::string_view::npos) {
      words.push_back(line.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (!blank && word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  // Closes a word that runs to the end of the line, since no white space follows it to end it
  // there.
  if (word_start != std::string_view::npos) words.push_back(line.substr(word_start));
  return words;
}

// The kernel prints each address as the 32-bit word it holds in memory, so
// reading the word back into memory gives the address bytes on any byte order.
std::optional<Ipv4> route_address(std::string_view hex) {
  std::uint32_t word = 0;
  // All eight hex digits must be used. A ninth digit, as in "000000000", or any character that is
  // not hex makes the route invalid.
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), word, 16);
  if (error != std::errc{} || end != hex.data() + hex.size() || hex.size() != 8) {
    return std::nullopt;
  }
  Ipv4 address;
  // The word is copied into the octets in host byte order. On a little-endian machine, "0101A8C0"
  // parses to 0x0101A8C0, which is stored as C0 A8 01 01 and so reads as 192.168.1.1.
  std::memcpy(address.octets.data(), &word, sizeof word);
  return address;
}

Ipv4 ipv4_of(const in_addr& address) {
  Ipv4 out;
  // in_addr already holds the address in network order, so its bytes are the octets as they stand.
  std::memcpy(out.octets.data(), &address, out.octets.size());
  return out;
}

Ipv6 ipv6_of(const in6_addr& address) {
  Ipv6 out;
  std::memcpy(out.bytes.data(), &address, out.bytes.size());
  return out;
}

// Lets a unique_ptr free the getifaddrs list on every return path from gather_addresses.
struct IfaddrsDeleter {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

// What the getifaddrs entries give for one interface, before sysfs is asked.
struct Gathered {
  SystemInterface interface;
  std::optional<unsigned> hardware_type;
};

std::vector<Gathered> gather_addresses() {
  ifaddrs* raw = nullptr;
  // If getifaddrs fails, there are no interfaces at all; no partial list is returned.
  if (::getifaddrs(&raw) != 0) return {};
  const std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);

  std::vector<Gathered> gathered;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    // An address with a label ("eth0:1") belongs to its interface; kernel
    // interface names never hold a colon.
    std::string name(entry->ifa_name);
    // Cuts "eth0:1" down to "eth0". A name without a colon stays whole, because substr up to npos
    // keeps every character.
    name = name.substr(0, name.find(':'));
    auto it =
        std::ranges::find_if(gathered, [&](const Gathered& g) { return g.interface.name == name; });
    // Only the first entry for a name creates the record and sets its flags; later entries for
    // that name leave the flags as they are.
    if (it == gathered.end()) {
      gathered.emplace_back();
      it = std::prev(gathered.end());
      it->interface.name = name;
      it->interface.flags = entry->ifa_flags;
    }
    SystemInterface& interface = it->interface;
    const sockaddr* address = entry->ifa_addr;
    // Checked after the record exists, so an interface whose entries carry no address is still
    // listed.
    if (address == nullptr) continue;

    if (address->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(address);
      it->hardware_type = link->sll_hatype;
      // Only the first six bytes are kept. A link address shorter than six bytes gives no link
      // address.
      if (link->sll_halen >= 6) {
        std::array<std::uint8_t, 6> bytes{};
        std::memcpy(bytes.data(), link->sll_addr, bytes.size());
        interface.link_address = bytes;
      }
    } else if (address->sa_family == AF_INET) {
      // The prefix stays 0 when there is no IPv4 mask.
      Ipv4Prefix entry_v4{ipv4_of(reinterpret_cast<const sockaddr_in*>(address)->sin_addr), 0};
      const sockaddr* mask = entry->ifa_netmask;
      if (mask != nullptr && mask->sa_family == AF_INET) {
        const auto& bits = reinterpret_cast<const sockaddr_in*>(mask)->sin_addr;
        const auto prefix = prefix_length(reinterpret_cast<const std::uint8_t*>(&bits), 4);
        // A mask that prefix_length cannot turn into a length drops this address entirely.
        if (!prefix) continue;
        entry_v4.prefix = *prefix;
      }
      interface.ipv4.push_back(entry_v4);
    } else if (address->sa_family == AF_INET6) {
      const sockaddr* mask = entry->ifa_netmask;
      if (mask != nullptr && mask->sa_family == AF_INET6) {
        const auto& bits = reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr;
        // The IPv6 prefix is only checked, never kept. As with IPv4, an entry whose mask is
        // rejected is dropped.
        if (!prefix_length(bits.s6_addr, 16)) continue;
      }
      interface.ipv6.push_back(ipv6_of(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr));
    }
  }
  return gathered;
}

// The source address the system picks for a datagram leaving by the default
// route. Connecting a UDP socket picks it and sends nothing; the documentation
// addresses used as destinations are nobody's host and lie outside any local
// network.
std::optional<IpAddr> default_local_address() {
  // Opens and closes its own socket on each call. Any failure of socket, connect or getsockname
  // gives false, and then local is not to be read.
  const auto probe = [](int family, const sockaddr* to, socklen_t to_length,
                        sockaddr_storage& local) {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The length is reset to the full storage size on each probe, because getsockname overwrites
    // it.
    socklen_t length = sizeof local;
    const bool ok = ::connect(fd, to, to_length) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::close(fd);
    return ok;
  };

  sockaddr_storage local{};
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(9);
  ::inet_pton(AF_INET, "192.0.2.1", &v4.sin_addr);
  // IPv4 is tried first; IPv6 is asked only when no IPv4 source address can be had.
  if (probe(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4, local)) {
    return ipv4_of(reinterpret_cast<const sockaddr_in*>(&local)->sin_addr);
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(9);
  ::inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr);
  if (probe(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6, local)) {
    return ipv6_of(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr);
  }
  return std::nullopt;
}

// IPv4 addresses are compared without their prefix lengths. A local IPv6 address is looked for in
// the IPv6 list.
bool owns(const SystemInterface& interface, const IpAddr& local) {
  if (const auto* v4 = std::get_if<Ipv4>(&local)) {
    return std::ranges::find(interface.ipv4, *v4, &Ipv4Prefix::address) != interface.ipv4.end();
  }
  return std::ranges::find(interface.ipv6, std::get<Ipv6>(local)) != interface.ipv6.end();
}

// Name-server entries are addresses; a word that is none is left out rather
// than looked up by name, which could wait on the network.
std::vector<IpAddr> resolve_nameservers(const std::vector<std::string>& words) {
  std::vector<IpAddr> servers;
  for (const auto& word : words) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    // AI_NUMERICHOST makes a host name fail here instead of starting a lookup. Only the first
    // result is used.
    if (::getaddrinfo(word.c_str(), "53", &hints, &result) != 0 || result == nullptr) continue;
    if (result->ai_family == AF_INET) {
      servers.push_back(ipv4_of(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr));
    } else if (result->ai_family == AF_INET6) {
      // Only sin6_addr is copied, so a scoped entry such as "fe80::1%lo" is kept as fe80::1
      // without its scope.
      servers.push_back(ipv6_of(reinterpret_cast<const sockaddr_in6*>(result->ai_addr)->sin6_addr));
    }
    ::freeaddrinfo(result);
  }
  return servers;
}

// With no default local address, no interface gets name servers.
void add_dns_servers(std::vector<SystemInterface>& interfaces, const InterfaceSources& sources) {
  const auto local = default_local_address();
  if (!local) return;
  std::optional<std::vector<IpAddr>> servers;
  for (auto& interface : interfaces) {
    if (!owns(interface, *local)) continue;
    // resolv.conf is read at most once, and only when some interface owns the local address. Every
    // owning interface gets the same list, and an unreadable file gives an empty one.
    if (!servers) {
      const auto text = read_file(sources.resolv_conf);
      servers = text ? resolve_nameservers(nameserver_words(*text)) : std::vector<IpAddr>{};
    }
    interface.dns_servers = *servers;
  }
}

}  // namespace

bool is_wireless(const std::string& sysfs_net, const std::string& name) {
  if (!safe_path_name(name)) return false;
  const std::string dir = sysfs_net + "/" + name;
  return path_exists(dir + "/wireless") || path_exists(dir + "/phy80211");
}

// The first line must start with "Iface". Blank lines are skipped. One short line or one bad
// address rejects the whole table, even after good lines.
std::optional<std::vector<Ipv4Route>> parse_route_table(std::string_view text) {
  std::vector<Ipv4Route> routes;
  bool header = true;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline still ends at the end of the text. Moving start one past it
    // then ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (header) {
      if (!line.starts_with("Iface")) return std::nullopt;
      header = false;
      continue;
    }
    const auto fields = words_of(line);
    if (fields.empty()) continue;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    if (fields.size() < 8) return std::nullopt;
    const auto destination = route_address(fields[1]);
    const auto gateway = route_address(fields[2]);
    const auto mask = route_address(fields[7]);
    if (!destination || !gateway || !mask) return std::nullopt;
    routes.push_back(Ipv4Route{std::string(fields[0]), *destination, *gateway, *mask});
  }
  // Empty text never reaches a header line, so it gives none. A header alone gives an empty list.
  if (header) return std::nullopt;
  return routes;
}

void add_default_gateways(std::vector<SystemInterface>& interfaces,
                          const std::vector<Ipv4Route>& routes) {
  for (const auto& route : routes) {
    if (route.destination != Ipv4{} || route.mask != Ipv4{}) continue;
    // A default route with a zero gateway adds nothing.
    if (route.gateway == Ipv4{}) continue;
    for (auto& interface : interfaces) {
      if (interface.name == route.interface) interface.ipv4_gateways.push_back(route.gateway);
    }
  }
}

std::vector<std::string> nameserver_words(std::string_view resolv_conf) {
  // The text is made valid UTF-8 first, so words_of decodes well-formed code points.
  const std::string text = utf8_lossy(resolv_conf);
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const auto line = words_of(std::string_view(text).substr(start, end - start));
    start = end + 1;
    // The first word must be exactly "nameserver", case included, so "#nameserver", "nameservers"
    // and "NAMESERVER" do not count. A bare "nameserver" line is skipped, and any words after the
    // second are ignored.
    if (line.size() >= 2 && line[0] == "nameserver") words.emplace_back(line[1]);
  }
  return words;
}

// Linux hardware types onto the link-layer type codes of the listing:
//   ARPHRD_ETHER      -> 6 (Ethernet), or 71 (IEEE 802.11) when sysfs marks
//                        the interface wireless
//   ARPHRD_IEEE80211* -> 71 (a wireless interface in monitor mode)
//   ARPHRD_PPP        -> 23 (PPP)
//   ARPHRD_LOOPBACK   -> 24 (software loopback)
//   ARPHRD_NONE       -> none: a tun device has no link layer at all
//   anything else     -> 1 (other)
std::optional<std::uint8_t> link_type_of(unsigned hardware_type, bool wireless) {
  switch (hardware_type) {
    case ARPHRD_ETHER:
      return wireless ? 71 : 6;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
      return 71;
    case ARPHRD_PPP:
      return 23;
    case ARPHRD_LOOPBACK:
      return 24;
    case ARPHRD_NONE:
      return std::nullopt;
    default:
      return 1;
  }
}

std::optional<std::string> configured_type(const std::string& sysfs_net, const std::string& name,
                                           unsigned hardware_type) {
  // The checks go from most to least specific: wireless entries, then bridge, then the lack of a
  // device link. So a Wi-Fi card with a device link still reads as IEEE80211.
  if (!safe_path_name(name)) return std::nullopt;
  const std::string dir = sysfs_net + "/" + name;
  if (!path_exists(dir)) return std::nullopt;
  if (path_exists(dir + "/wireless") || path_exists(dir + "/phy80211")) return "IEEE80211";
  if (path_exists(dir + "/bridge")) return "Bridge";
  // A device link means hardware behind the interface.
  if (!path_exists(dir + "/device")) return "Virtual";
  // Hardware that is present but not Ethernet, such as InfiniBand, falls through to none.
  if (hardware_type == ARPHRD_ETHER) return "Ethernet";
  return std::nullopt;
}

std::vector<SystemInterface> query_interfaces(const InterfaceSources& sources) {
  std::vector<SystemInterface> interfaces;
  for (auto& [interface, hardware_type] : gather_addresses()) {
    // if_nametoindex gives 0 when the name no longer resolves, and that 0 is stored as it is.
    interface.index = ::if_nametoindex(interface.name.c_str());
    if (hardware_type) {
      interface.link_type =
          link_type_of(*hardware_type, is_wireless(sources.sysfs_net, interface.name));
    }
    interface.configured_type =
        configured_type(sources.sysfs_net, interface.name, hardware_type.value_or(ARPHRD_VOID));
    interfaces.push_back(std::move(interface));
  }
  // An unreadable or rejected routing table leaves every interface without gateways.
  if (const auto table = read_file(sources.route_table)) {
    if (const auto routes = parse_route_table(*table)) add_default_gateways(interfaces, *routes);
  }
  // Runs last because owns needs the address lists that gather_addresses filled.
  add_dns_servers(interfaces, sources);
  return interfaces;
}

}  // namespace netcore
