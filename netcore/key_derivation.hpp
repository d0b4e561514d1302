// The key of an export file: Argon2id over the password and the file's salt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "netcore/error.hpp"
#include "netcore/secret.hpp"

namespace netcore {

inline constexpr std::size_t kKeyBytes = 32;

// 32 bytes of Argon2id (version 19) over the password's UTF-8 bytes and the
// salt, with `m_kib` KiB of memory, `t` passes and `p` lanes; no secret, no
// associated data. The lanes are computed on at most as many threads as the
// machine has cores, and on one when they are too small to gain from more.
// The memory is taken for the call and given back, zeroed, after it.
//
// Parameters the derivation refuses give Invalid with the reason, tested in
// this order before any memory is taken:
//   m_kib below 8 or below 8 × p   "memory cost is too small"
//   t 0                            "time cost is too small"
//   p 0                            "not enough threads"
//   p above 16777215               "too many threads"
//   salt below 8 bytes             "salt is too short"
//   salt or password above 4 GiB   "salt is too long", "password is too long"
// A failure of the derivation itself (no memory, no thread) is Invalid with
// its reason as well.
Result<Secret> derive_key(std::string_view password, std::span<const unsigned char> salt,
                          std::uint32_t m_kib, std::uint32_t t, std::uint32_t p);

}  // namespace netcore
