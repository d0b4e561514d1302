/*
 * Finds the per-user data folder. It gathers $HOME, the user database's home and $XDG_DATA_HOME,
 * picks a base folder from them and appends the program's folder name. The `_from` functions take
 * the sources as a value, so the choice can be checked without touching the environment.
 * `resolve_data_dir` is the only part that reads the process's environment and user entry.
 */
#include "app/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace app {
namespace {

// An unset variable gives none; a set but empty one stays an empty string, which the choosers
// below treat as unusable.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> user_db_home() {
  // sysconf gives -1 when the limit is not fixed, and a 16384-byte buffer is used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A zero result with a null `found` means the user has no entry; both that and an error give
  // none.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace

std::string data_dir_name(std::string_view qualifier, std::string_view organization,
                          std::string_view application) {
  // Only the organisation and the application get blanks turned into dashes; the qualifier is
  // kept. For example ("com", "A B", "") gives "com.A-B".
  auto dashed = [](std::string_view part) {
    std::string out(part);
    std::replace(out.begin(), out.end(), ' ', '-');
    return out;
  };
  std::string name;
  for (const std::string& part :
       {std::string(qualifier), dashed(organization), dashed(application)}) {
    if (part.empty()) continue;
    if (!name.empty()) name += '.';
    name += part;
  }
  return name;
}

std::optional<std::filesystem::path> home_dir(const HomeSources& sources) {
  if (sources.home_env && !sources.home_env->empty()) return *sources.home_env;
  if (sources.user_db_home && !sources.user_db_home->empty()) return *sources.user_db_home;
  return std::nullopt;
}

std::optional<std::filesystem::path> data_home(const HomeSources& sources) {
  // A relative or empty $XDG_DATA_HOME is passed over for home/.local/share.
  if (sources.xdg_data_home && !sources.xdg_data_home->empty() &&
      std::filesystem::path(*sources.xdg_data_home).is_absolute()) {
    return *sources.xdg_data_home;
  }
  auto home = home_dir(sources);
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

std::optional<std::filesystem::path> resolve_data_dir_from(const HomeSources& sources) {
  auto base = data_home(sources);
  if (!base) return std::nullopt;
  return *base / data_dir_name("com", "Quendaro", "Brivola");
}

std::optional<std::filesystem::path> resolve_data_dir() {
  HomeSources sources{env("HOME"), std::nullopt, env("XDG_DATA_HOME")};
  // The user database is asked only when $HOME cannot serve.
  if (!sources.home_env || sources.home_env->empty()) sources.user_db_home = user_db_home();
  return resolve_data_dir_from(sources);
}

}  // namespace app
