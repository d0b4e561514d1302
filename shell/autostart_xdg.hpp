// Start at login on desktops that follow the XDG autostart convention: a
// desktop entry in the user's autostart folder whose Exec line starts this
// executable with the plugin's arguments when the session starts. No toolkit:
// the GTK shell supplies the folder, the executable and the texts.
//
// The entry counts as registered while the file exists and the session would
// start it: an entry marked Hidden=true (deleted, in the convention's words) or
// X-GNOME-Autostart-enabled=false (switched off in the desktop's own start-up
// settings) reads as not enabled. Enabling rewrites the whole file, so it also
// switches such an entry back on; disabling removes the file whatever it holds.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services.hpp"

namespace shell {

// $XDG_CONFIG_HOME/autostart when the variable holds an absolute path, else
// HOME/.config/autostart; none without a home folder.
std::optional<std::filesystem::path> autostart_dir(std::optional<std::string_view> xdg_config_home,
                                                   std::optional<std::filesystem::path> home);

// The Exec value that runs `argv` (the program first): each argument put in
// double quotes when it holds a reserved character, with '"', '`', '$' and '\'
// escaped inside the quotes, every '%' doubled, and the value escaped as a
// desktop entry string (so a backslash of the path appears as four). Fails for
// an argument with a control character other than tab, line feed and carriage
// return, which a desktop entry cannot carry.
Result<std::string> desktop_exec_value(const std::vector<std::string>& argv);

struct AutostartEntry {
  std::string name;                  // the application's name
  std::string comment;               // what it does, in a line
  std::vector<std::string> command;  // the executable's path and its arguments
};

// The whole desktop entry file.
Result<std::string> autostart_entry_text(const AutostartEntry& entry);

// Whether the desktop entry `text` would be started at login: it has a
// "Desktop Entry" group, and that group neither hides the entry nor switches
// it off (see the top of this file).
bool autostart_entry_active(std::string_view text);

// The service: the entry's file is `dir`/`file_name`.
class XdgAutostartService : public AutostartService {
 public:
  struct Config {
    std::optional<std::filesystem::path> dir;  // none: no home folder is known
    std::string file_name;                     // "ID.desktop"
    AutostartEntry entry;
    std::string executable_error;  // why entry.command has no program, if it has none
  };

  // Until the plugin installs it, every request fails.
  void install(Config config);

  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

 private:
  Result<std::filesystem::path> entry_path() const;

  std::mutex mutex_;
  std::optional<Config> config_;
};

}  // namespace shell
