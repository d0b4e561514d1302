/*
 * Reads an interface's link state, IPv4 addresses and relevant routes from `ip -j` JSON, then
 * turns that snapshot back into `ip` argument lists that restore it. The query functions give the
 * arguments to run. The parse functions check each member before keeping it: a member that is
 * present but malformed fails the whole parse with one message. Kept text is limited to plain
 * words or address forms, so each piece can go into an argument list as a single value.
 * restore_steps emits the link state, an address flush, each address, and then the routes, with
 * those lacking a gateway first.
 */
#include "platform/linux/snapshot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>

#include "netcore/address.hpp"
#include "netcore/json/value.hpp"

namespace standins {
namespace {

using netcore::json::Value;

// A lifetime or metric above this value is refused. A lifetime exactly equal to it is read as no
// lifetime.
constexpr std::uint64_t kForever = 0xFFFFFFFFu;

std::unexpected<std::string> unreadable(std::string_view what) {
  return std::unexpected(fmt::format("salida de ip no reconocida: {}", what));
}

// Only a value held as std::uint64_t counts; any other alternative gives none.
std::optional<std::uint64_t> number(const Value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* u = std::get_if<std::uint64_t>(&value->data())) return *u;
  return std::nullopt;
}

// A word that `ip` takes as one value: no blank, control character or
// leading dash that could read as something else.
bool plain_word(std::string_view text) {
  // Every byte up to space fails, and so does DEL; this rules out tabs, newlines and NUL. The cast
  // stops bytes above 127 from turning negative and failing.
  return !text.empty() && text.front() != '-' && std::ranges::none_of(text, [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
  });
}

bool ipv4_text(std::string_view text) {
  return netcore::parse_ipv4(text).has_value();
}

// A destination as `ip -j` prints it: "default", an address, or one with a prefix.
bool destination_text(std::string_view text) {
  if (text == "default") return true;
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return ipv4_text(text);
  const std::string_view prefix = text.substr(slash + 1);
  return ipv4_text(text.substr(0, slash)) && !prefix.empty() && prefix.size() <= 2 &&
         std::ranges::all_of(prefix, [](char c) { return c >= '0' && c <= '9'; }) &&
         std::stoi(std::string(prefix)) <= 32;
}

// The member as text when it is a string that passes the check; none when it
// is missing; an error when it is there but not fit.
std::expected<std::optional<std::string>, std::string> text_member(const Value& object,
                                                                   std::string_view key,
                                                                   bool (*fit)(std::string_view)) {
  const Value* value = object.find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string() || !fit(value->as_string())) return unreadable(key);
  return value->as_string();
}

// slot points into the struct being filled, so a list of these must not outlive it.
struct TextField {
  std::string_view key;
  std::optional<std::string>* slot;
  bool (*fit)(std::string_view);
};

// Reads each optional text member into its slot.
std::expected<void, std::string> read_text_fields(const Value& object,
                                                  std::initializer_list<TextField> fields) {
  // Stops at the first unfit member, and slots before it are already written. A missing member
  // resets its slot to none.
  for (const auto& field : fields) {
    auto value = text_member(object, field.key, field.fit);
    if (!value) return std::unexpected(value.error());
    *field.slot = std::move(*value);
  }
  return {};
}

// Absent flags, or flags that are not an array, read as the flag being unset.
bool has_flag(const Value& object, std::string_view flag) {
  const Value* flags = object.find("flags");
  if (flags == nullptr || !flags->is_array()) return false;
  return std::ranges::any_of(
      flags->as_array(), [&](const Value& v) { return v.is_string() && v.as_string() == flag; });
}

// A missing lifetime and kForever both give none; 3600 stays 3600.
std::expected<std::optional<std::uint32_t>, std::string> lifetime(const Value& info,
                                                                  std::string_view key) {
  const Value* value = info.find(key);
  if (value == nullptr) return std::nullopt;
  const auto seconds = number(value);
  if (!seconds || *seconds > kForever) return unreadable(key);
  if (*seconds == kForever) return std::nullopt;
  return static_cast<std::uint32_t>(*seconds);
}

