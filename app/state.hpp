// AppState: the back end's shared state, made by setup and kept by the shell
// for the life of the process. Its mutable fields sit behind locks that may be
// nested only in this order: apply_lock, then current_ssid. The hotkeys lock is
// never held while waiting for the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/poison_mutex.hpp"
#include "netcore/exec.hpp"
#include "netcore/uuid.hpp"

namespace app {

// Hashes shortcut ids with a seed drawn at random once per map, so the
// bucket layout cannot be predicted from the keys.
struct SeededHash {
  std::uint64_t seed;
  std::size_t operator()(std::uint32_t key) const;
};

std::uint64_t random_hash_seed();

using HotkeyMap = std::unordered_map<std::uint32_t, netcore::Uuid, SeededHash>;

struct AppState {
  explicit AppState(std::filesystem::path dir);

  const std::filesystem::path data_dir;  // profiles.json, settings.json, history.json
  PoisonMutex<HotkeyMap> hotkeys;        // global-shortcut id -> profile id
  PoisonMutex<> apply_lock;              // held for a whole apply
  PoisonMutex<std::optional<std::string>> current_ssid;  // the Wi-Fi name last seen
  // Comes when the application is asked to end: no apply starts after it, an
  // administrator prompt still open is closed, the watcher stops.
  netcore::Cancellation ending;
};

}  // namespace app
