#include "platform/linux/resolv_conf.hpp"

#include <algorithm>

#include "platform/linux/lines.hpp"

namespace standins {
namespace {

enum class LineKind { other, nameserver, set_aside, manual_mark };

struct Line {
  std::string_view text;
  LineKind kind = LineKind::other;
  std::string_view server;  // of a nameserver or set-aside line
};

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The first word of the text and what follows it.
std::pair<std::string_view, std::string_view> first_word(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && !blank(text[end])) ++end;
  return {text.substr(0, end), text.substr(end)};
}

Line classify(std::string_view text) {
  if (text == kManualMark) return {text, LineKind::manual_mark, {}};
  if (text.starts_with(kAutomaticMark)) {
    const auto [server, rest] = first_word(text.substr(kAutomaticMark.size()));
    if (!server.empty()) return {text, LineKind::set_aside, server};
  }
  const auto [keyword, rest] = first_word(text);
  if (keyword == "nameserver") {
    const auto [server, tail] = first_word(rest);
    // The resolver skips a nameserver line without an address; so do we.
    if (!server.empty()) return {text, LineKind::nameserver, server};
  }
  return {text, LineKind::other, {}};
}

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  for (const auto line : split_lines(text)) lines.push_back(classify(line));
  return lines;
}

std::vector<std::string> servers_of(const std::vector<Line>& lines, LineKind kind) {
  std::vector<std::string> servers;
  for (const auto& line : lines) {
    if (line.kind == kind) servers.emplace_back(line.server);
  }
  return servers;
}

// The other lines in their order, with the server lines where the first
// server line stood (at the end when there was none).
// With servers set by hand the mark comes first and the set-aside lines last.
std::string rebuild(const std::vector<Line>& lines, const std::vector<std::string>& nameservers,
                    const std::optional<std::vector<std::string>>& set_aside) {
  std::string servers;
  if (set_aside) servers.append(kManualMark) += "\n";
  for (const auto& server : nameservers) servers += "nameserver " + server + "\n";
  for (const auto& server : set_aside.value_or(std::vector<std::string>{})) {
    servers.append(kAutomaticMark).append(server) += "\n";
  }
  std::string out;
  bool placed = false;
  for (const auto& line : lines) {
    if (line.kind == LineKind::other) {
      out.append(line.text) += "\n";
    } else if (!placed) {
      out += servers;
      placed = true;
    }
  }
  if (!placed) out += servers;
  return out;
}

bool set_by_hand(const std::vector<Line>& lines) {
  return std::ranges::any_of(lines,
                             [](const Line& line) { return line.kind == LineKind::manual_mark; });
}

// Before any server set by hand the file's servers are the automatic ones;
// after, the set-aside ones are.
std::vector<std::string> automatic_servers(const std::vector<Line>& lines) {
  return servers_of(lines, set_by_hand(lines) ? LineKind::set_aside : LineKind::nameserver);
}

}  // namespace

std::vector<std::string> resolver_servers(std::string_view text) {
  return servers_of(lines_of(text), LineKind::nameserver);
}

std::string with_manual_servers(std::string_view text, const std::vector<std::string>& servers) {
  const auto lines = lines_of(text);
  return rebuild(lines, servers, automatic_servers(lines));
}

std::string with_automatic_servers(std::string_view text,
                                   const std::vector<std::string>& lease_servers) {
  const auto lines = lines_of(text);
  return rebuild(lines, lease_servers.empty() ? automatic_servers(lines) : lease_servers,
                 std::nullopt);
}

std::string with_lease_servers(std::string_view text, const std::vector<std::string>& servers) {
  const auto lines = lines_of(text);
  if (set_by_hand(lines)) return rebuild(lines, servers_of(lines, LineKind::nameserver), servers);
  return rebuild(lines, servers, std::nullopt);
}

}  // namespace standins
