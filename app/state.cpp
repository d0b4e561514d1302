/*
 * Gives each AppState's hotkey map a hash seeded from std::random_device, with two draws joined
 * into one 64-bit seed.
 */
#include "app/state.hpp"

#include <random>

namespace app {

std::size_t SeededHash::operator()(std::uint32_t key) const {
  // splitmix64's finaliser over the seeded key.
  std::uint64_t z = seed + key + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<std::size_t>(z ^ (z >> 31));
}

std::uint64_t random_hash_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) | device();
}

AppState::AppState(std::filesystem::path dir)
    : data_dir(std::move(dir)), hotkeys(HotkeyMap(0, SeededHash{random_hash_seed()})) {}

}  // namespace app
