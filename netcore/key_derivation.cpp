#include "netcore/key_derivation.hpp"

#include <argon2.h>
#include <sodium.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace netcore {

namespace {

// The refusals in the order the user is told of them; libargon2 tests the
// salt first, so its own checks only back these up.
std::optional<std::string_view> refusal(std::size_t password_size, std::size_t salt_size,
                                        std::uint32_t m_kib, std::uint32_t t, std::uint32_t p) {
  if (m_kib < ARGON2_MIN_MEMORY || m_kib < std::uint64_t{8} * p) return "memory cost is too small";
  if (t < ARGON2_MIN_TIME) return "time cost is too small";
  if (p < ARGON2_MIN_LANES) return "not enough threads";
  if (p > ARGON2_MAX_LANES) return "too many threads";
  if (salt_size < ARGON2_MIN_SALT_LENGTH) return "salt is too short";
  if (salt_size > ARGON2_MAX_SALT_LENGTH) return "salt is too long";
  if (password_size > ARGON2_MAX_PWD_LENGTH) return "password is too long";
  return std::nullopt;
}

// libargon2 starts one thread per lane for each of the four slices of every
// pass. With few blocks per slice the starts cost more than the parallel work
// gains (a 1 GiB file with 131072 lanes takes five times as long on eight
// threads as on one), so such a derivation runs on one thread.
std::uint32_t thread_count(std::uint32_t m_kib, std::uint32_t lanes) {
  constexpr std::uint64_t kMinBlocksPerSlice = 256;
  if (m_kib / (std::uint64_t{4} * lanes) < kMinBlocksPerSlice) return 1;
  const std::uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(lanes, cores);
}

// libargon2's own texts, in the lower case of the reasons above.
std::string reason_of(int code) {
  std::string text = argon2_error_message(code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

// libargon2 leaves what it worked on in its own stack frames, the final
// hashing of the key among them; the frames of a call are gone once it
// returns but their bytes stay below the caller's. Wiping that much of the
// stack under the frame that called it clears them on every way out.
constexpr std::size_t kDerivationStackBytes = 64 * 1024;

class StackWipe {
 public:
  StackWipe() = default;
  StackWipe(const StackWipe&) = delete;
  StackWipe& operator=(const StackWipe&) = delete;
  ~StackWipe() { sodium_stackzero(kDerivationStackBytes); }
};

}  // namespace

Result<Secret> derive_key(std::string_view password, std::span<const unsigned char> salt,
                          std::uint32_t m_kib, std::uint32_t t, std::uint32_t p) {
  if (auto reason = refusal(password.size(), salt.size(), m_kib, t, p)) {
    return invalid(std::string(*reason));
  }
  Secret key(kKeyBytes);
  const StackWipe wipe_after;
  argon2_context context{};
  context.out = key.data();
  context.outlen = static_cast<std::uint32_t>(key.size());
  // libargon2 only reads the password and the salt; its flags stay at the
  // default, which leaves the caller's buffers alone.
  context.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.t_cost = t;
  context.m_cost = m_kib;
  context.lanes = p;
  context.threads = thread_count(m_kib, p);
  context.version = ARGON2_VERSION_13;
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int result = argon2_ctx(&context, Argon2_id);
  if (result != ARGON2_OK) return invalid(reason_of(result));
  return key;
}

}  // namespace netcore
