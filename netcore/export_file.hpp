// The encrypted export file, as pure functions from bytes to bytes: a list of
// profiles sealed with a password into the file's text, and that text opened
// with the password back into the list; plus the merge of an imported list
// into the stored one. Reading and writing the file, the data folder and the
// replies to the page are the caller's.
//
// The file is an `Envelope` (netcore/envelope.hpp). The key is Argon2id over
// the password and a random 16-byte salt (netcore/key_derivation.hpp); the
// plaintext is the compact JSON array of the profiles, encrypted with
// XChaCha20-Poly1305 under the key and a random 24-byte nonce, with a fixed
// 14-byte associated data that is not stored in the file. The derived key
// lives only for the cipher step and is overwritten with zeros right after
// it, on every path. No function here logs, and no error text holds the
// password.
//
// The derivation takes 64 MiB and three passes on every export, and up to
// 1 GiB and ten passes on an import, so both belong on a blocking pool. An
// export job loads the profiles, calls seal_profiles and writes the text to
// the chosen path; an import job reads the file, calls open_profiles, and
// merges the result into profiles.json with merge_profiles (under the file's
// lock: update_profiles in netcore/store.hpp). A job that holds the password
// in a string of its own can move it into a `Secret` (netcore/secret.hpp),
// which zeroes it when the job ends.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/envelope.hpp"
#include "netcore/error.hpp"
#include "netcore/profile.hpp"

namespace netcore {

inline constexpr std::size_t kMinPasswordChars = 8;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kNonceBytes = 24;
// The bounds an imported file may ask of the key derivation.
inline constexpr std::uint32_t kMaxKdfMemoryKib = 1048576;
inline constexpr std::uint32_t kMaxKdfPasses = 10;

// What the key derivation costs.
struct KdfCost {
  std::uint32_t m_kib;  // memory in KiB
  std::uint32_t t;      // passes
  std::uint32_t p;      // lanes
};
// The cost of every export: 64 MiB, 3 passes, 1 lane.
inline constexpr KdfCost kExportKdfCost{65536, 3, 1};

// The text of a new export file holding `profiles` in their order, sealed with
// `password`, which is used unchanged. Every call draws its own salt and
// nonce. The cost is kExportKdfCost; tests pass a smaller one.
// Errors, in the order of the checks:
//   fewer than 8 characters (Unicode scalar values) in the password:
//     Invalid "la contraseña debe tener al menos 8 caracteres"
//   a refusal of the key derivation: its Invalid
//   a plaintext too long for the cipher: Invalid "fallo al cifrar"
Result<std::string> seal_profiles(std::span<const Profile> profiles, std::string_view password,
                                  const KdfCost& cost = kExportKdfCost);

// An export file that passed every check made before the key derivation.
struct SealedProfiles {
  KdfCost cost;
  std::vector<unsigned char> salt;
  std::array<unsigned char, kNonceBytes> nonce{};
  std::vector<unsigned char> ciphertext;  // the encrypted list followed by its tag
};

// Reads the file's bytes and makes the checks that need no key, in this order:
//   not an Envelope by its reading form (not JSON, empty, a member missing or
//     repeated, a wrong type, trailing text): Decrypt
//   `format` not "brivola-export", `version` not 1 or `kdf`.`alg` not
//     "argon2id": Invalid "formato de exportación no reconocido"
//   `m_kib` above 1048576 or `t` above 10: Invalid "parámetros KDF fuera de rango"
//   `salt`, `nonce` or `ciphertext` (decoded in that order) not strict
//     Base64: Decrypt
//   a nonce not of 24 bytes: Decrypt
// The cost is bounded here, so no file can make the derivation that follows
// take more than 1 GiB and 10 passes.
Result<SealedProfiles> read_sealed_profiles(std::string_view file);

// The profiles of an export file, in file order: read_sealed_profiles, then
//   a refusal of the key derivation (the password may be of any length, also
//     empty): its Invalid, e.g. "configuración inválida: time cost is too small"
//   a failed decryption or authentication (a wrong password, a changed byte,
//     a ciphertext shorter than its tag): Decrypt
//   a plaintext that is not a profile list: Json with the reader's text
// The profiles are not validated beyond what the reader checks.
Result<std::vector<Profile>> open_profiles(std::string_view file, std::string_view password);

// The stored list after an import: each imported profile, in file order,
// replaces the first profile of the list with the same id in its place, or is
// appended at the end, where a later imported profile with that id replaces
// it. Stored profiles whose ids the import does not hold stay in place.
std::vector<Profile> merge_profiles(std::vector<Profile> stored, std::vector<Profile> imported);

}  // namespace netcore
