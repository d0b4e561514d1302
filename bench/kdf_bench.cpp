// The export's key derivation (Argon2id, 65536 KiB, 3 passes, 1 lane) beside
// libargon2's own command-line program `argon2` with the same parameters, and
// the whole export and import of 1,000 profiles at that cost. Both derivations
// must give the same key; the program's figure includes starting it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "bench/fixtures.hpp"
#include "netcore/export_file.hpp"
#include "netcore/key_derivation.hpp"

// Passed to posix_spawnp so argon2 runs with this process's environment.
extern char** environ;

namespace {

// Its UTF-8 bytes reach both derivations unchanged: derive_key takes the view, and argon2 reads
// the same bytes from its input.
constexpr std::string_view kPassword = "contraseña de prueba";
// The program takes the salt as text.
constexpr std::string_view kSalt = "sal-de-16-bytes!";
constexpr auto kCost = netcore::kExportKdfCost;

// The salt's text bytes, the same 16 that argon2 gets as its argument.
std::span<const unsigned char> salt_bytes() {
  return {reinterpret_cast<const unsigned char*>(kSalt.data()), kSalt.size()};
}

// Writes lower case, high nibble first: a byte 0x3c becomes "3c", the form of argon2's raw output.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xF]);
  }
  return out;
}

// Runs `argon2` with the password on its standard input; its raw hex output,
// or none when it cannot be run.
std::optional<std::string> run_argon2_program() {
  const std::string m = std::to_string(kCost.m_kib), t = std::to_string(kCost.t),
                    p = std::to_string(kCost.p), salt(kSalt);
  // The salt comes first, then the id variant, the passes, the memory in KiB, the lanes, a 32-byte
  // output, and -r for the bare hex hash.
  const char* argv[] = {"argon2", salt.c_str(), "-id", "-t", t.c_str(), "-k",   m.c_str(),
                        "-p",     p.c_str(),    "-l",  "32", "-r",      nullptr};
  // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 actions give the child its
  // own copies as standard input and output.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, "argon2", &actions, nullptr, const_cast<char**>(argv), environ);
  // The parent then closes the child's ends, so reading out[0] sees end of file once argon2 exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The password is written only after a successful start. Closing in[1] afterwards ends argon2's
  // input.
  if (spawned == 0) {
    (void)!::write(in[1], kPassword.data(), kPassword.size());
  }
  ::close(in[1]);
  std::string output;
  char buffer[256];
  // Reads until end of file even when the start failed. The write end is already closed then, so
  // the read ends at once before the failure is reported.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An exit by signal or a non-zero status gives none. Trailing newlines and spaces are trimmed so
  // the text compares with hex().
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

void BM_DeriveKey(benchmark::State& state) {
  for (auto _ : state) {
    auto key = netcore::derive_key(kPassword, salt_bytes(), kCost.m_kib, kCost.t, kCost.p);
    if (!key) state.SkipWithError(netcore::error_message(key.error()).c_str());
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->UseRealTime();

// The expected key is derived once, outside the timed loop. Each iteration starts a new process,
// so its time includes the program's start. A missing program or a different key skips the
// benchmark and stops the loop.
void BM_Argon2Program(benchmark::State& state) {
  const auto key = netcore::derive_key(kPassword, salt_bytes(), kCost.m_kib, kCost.t, kCost.p);
  const std::string expected = hex(key->data(), key->size());
  for (auto _ : state) {
    const auto output = run_argon2_program();
    if (!output) {
      state.SkipWithError("argon2 cannot be run (Debian package argon2)");
      break;
    }
    if (*output != expected) {
      state.SkipWithError("argon2 gives another key");
      break;
    }
  }
}
BENCHMARK(BM_Argon2Program)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<netcore::Profile>& profiles() {
  // Parsed once and shared by both benchmarks, which keeps parsing out of their timings.
  static const auto list = *netcore::read_profile_list(bench::profiles_fixture());
  return list;
}

void BM_SealProfiles(benchmark::State& state) {
  for (auto _ : state) {
    auto file = netcore::seal_profiles(profiles(), kPassword);
    if (!file) state.SkipWithError(netcore::error_message(file.error()).c_str());
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_SealProfiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenProfiles(benchmark::State& state) {
  // Sealed once before the loop, so only opening is timed.
  const std::string file = *netcore::seal_profiles(profiles(), kPassword);
  for (auto _ : state) {
    auto opened = netcore::open_profiles(file, kPassword);
    if (!opened) state.SkipWithError(netcore::error_message(opened.error()).c_str());
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_OpenProfiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
