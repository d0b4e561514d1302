/*
 * Seals a profile list into the text of an export file, opens such text back into a list, and
 * merges an imported list into a stored one. Sealing draws a fresh salt and nonce, derives a key
 * at the given cost, encrypts the compact JSON list and writes an Envelope with every binary field
 * in Base64. Opening first runs read_sealed_profiles, whose checks need no key, then derives from
 * the file's own salt and cost, decrypts and parses. encrypt and decrypt share one fixed
 * associated data, and both callers wipe the key right after the cipher step.
 */
#include "netcore/export_file.hpp"

#include <sodium.h>

#include <map>
#include <optional>

#include "netcore/base64.hpp"
#include "netcore/key_derivation.hpp"
#include "netcore/sodium_init.hpp"

namespace netcore {

namespace {

// Authenticated with every ciphertext and never stored: a file sealed under
// other associated data does not open. Changing it makes every existing file
// unreadable.
constexpr std::string_view kAssociatedData = "brivola-export";
// Pins the length the header documents; editing the text to another length fails the build.
static_assert(kAssociatedData.size() == 14);

// Poly1305 tag size: a ciphertext is always its plaintext plus this many bytes.
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// The nonce array and the Secret are handed to libsodium with no length, so the header's sizes
// must equal the cipher's.
static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

const unsigned char* ad_bytes() {
  return reinterpret_cast<const unsigned char*>(kAssociatedData.data());
}

// Unicode scalar values of UTF-8 text: the bytes that begin a sequence.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Bytes of the form 10xxxxxx continue a sequence; any other byte starts one. "ñ" is C3 B1: C3
    // counts, B1 does not, so seven of them are 14 bytes but 7 scalars.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::optional<std::vector<unsigned char>> encrypt(const Secret& key,
                                                  std::span<const unsigned char> nonce,
                                                  std::string_view plaintext) {
  // libsodium aborts the process on a longer message rather than fail.
  if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) return std::nullopt;
  // Sized for plaintext plus tag; the resize below trims to the length libsodium reports.
  std::vector<unsigned char> ciphertext(plaintext.size() + kTagBytes);
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      ciphertext.data(), &length, reinterpret_cast<const unsigned char*>(plaintext.data()),
      plaintext.size(), ad_bytes(), kAssociatedData.size(), nullptr, nonce.data(), key.data());
  ciphertext.resize(length);
  return ciphertext;
}

std::optional<std::string> decrypt(const Secret& key, const SealedProfiles& sealed) {
  // A ciphertext shorter than the tag cannot hold one, and this check keeps the subtraction below
  // from wrapping.
  if (sealed.ciphertext.size() < kTagBytes) return std::nullopt;
  std::string plaintext(sealed.ciphertext.size() - kTagBytes, '\0');
  unsigned long long length = 0;
  // Nonzero means the tag did not verify: a wrong password, another salt or cost, any changed byte
  // or other associated data all land here.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plaintext.data()), &length, nullptr,
          sealed.ciphertext.data(), sealed.ciphertext.size(), ad_bytes(), kAssociatedData.size(),
          sealed.nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  plaintext.resize(length);
  return plaintext;
}

}  // namespace

Result<std::string> seal_profiles(std::span<const Profile> profiles, std::string_view password,
                                  const KdfCost& cost) {
  // Counted in scalars, so "ññññññññ" (16 bytes, 8 scalars) passes and "abcdefg" does not.
  if (scalar_count(password) < kMinPasswordChars) {
    return invalid("la contraseña debe tener al menos 8 caracteres");
  }
  ensure_sodium();
  std::array<unsigned char, kSaltBytes> salt;
  randombytes_buf(salt.data(), salt.size());
  std::array<unsigned char, kNonceBytes> nonce;
  randombytes_buf(nonce.data(), nonce.size());

  auto key = derive_key(password, salt, cost.m_kib, cost.t, cost.p);
  if (!key) return std::unexpected(std::move(key.error()));
  auto ciphertext = encrypt(*key, nonce, write_profile_list(profiles));
  // Wiped before the result is checked, so the key is zeroed on the failure path too.
  key->wipe();
  if (!ciphertext) return invalid("fallo al cifrar");

  // The envelope records the cost actually used, so a file sealed at a test cost opens at that
  // cost.
  return write_envelope(Envelope{
      .format = std::string(kExportFormat),
      .version = kExportVersion,
      .kdf = Kdf{.alg = std::string(kKdfAlgorithm),
                 .m_kib = cost.m_kib,
                 .t = cost.t,
                 .p = cost.p,
                 .salt = base64_encode(salt)},
      .nonce = base64_encode(nonce),
      .ciphertext = base64_encode(*ciphertext),
  });
}

