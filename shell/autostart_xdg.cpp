/*
 * Builds, reads and removes the XDG autostart desktop entry behind XdgAutostartService.
 * desktop_exec_value quotes each argument and then escapes the line, autostart_entry_text wraps
 * that into the file, and autostart_entry_active reads a file back. The service keeps its Config
 * under a mutex; install must come first, and each request locks, derives the one entry path, then
 * reads, rewrites or unlinks it.
 */
#include "shell/autostart_xdg.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "netcore/data_file.hpp"
#include "netcore/error.hpp"

namespace shell {
namespace {

constexpr std::string_view kGroup = "Desktop Entry";
// Far more than any desktop entry; a larger file is not ours to read.
constexpr std::size_t kMaxEntrySize = 64 * 1024;
// The characters that force quotes, with the carriage return, which readers
// differ on, among them.
constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";

// Bytes below 0x20 and DEL. Tab, line feed and carriage return are among them, so callers that
// accept those check them separately.
bool is_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// The escapes of a desktop entry string value. A value that starts with a
// blank would lose it when read, hence "\s" there.
std::string escape_string(std::string_view text) {
  // Example: one backslash comes out as two. A space is escaped only at index 0, since later
  // blanks survive reading.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == ' ' && i == 0) {
      out += "\\s";
    } else {
      out += c;
    }
  }
  return out;
}

// One argument as the Exec key's own quoting wants it, before the string
// escapes of the whole value.
Result<std::string> quote_argument(std::string_view arg) {
  for (const char c : arg) {
    // Tab, line feed and carriage return pass here. They are reserved, so the argument is quoted,
    // and escape_string later writes them as \t, \n and \r.
    if (is_control(c) && c != '\t' && c != '\n' && c != '\r') {
      return shell_error(
          "a desktop entry cannot start a program whose path or argument holds a "
          "control character");
    }
  }
  // An empty argument is quoted, so it appears as "" instead of vanishing.
  const bool quoted = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quoted) out += '"';
  for (const char c : arg) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    // Doubling happens whether quoted or not: 100% becomes 100%%, so no percent reads as a field
    // code.
    if (c == '%') out += '%';
  }
  if (quoted) out += '"';
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // Example: "  ab " gives first 2 and last 3, hence substr(2, 2), "ab"; all blanks give an empty
  // view.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Makes the folder and its missing parents, private to the user as the XDG
// convention asks of folders it creates.
Status make_dirs(const std::filesystem::path& dir) {
  // Each step adds one component, so for an absolute path the first mkdir is of the root, which
  // gives EEXIST. EEXIST is accepted for anything already there, folder or not, and a file in the
  // way shows up later as a failed write.
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return shell_error("cannot create " + partial.string() + ": " +
                       std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

ShellError file_error(std::string_view what, const std::filesystem::path& path,
                      const netcore::CoreError& error) {
  return ShellError{std::string(what) + " " + path.string() + ": " + netcore::error_message(error)};
}

}  // namespace

// An empty XDG_CONFIG_HOME is not absolute, so it falls back to HOME just like an unset one; an
// empty HOME counts as none.
std::optional<std::filesystem::path> autostart_dir(std::optional<std::string_view> xdg_config_home,
                                                   std::optional<std::filesystem::path> home) {
  if (xdg_config_home && std::filesystem::path(*xdg_config_home).is_absolute()) {
    return std::filesystem::path(*xdg_config_home) / "autostart";
  }
  if (!home || home->empty()) return std::nullopt;
  return *home / ".config" / "autostart";
}

Result<std::string> desktop_exec_value(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    auto quoted = quote_argument(arg);
    if (!quoted) return quoted;
    if (!line.empty()) line += ' ';
    line += *quoted;
  }
  // The string escapes run once over the joined line, after quoting, so every backslash the
  // quoting added is doubled too. An empty argv gives an empty value.
  return escape_string(line);
}

Result<std::string> autostart_entry_text(const AutostartEntry& entry) {
  auto exec = desktop_exec_value(entry.command);
  if (!exec) return exec;
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + escape_string(entry.name) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + escape_string(entry.comment) + "\n";
  text += "Exec=" + *exec + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostart_entry_active(std::string_view text) {
  bool in_group = false;
  bool seen_group = false;
  // Starts true and can only turn false: once either key switches the entry off, a later key
  // cannot switch it back on.
  bool active = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // The last line may lack a line feed; find then returns npos, which takes the rest and empties
    // text.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Only the first "Desktop Entry" group counts; a second one is no part
      // of a valid entry.
      if (in_group) break;
      // A group other than Desktop Entry that comes before it leaves in_group false and is
      // skipped, so the scan goes on to a later Desktop Entry group.
      in_group = line == "[" + std::string(kGroup) + "]";
      seen_group = seen_group || in_group;
      continue;
    }
    if (!in_group) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    // Only these four spellings are booleans; any other value, such as yes, leaves active as it
    // was.
    const bool yes = value == "true" || value == "1";
    const bool no = value == "false" || value == "0";
    if (key == "Hidden" && (yes || no)) active = active && !yes;
    if (key == "X-GNOME-Autostart-enabled" && (yes || no)) active = active && yes;
  }
  // A file with no Desktop Entry group is never active, even with no switches in it.
  return seen_group && active;
}

void XdgAutostartService::install(Config config) {
  std::lock_guard lock(mutex_);
  config_ = std::move(config);
}

Result<std::filesystem::path> XdgAutostartService::entry_path() const {
  // Callers hold mutex_ while this reads config_.
  if (!config_) return shell_error("the start-at-login plugin is not installed");
  if (!config_->dir) return shell_error("no home folder: the autostart folder is unknown");
  return *config_->dir / config_->file_name;
}

Result<bool> XdgAutostartService::is_enabled() {
  std::lock_guard lock(mutex_);
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  auto text = netcore::read_regular_file(*path, kMaxEntrySize);
  if (text) return autostart_entry_active(*text);
  const auto* io = std::get_if<netcore::Io>(&text.error());
  // A missing file, or a file standing where a folder on the way should be, means nothing is
  // registered. Other read failures are reported with the path.
  if (io != nullptr && (io->error.os_code == ENOENT || io->error.os_code == ENOTDIR)) return false;
  return std::unexpected(file_error("cannot read", *path, text.error()));
}

Status XdgAutostartService::enable() {
  std::lock_guard lock(mutex_);
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  if (!config_->executable_error.empty()) return shell_error(config_->executable_error);
  // The text is built before any folder is made, so a missing program or a refused argument leaves
  // the disk untouched.
  auto text = autostart_entry_text(config_->entry);
  if (!text) return std::unexpected(text.error());
  if (auto made = make_dirs(path->parent_path()); !made) return made;
  if (auto written = netcore::replace_file(*path, *text); !written) {
    return std::unexpected(file_error("cannot write", *path, written.error()));
  }
  return {};
}

Status XdgAutostartService::disable() {
  std::lock_guard lock(mutex_);
  auto path = entry_path();
  if (!path) return std::unexpected(path.error());
  // The file is removed whatever it holds; a missing file or folder counts as already disabled.
  if (::unlink(path->c_str()) == 0) return {};
  const int code = errno;
  if (code == ENOENT || code == ENOTDIR) return {};
  // Other failures, such as a folder in the entry's place, come back with the path.
  return std::unexpected(file_error(
      "cannot remove", *path, netcore::CoreError{netcore::Io{netcore::IoError::from_errno(code)}}));
}

}  // namespace shell