// local must be present and parse as IPv4, and prefixlen must be present and at most 32. The other
// members may be missing but must be fit when present.
std::expected<SavedAddress, std::string> saved_address(const Value& info) {
  SavedAddress address;
  const auto local = text_member(info, "local", ipv4_text);
  if (!local) return std::unexpected(local.error());
  if (!*local) return unreadable("local");
  address.local = **local;
  const auto prefix = number(info.find("prefixlen"));
  if (!prefix || *prefix > 32) return unreadable("prefixlen");
  address.prefix = static_cast<std::uint8_t>(*prefix);
  if (auto read = read_text_fields(info, {{"broadcast", &address.broadcast, ipv4_text},
                                          {"scope", &address.scope, plain_word},
                                          {"label", &address.label, plain_word}});
      !read) {
    return std::unexpected(read.error());
  }
  const Value* noprefixroute = info.find("noprefixroute");
  address.noprefixroute =
      noprefixroute != nullptr && noprefixroute->is_bool() && noprefixroute->as_bool();
  // Only valid_life_time decides whether lifetimes are kept. Without it, the preferred lifetime is
  // dropped. With it, a missing or forever preferred lifetime takes the valid one: valid 600 alone
  // gives 600 for both.
  auto valid = lifetime(info, "valid_life_time");
  if (!valid) return std::unexpected(valid.error());
  auto preferred = lifetime(info, "preferred_life_time");
  if (!preferred) return std::unexpected(preferred.error());
  // `ip` takes the two together, or neither.
  if (*valid) {
    address.valid_lifetime = *valid;
    address.preferred_lifetime = preferred->value_or(**valid);
  }
  return address;
}

std::expected<std::optional<SavedRoute>, std::string> saved_route(const Value& route,
                                                                  const std::string& service) {
  // Blackhole, unreachable and multipath routes pass through no one interface.
  if (route.find("type") != nullptr || route.find("nexthops") != nullptr) return std::nullopt;
  const auto dst = text_member(route, "dst", destination_text);
  const auto dev = text_member(route, "dev", plain_word);
  const auto protocol = text_member(route, "protocol", plain_word);
  // A missing or unfit dst fails the whole read, while a missing or unfit dev only drops the
  // route.
  if (!dst || !*dst) return unreadable("dst");
  if (!dev || !*dev) return std::nullopt;
  if (!protocol) return std::unexpected(protocol.error());
  const bool default_route = **dst == "default";
  // Default routes are kept whatever their device. Other routes are kept only on this service and
  // only when their protocol is not kernel; a missing protocol does not equal "kernel", so such
  // routes are kept.
  if (!default_route && (**dev != service || *protocol == "kernel")) return std::nullopt;

  // The fields follow SavedRoute's order. gateway, scope, prefsrc and metric start empty and are
  // filled below.
  SavedRoute saved{**dst, {}, **dev, *protocol, {}, {}, {}, has_flag(route, "onlink")};
  if (auto read = read_text_fields(route, {{"gateway", &saved.gateway, ipv4_text},
                                           {"scope", &saved.scope, plain_word},
                                           {"prefsrc", &saved.prefsrc, ipv4_text}});
      !read) {
    return std::unexpected(read.error());
  }
  // A metric that is present must fit in 32 bits; when it is absent it stays none.
  if (const Value* metric = route.find("metric")) {
    const auto value = number(metric);
    if (!value || *value > kForever) return unreadable("metric");
    saved.metric = static_cast<std::uint32_t>(*value);
  }
  return saved;
}

// Invalid JSON and a top-level value that is not an array give the same error.
std::expected<Value, std::string> parse_array(std::string_view json) {
  auto value = netcore::json::parse_value(json);
  if (!value || !value->is_array()) return unreadable("no es una lista JSON");
  return std::move(*value);
}

}  // namespace

Args link_query(const std::string& service) {
  return {"-j", "link", "show", "dev", service};
}

Args address_query(const std::string& service) {
  return {"-j", "-4", "address", "show", "dev", service};
}

// Only the main table is read, so routes in other tables are never saved or restored.
Args route_query() {
  return {"-j", "-4", "route", "show", "table", "main"};
}

