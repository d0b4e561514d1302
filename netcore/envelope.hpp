// The export file's record: one JSON object (`Envelope`) carrying the
// key-derivation parameters (`Kdf`), the nonce and the encrypted profile list,
// with its reader and its writer. The binary fields stay Base64 text here;
// what they must hold is checked by the export file's reader
// (netcore/export_file.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "netcore/json/source.hpp"

namespace netcore {

inline constexpr std::string_view kExportFormat = "brivola-export";
inline constexpr std::uint32_t kExportVersion = 1;
inline constexpr std::string_view kKdfAlgorithm = "argon2id";

// Key-derivation parameters; JSON keys `alg`, `m_kib`, `t`, `p`, `salt`.
struct Kdf {
  std::string alg;
  std::uint32_t m_kib = 0;  // memory in KiB
  std::uint32_t t = 0;      // passes
  std::uint32_t p = 0;      // lanes
  std::string salt;         // Base64
  bool operator==(const Kdf&) const = default;
};

// JSON keys `format`, `version`, `kdf`, `nonce`, `ciphertext`.
struct Envelope {
  std::string format;
  std::uint32_t version = 0;
  Kdf kdf;
  std::string nonce;       // Base64 of the nonce
  std::string ciphertext;  // Base64 of the encrypted list followed by its tag
  bool operator==(const Envelope&) const = default;
};

// Reads a `Kdf` at the source's position: an object whose members may come in
// any order (other keys are skipped; a key twice, a missing key or a value of
// the wrong type is refused), or an array of the five values in field order.
// The numbers must be plain integers from 0 to 4294967295: no fraction, no
// exponent, no sign. The values are not checked beyond their JSON type.
json::Expected<Kdf> read_kdf(json::Source& source);

// Reads a whole export file by the same rules as `read_kdf`, with nothing but
// white space after the object. The error is the JSON reader's; the import
// does not show it.
json::Expected<Envelope> read_envelope(std::string_view text);

// The file's text: pretty JSON, keys in field order, the members of `kdf`
// indented by four blanks, no line break at the end.
std::string write_envelope(const Envelope& envelope);

}  // namespace netcore
