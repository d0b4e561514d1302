// Where the data files live: the folder named "com.Quendaro.Brivola" in the
// user's XDG data folder ($XDG_DATA_HOME, else ~/.local/share).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// "com", the organisation and the application joined with "." after blanks in
// the last two became "-"; empty parts are left out.
std::string data_dir_name(std::string_view qualifier, std::string_view organization,
                          std::string_view application);

// What the folder is found from.
struct HomeSources {
  std::optional<std::string> home_env;       // $HOME
  std::optional<std::string> user_db_home;   // the home folder of the user's entry
  std::optional<std::string> xdg_data_home;  // $XDG_DATA_HOME
};

// $HOME when set and not empty, else the user database's home when not empty.
std::optional<std::filesystem::path> home_dir(const HomeSources& sources);
// $XDG_DATA_HOME when it is an absolute path, else home/.local/share.
std::optional<std::filesystem::path> data_home(const HomeSources& sources);
std::optional<std::filesystem::path> resolve_data_dir_from(const HomeSources& sources);

// The data folder of this process's user, or none when no home folder is known.
std::optional<std::filesystem::path> resolve_data_dir();

}  // namespace app