// Gives none unless there is exactly one link object and it has flags; then the result is whether
// UP is among them.
std::optional<bool> parse_link_up(std::string_view json) {
  const auto links = parse_array(json);
  if (!links || links->as_array().size() != 1) return std::nullopt;
  const Value& link = links->as_array().front();
  if (!link.is_object() || link.find("flags") == nullptr) return std::nullopt;
  return has_flag(link, "UP");
}

// Links without addr_info are skipped. Only inet entries are read, whatever the -4 query returns.
std::expected<std::vector<SavedAddress>, std::string> parse_saved_addresses(std::string_view json) {
  const auto links = parse_array(json);
  if (!links) return std::unexpected(links.error());
  std::vector<SavedAddress> addresses;
  for (const Value& link : links->as_array()) {
    const Value* infos = link.find("addr_info");
    if (infos == nullptr) continue;
    if (!infos->is_array()) return unreadable("addr_info");
    for (const Value& info : infos->as_array()) {
      const Value* family = info.find("family");
      if (family == nullptr || !family->is_string() || family->as_string() != "inet") continue;
      auto address = saved_address(info);
      if (!address) return std::unexpected(address.error());
      addresses.push_back(std::move(*address));
    }
  }
  return addresses;
}

// Any element that is not an object fails the whole list. Kept routes stay in output order.
std::expected<std::vector<SavedRoute>, std::string> parse_saved_routes(std::string_view json,
                                                                       const std::string& service) {
  const auto routes = parse_array(json);
  if (!routes) return std::unexpected(routes.error());
  std::vector<SavedRoute> saved;
  for (const Value& route : routes->as_array()) {
    if (!route.is_object()) return unreadable("ruta");
    auto kept = saved_route(route, service);
    if (!kept) return std::unexpected(kept.error());
    if (*kept) saved.push_back(std::move(**kept));
  }
  return saved;
}

// The link step comes only when the state was known. The flush clears whatever the failed change
// left before each saved address is added back, with dev always last.
std::vector<Args> restore_steps(const std::string& service, const Snapshot& snapshot) {
  std::vector<Args> steps;
  if (snapshot.link_up) {
    steps.push_back({"link", "set", "dev", service, *snapshot.link_up ? "up" : "down"});
  }
  steps.push_back({"-4", "address", "flush", "dev", service});
  for (const auto& a : snapshot.addresses) {
    Args step{"-4", "address", "add", fmt::format("{}/{}", a.local, a.prefix)};
    if (a.broadcast) step.insert(step.end(), {"broadcast", *a.broadcast});
    if (a.scope) step.insert(step.end(), {"scope", *a.scope});
    if (a.label) step.insert(step.end(), {"label", *a.label});
    if (a.noprefixroute) step.emplace_back("noprefixroute");
    if (a.valid_lifetime) {
      step.insert(step.end(), {"valid_lft", std::to_string(*a.valid_lifetime), "preferred_lft",
                               std::to_string(a.preferred_lifetime.value_or(*a.valid_lifetime))});
    }
    step.insert(step.end(), {"dev", service});
    steps.push_back(std::move(step));
  }
  // Routes to the link first: a gateway must be reachable through one (an
  // address without its prefix route, as DHCP clients add them, makes none).
  std::vector<const SavedRoute*> routes;
  for (const auto& r : snapshot.routes) routes.push_back(&r);
  // Moves the routes without a gateway to the front and keeps the saved order within each group.
  std::ranges::stable_partition(routes, [](const SavedRoute* r) { return !r->gateway; });
  for (const SavedRoute* route : routes) {
    const SavedRoute& r = *route;
    // `ip route replace` creates the route or overwrites it, so a route that still exists does not
    // make the step fail.
    Args step{"-4", "route", "replace", r.dst};
    if (r.gateway) step.insert(step.end(), {"via", *r.gateway});
    step.insert(step.end(), {"dev", r.dev});
    if (r.protocol) step.insert(step.end(), {"proto", *r.protocol});
    if (r.scope) step.insert(step.end(), {"scope", *r.scope});
    if (r.prefsrc) step.insert(step.end(), {"src", *r.prefsrc});
    if (r.metric) step.insert(step.end(), {"metric", std::to_string(*r.metric)});
    if (r.onlink) step.emplace_back("onlink");
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace standins