Result<SealedProfiles> read_sealed_profiles(std::string_view file) {
  // Every unreadable file gives the same error; the reader's text is dropped.
  auto envelope = read_envelope(file);
  if (!envelope) return fail(Decrypt{});
  const Kdf& kdf = envelope->kdf;
  // Checked before the bounds, so a file with a wrong version and a huge m_kib reports the format.
  if (envelope->format != kExportFormat || envelope->version != kExportVersion ||
      kdf.alg != kKdfAlgorithm) {
    return invalid("formato de exportación no reconocido");
  }
  if (kdf.m_kib > kMaxKdfMemoryKib || kdf.t > kMaxKdfPasses) {
    return invalid("parámetros KDF fuera de rango");
  }
  auto salt = base64_decode(kdf.salt);
  if (!salt) return fail(Decrypt{});
  auto nonce = base64_decode(envelope->nonce);
  if (!nonce) return fail(Decrypt{});
  auto ciphertext = base64_decode(envelope->ciphertext);
  if (!ciphertext) return fail(Decrypt{});
  // Checked only after all three decodes, so bad Base64 in any field outranks a wrong length. The
  // salt's length is left to the key derivation.
  if (nonce->size() != kNonceBytes) return fail(Decrypt{});

  SealedProfiles sealed{.cost = {kdf.m_kib, kdf.t, kdf.p},
                        .salt = std::move(*salt),
                        .nonce = {},
                        .ciphertext = std::move(*ciphertext)};
  std::copy(nonce->begin(), nonce->end(), sealed.nonce.begin());
  return sealed;
}

Result<std::vector<Profile>> open_profiles(std::string_view file, std::string_view password) {
  auto sealed = read_sealed_profiles(file);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // Uses the file's own salt and cost, already bounded; a refusal such as zero passes, zero lanes
  // or a short salt passes its error through.
  auto key = derive_key(password, sealed->salt, sealed->cost.m_kib, sealed->cost.t, sealed->cost.p);
  if (!key) return std::unexpected(std::move(key.error()));
  ensure_sodium();
  auto plaintext = decrypt(*key, *sealed);
  key->wipe();
  // Every decryption failure becomes the same Decrypt, so a wrong password and a damaged file look
  // alike.
  if (!plaintext) return fail(Decrypt{});
  auto profiles = read_profile_list(*plaintext);
  if (!profiles) return fail(Json{std::move(profiles.error())});
  return std::move(*profiles);
}

std::vector<Profile> merge_profiles(std::vector<Profile> stored, std::vector<Profile> imported) {
  std::vector<Profile> merged = std::move(stored);
  // The position of the first profile with each id; a replacement keeps the
  // id, so the positions stay right as the list grows.
  std::map<Uuid, std::size_t> first;
  // emplace keeps the first index when stored ids repeat, so only the first copy is ever replaced.
  for (std::size_t i = 0; i < merged.size(); ++i) first.emplace(merged[i].id, i);
  for (Profile& profile : imported) {
    // A new id is registered at the index push_back will give it. With stored A,B,C,B bis and
    // imported D1,B nuevo,E,D2: D1 goes to 4, B nuevo replaces 1, E goes to 5, D2 overwrites 4,
    // giving A, B nuevo, C, B bis, D2, E.
    const auto [at, added] = first.emplace(profile.id, merged.size());
    if (added) {
      merged.push_back(std::move(profile));
    } else {
      merged[at->second] = std::move(profile);
    }
  }
  return merged;
}

}  // namespace netcore
