/*
 * Parses resolver-file text into classified lines and rewrites it for three changes: servers set
 * by hand, a return to automatic servers, and one interface's lease servers. Each line is
 * classified once as other, the user's server line, one of our marked lines, or a set-aside line.
 * Each rewrite walks those lines in order, keeping, dropping, wrapping or unwrapping each, and
 * inserts new lines at one chosen index. Writer joins lines with line feeds and restores whether
 * the text ended with one.
 */
#include "platform/linux/resolv_conf.hpp"

#include <algorithm>
#include <optional>

#include "netcore/address.hpp"
#include "platform/linux/lines.hpp"

namespace standins {
namespace {

enum class Kind {
  other,       // not a server line, or not one we may touch
  nameserver,  // the user's server line
  by_hand,     // ours: a server set by hand
  lease,       // ours: a server of a DHCP lease
  set_aside,   // ours: a server line out of use, kept whole after our mark
};

// All views point into the parsed text, which must outlive the File; for a set-aside line, server
// and interface describe the wrapped line.
struct Line {
  std::string_view text;
  Kind kind = Kind::other;
  Kind inner = Kind::other;  // what a set-aside line holds
  std::string_view server;
  std::string_view interface;  // of a lease line, in use or set aside
};

// Only space and tab separate words; any other byte counts as part of a word.
bool blank(char c) {
  return c == ' ' || c == '\t';
}

std::pair<std::string_view, std::string_view> first_word(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && !blank(text[end])) ++end;
  return {text.substr(0, end), text.substr(end)};
}

// Refuses empty names and any holding a control byte, space or DEL, so the interface after the
// lease mark reads back as exactly the name written.
bool valid_interface(std::string_view name) {
  return !name.empty() && std::ranges::none_of(name, [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
  });
}

// An address counts only when format_ip prints it back byte for byte, so a line spelling it any
// other way stays the user's.
bool canonical_server(std::string_view text) {
  const auto address = netcore::parse_ip(text);
  return address && netcore::format_ip(*address) == text;
}

// A server line: ours only when it has exactly the form we write.
Line classify_in_use(std::string_view text) {
  constexpr std::string_view kKeyword = "nameserver ";
  // Our form has exactly one space after the keyword; a tab or extra spaces fall through to the
  // looser test below.
  if (text.starts_with(kKeyword)) {
    const std::string_view rest = text.substr(kKeyword.size());
    // Without a further space, find gives npos, so min makes the server the whole rest and the
    // tail empty.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view server = rest.substr(0, end);
    const std::string_view tail = rest.substr(end);
    if (canonical_server(server)) {
      if (tail == kByHandMark) return {text, Kind::by_hand, Kind::other, server, {}};
      if (tail.starts_with(kLeaseMark) && valid_interface(tail.substr(kLeaseMark.size()))) {
        return {text, Kind::lease, Kind::other, server, tail.substr(kLeaseMark.size())};
      }
    }
  }
  // Any line that is not exactly ours but starts with the keyword is the user's.
  const auto [keyword, after] = first_word(text);
  if (keyword == "nameserver") {
    // The resolver skips a nameserver line without an address; so do we.
    const auto [server, tail] = first_word(after);
    // Any first word counts as the user's server here; only our own lines need a canonical
    // address.
    if (!server.empty()) return {text, Kind::nameserver, Kind::other, server, {}};
  }
  return {text, Kind::other, Kind::other, {}, {}};
}

Line classify(std::string_view text) {
  // The mark counts only before a server line; "# networksetup: set aside: search x" is classified
  // whole, which makes it other.
  if (text.starts_with(kSetAsideMark)) {
    const Line inner = classify_in_use(text.substr(kSetAsideMark.size()));
    if (inner.kind != Kind::other)
      return {text, Kind::set_aside, inner.kind, inner.server, inner.interface};
  }
  return classify_in_use(text);
}

bool in_use(const Line& line) {
  return line.kind == Kind::nameserver || line.kind == Kind::by_hand || line.kind == Kind::lease;
}

// The file's lines, and whether it ends without a line feed.
struct File {
  std::vector<Line> lines;
  bool unterminated = false;
};

File parse(std::string_view text) {
  File file;
  for (const auto line : split_lines(text)) file.lines.push_back(classify(line));
  // Empty text counts as terminated, so it writes back empty.
  file.unterminated = !text.empty() && text.back() != '\n';
  return file;
}

// Writes lines back. A file that ended without a line feed still does, so
// taking a change back gives the file back byte for byte.
class Writer {
 public:
  explicit Writer(const File& file) : file_(file) {}

