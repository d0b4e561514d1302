/*
 * Reads and writes the export envelope as JSON. read_envelope runs a TextSource through
 * read_fields with the envelope's key table. Each field position is dispatched by a switch to
 * read_into, which stores the value given by read_string, read_u32 or read_kdf; read_kdf runs
 * read_fields again on the same source with its own table. Each field enum and its key array must
 * list the fields in the same order, since one index serves as both the key's position and the
 * switch case.
 */
#include "netcore/envelope.hpp"

#include "netcore/json/text_source.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/record_fields.hpp"

namespace netcore {

using json::Expected;
using json::Source;

namespace {

// The type name given to the number reader and used in both error texts below.
constexpr std::string_view kU32 = "u32";

Expected<std::uint32_t> read_u32(Source& source) {
  auto number = source.number(kU32);
  if (!number) return std::unexpected(source.fix(std::move(number.error())));
  // Only the unsigned 64-bit alternative is accepted, and only up to UINT32_MAX: 4294967295
  // passes, while 4294967296 fails the bound.
  if (const auto* u = std::get_if<std::uint64_t>(&*number); u && *u <= UINT32_MAX) {
    return static_cast<std::uint32_t>(*u);
  }
  const auto found = json::describe_number(*number);
  // A double alternative, as from 1.0 or 1e0, is reported as a wrong type; every other refused
  // number, such as an unsigned value over the bound, is reported as a wrong value.
  const auto message = std::holds_alternative<double>(*number)
                           ? json::invalid_type_message(found, kU32)
                           : json::invalid_value(found, kU32);
  return std::unexpected(source.fix(source.error(message)));
}

// Reads a record whose fields are all required, by key (object form) or by
// position (array form). `keys` holds the JSON keys in field order;
// `read_field` reads the value of the field at that position into the record.
template <class Record, std::size_t N, class ReadFieldFn>
Expected<Record> read_fields(Source& source, std::string_view expected, std::string_view length,
                             const std::string_view (&keys)[N], ReadFieldFn read_field) {
  // One record under construction plus a flag per field, all starting false, so duplicate and
  // missing fields can be told apart.
  struct Read {
    Record record;
    bool seen[N] = {};
  };
  const auto read_one = [&](Read& read, std::size_t field) -> Expected<void> {
    // Checked before reading, so a key seen twice is refused without overwriting the first value.
    if (read.seen[field]) {
      return std::unexpected(source.error(json::duplicate_field(keys[field])));
    }
    if (auto value = read_field(source, field, read.record); !value) {
      return std::unexpected(std::move(value.error()));
    }
    read.seen[field] = true;
    return {};
  };
  const auto on_object = [&](Source& s) -> Expected<Record> {
    Read read;
    // Maps a key to its field index by a linear search over the N keys; nullopt for a key not in
    // the table.
    const auto match = [&](std::string_view key) -> std::optional<std::size_t> {
      for (std::size_t field = 0; field < N; ++field) {
        if (key == keys[field]) return field;
      }
      return std::nullopt;
    };
    auto members = json::read_members(s, match, [&](std::size_t f) { return read_one(read, f); });
    if (!members) return std::unexpected(members.error());
    // Reports the first missing field in field order; for example, nonce is named before
    // ciphertext when both are absent.
    for (std::size_t field = 0; field < N; ++field) {
      if (!read.seen[field]) return std::unexpected(s.error(json::missing_field(keys[field])));
    }
    return std::move(read.record);
  };
  const auto on_array = [&](Source& s) -> Expected<Record> {
    Read read;
    // The array form takes values strictly by position; required_element gets the length text for
    // its error when the array ends early.
    for (std::size_t field = 0; field < N; ++field) {
      if (auto more = json::required_element(s, field, length); !more) {
        return std::unexpected(more.error());
      }
      if (auto value = read_one(read, field); !value) return std::unexpected(value.error());
    }
    return std::move(read.record);
  };
  return json::read_struct(source, expected, on_object, on_array);
}

// Stores a field's value once read.
template <class T, class ReadFn>
Expected<void> read_into(Source& source, T& slot, ReadFn read) {
  auto value = read(source);
  if (!value) return std::unexpected(std::move(value.error()));
  slot = std::move(*value);
  return {};
}

// The values double as indices into kKdfKeys and as the cases of read_kdf_field; kSalt, the last
// one, is reached through default.
enum KdfField : std::size_t { kAlg, kMemory, kPasses, kLanes, kSalt };
constexpr std::string_view kKdfKeys[] = {"alg", "m_kib", "t", "p", "salt"};

enum EnvelopeField : std::size_t { kFormat, kVersion, kKdf, kNonce, kCiphertext };
constexpr std::string_view kEnvelopeKeys[] = {"format", "version", "kdf", "nonce", "ciphertext"};

Expected<void> read_kdf_field(Source& s, std::size_t field, Kdf& kdf) {
  switch (field) {
    case kAlg:
      return read_into(s, kdf.alg, read_string);
    case kMemory:
      return read_into(s, kdf.m_kib, read_u32);
    case kPasses:
      return read_into(s, kdf.t, read_u32);
    case kLanes:
      return read_into(s, kdf.p, read_u32);
    default:
      return read_into(s, kdf.salt, read_string);
  }
}

Expected<void> read_envelope_field(Source& s, std::size_t field, Envelope& envelope) {
  switch (field) {
    case kFormat:
      return read_into(s, envelope.format, read_string);
    case kVersion:
      return read_into(s, envelope.version, read_u32);
    case kKdf:
      return read_into(s, envelope.kdf, read_kdf);
    case kNonce:
      return read_into(s, envelope.nonce, read_string);
    default:
      return read_into(s, envelope.ciphertext, read_string);
  }
}

}  // namespace

Expected<Kdf> read_kdf(Source& source) {
  return read_fields<Kdf>(source, "struct Kdf", "struct Kdf with 5 elements", kKdfKeys,
                          read_kdf_field);
}

Expected<Envelope> read_envelope(std::string_view text) {
  json::TextSource source(text);
  auto envelope =
      read_fields<Envelope>(source, "struct Envelope", "struct Envelope with 5 elements",
                            kEnvelopeKeys, read_envelope_field);
  if (!envelope) return envelope;
  // Checked only after a whole envelope was read; trailing text such as x or {} then turns the
  // success into an error.
  if (auto end = source.finish(); !end) return std::unexpected(end.error());
  return envelope;
}

std::string write_envelope(const Envelope& envelope) {
  // Keys are written in the order of kEnvelopeKeys and kKdfKeys, so read_envelope reads the output
  // back into an equal Envelope.
  json::Writer w(json::Layout::pretty);
  w.begin_object();
  w.key("format");
  w.string(envelope.format);
  w.key("version");
  w.unsigned_integer(envelope.version);
  w.key("kdf");
  w.begin_object();
  w.key("alg");
  w.string(envelope.kdf.alg);
  w.key("m_kib");
  w.unsigned_integer(envelope.kdf.m_kib);
  w.key("t");
  w.unsigned_integer(envelope.kdf.t);
  w.key("p");
  w.unsigned_integer(envelope.kdf.p);
  w.key("salt");
  w.string(envelope.kdf.salt);
  w.end_object();
  w.key("nonce");
  w.string(envelope.nonce);
  w.key("ciphertext");
  w.string(envelope.ciphertext);
  w.end_object();
  return w.take();
}

}  // namespace netcore