  void keep(std::size_t index) { add(file_.lines[index].text); }
  void add(std::string_view text) {
    // Line feeds go only between lines; take adds the last one.
    if (written_) out_ += '\n';
    out_.append(text);
    written_ = true;
  }
  std::string take() {
    // With "a\nb" the result is "a\nb", with "a\nb\n" it is "a\nb\n"; with nothing written it is
    // empty.
    if (written_ && !file_.unterminated) out_ += '\n';
    return std::move(out_);
  }

 private:
  const File& file_;
  std::string out_;
  bool written_ = false;
};

// The first line of any server kind, in use or set aside; with none, callers insert at the end.
std::optional<std::size_t> first_server_line(const File& file) {
  const auto found =
      std::ranges::find_if(file.lines, [](const Line& line) { return line.kind != Kind::other; });
  if (found == file.lines.end()) return std::nullopt;
  return static_cast<std::size_t>(found - file.lines.begin());
}

std::string server_line(const std::string& server, std::string_view mark,
                        std::string_view interface = {}) {
  std::string line = "nameserver " + server;
  line.append(mark).append(interface);
  return line;
}

// Matches the interface's lease lines both in use and set aside, so one replace finds all of them.
bool lease_of(const Line& line, std::string_view interface) {
  const bool lease =
      line.kind == Kind::lease || (line.kind == Kind::set_aside && line.inner == Kind::lease);
  return lease && line.interface == interface;
}

}  // namespace

// Set-aside and other lines are skipped; the user's lines and ours all count.
std::vector<std::string> resolver_servers(std::string_view text) {
  std::vector<std::string> servers;
  for (const auto& line : parse(text).lines) {
    if (in_use(line)) servers.emplace_back(line.server);
  }
  return servers;
}

std::string with_manual_servers(std::string_view text, const std::vector<std::string>& servers) {
  const File file = parse(text);
  const auto at = first_server_line(file).value_or(file.lines.size());
  Writer out(file);
  // Running one index past the end lets the insertion happen even when at equals the line count.
  for (std::size_t i = 0; i <= file.lines.size(); ++i) {
    if (i == at) {
      for (const auto& server : servers) out.add(server_line(server, kByHandMark));
    }
    if (i == file.lines.size()) break;
    const Line& line = file.lines[i];
    // Old by-hand lines are dropped; the new ones take their place at the first server line.
    if (line.kind == Kind::by_hand) continue;
    if (in_use(line)) {
      out.add(std::string(kSetAsideMark).append(line.text));
    } else {
      out.keep(i);
    }
  }
  return out.take();
}

std::string with_automatic_servers(std::string_view text, std::string_view interface,
                                   const std::vector<std::string>& lease_servers) {
  const File file = parse(text);
  Writer out(file);
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const Line& line = file.lines[i];
    // By-hand lines go both in use and set aside; every other set-aside line is unwrapped to its
    // exact original text.
    if (line.kind == Kind::by_hand) continue;
    if (line.kind != Kind::set_aside) {
      out.keep(i);
    } else if (line.inner != Kind::by_hand) {
      out.add(line.text.substr(kSetAsideMark.size()));
    }
  }
  std::string automatic = out.take();
  // With no lease servers, any lease lines already in the file stay as they are.
  if (lease_servers.empty()) return automatic;
  return with_lease_servers(automatic, interface, lease_servers);
}

std::string with_lease_servers(std::string_view text, std::string_view interface,
                               const std::vector<std::string>& servers) {
  // An invalid interface name leaves the text unchanged.
  if (!valid_interface(interface)) return std::string(text);
  const File file = parse(text);
  // Only in-use by-hand lines count; while any exists, new lease lines are written already set
  // aside.
  const bool by_hand =
      std::ranges::any_of(file.lines, [](const Line& line) { return line.kind == Kind::by_hand; });
  // Where the lease's servers were, else before the first server line.
  const auto old =
      std::ranges::find_if(file.lines, [&](const Line& line) { return lease_of(line, interface); });
  const std::size_t at = old != file.lines.end()
                             ? static_cast<std::size_t>(old - file.lines.begin())
                             : first_server_line(file).value_or(file.lines.size());
  Writer out(file);
  for (std::size_t i = 0; i <= file.lines.size(); ++i) {
    if (i == at) {
      for (const auto& server : servers) {
        const std::string line = server_line(server, kLeaseMark, interface);
        out.add(by_hand ? std::string(kSetAsideMark) + line : line);
      }
    }
    if (i == file.lines.size()) break;
    // Every old line of this lease is dropped, so an empty server list only removes them.
    if (!lease_of(file.lines[i], interface)) out.keep(i);
  }
  return out.take();
}

}  // namespace standins
