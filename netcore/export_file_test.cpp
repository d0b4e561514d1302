/*
 * Tests the export file from both ends: round trips, a fresh salt and nonce per export, the
 * standard cost, password length counted in characters, the order in which import failures are
 * reported, plaintexts that are not profile lists, the cost bounds, a file kept from earlier, and
 * the merge. Helpers seal at a cheap cost, seal arbitrary plaintext under the same associated
 * data, open a file down to its raw plaintext, and edit a parsed Envelope and write it back. Each
 * import case therefore starts from one good file and changes one thing. Errors are compared as
 * the messages the page would see.
 */
#include "netcore/export_file.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "netcore/base64.hpp"
#include "netcore/key_derivation.hpp"

namespace netcore {
namespace {

// Small enough for the suite to stay fast; the file format is the same.
constexpr KdfCost kCheap{8, 1, 1};
constexpr std::string_view kPassword = "contraseña segura";
// Expected texts as error_message renders them: Invalid errors carry the "configuración inválida:
// " prefix, and Decrypt is this fixed text.
constexpr std::string_view kDecrypt = "contraseña incorrecta o archivo dañado";
constexpr std::string_view kFormat = "configuración inválida: formato de exportación no reconocido";
constexpr std::string_view kBounds = "configuración inválida: parámetros KDF fuera de rango";
// What export and import authenticate besides the ciphertext; pinned here
// because a change would make every existing file unreadable.
constexpr std::string_view kAssociatedData = "brivola-export";

// Throws on a bad list, so a broken fixture fails the test instead of yielding an empty list.
std::vector<Profile> profiles(std::string_view json) {
  auto list = read_profile_list(json);
  if (!list) throw std::runtime_error(list.error().message());
  return std::move(*list);
}

// Built once; escaped quotes, non-ASCII text, a null gateway and absent optional members all go
// through the round trip.
const std::vector<Profile>& fixture() {
  // The second profile's prefix is one an apply would refuse; the file keeps it.
  static const auto list = profiles(
      R"([{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"Casa \"1\"","color":"#ff0000",)"
      R"("adapter":"Wi-Fi","ipv4":{"mode":"dhcp"},"dns":{"mode":"manual","servers":["1.1.1.1"]},)"
      R"("rules":[{"kind":"wifiSsid","ssid":"Red ñ"}],"autoApply":true,"hotkey":"Alt+1"},)"
      R"({"id":"a0c4e2d6-1b3f-4a5c-9e7d-0f2b4d6e8a1c","name":"Oficina","adapter":"Ethernet",)"
      R"("ipv4":{"mode":"static","address":"10.0.0.5","prefix":40,"gateway":null},)"
      R"("dns":{"mode":"auto"}}])");
  return list;
}

// Throws rather than returning a Result, so tests that need a good file can use its text directly.
std::string seal(std::span<const Profile> list, std::string_view password = kPassword,
                 const KdfCost& cost = kCheap) {
  auto file = seal_profiles(list, password, cost);
  if (!file) throw std::runtime_error(error_message(file.error()));
  return std::move(*file);
}

// A file whose ciphertext holds any plaintext, sealed as an export would.
std::string seal_text(std::string_view plaintext, std::string_view password = kPassword) {
  // Follows seal_profiles step by step but takes raw plaintext. This puts text that is not a
  // profile list under a valid tag; the 16 is the tag size.
  std::array<unsigned char, kSaltBytes> salt;
  randombytes_buf(salt.data(), salt.size());
  std::array<unsigned char, kNonceBytes> nonce;
  randombytes_buf(nonce.data(), nonce.size());
  auto key = derive_key(password, salt, kCheap.m_kib, kCheap.t, kCheap.p);
  std::vector<unsigned char> ciphertext(plaintext.size() + 16);
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      ciphertext.data(), nullptr, reinterpret_cast<const unsigned char*>(plaintext.data()),
      plaintext.size(), reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
      kAssociatedData.size(), nullptr, nonce.data(), key->data());
  // Positional aggregate: format, version, kdf (alg, m_kib, t, p, salt), nonce, ciphertext.
  return write_envelope({"brivola-export",
                         1,
                         {"argon2id", kCheap.m_kib, kCheap.t, kCheap.p, base64_encode(salt)},
                         base64_encode(nonce),
                         base64_encode(ciphertext)});
}

// The plaintext inside a file, opened as an import would.
std::string open_text(std::string_view file, std::string_view password = kPassword) {
  // Dereferences without checks, so it expects a file that passes read_sealed_profiles. It skips
  // read_profile_list to show the exact bytes sealed.
  auto sealed = read_sealed_profiles(file);
  auto key = derive_key(password, sealed->salt, sealed->cost.m_kib, sealed->cost.t, sealed->cost.p);
  std::string plaintext(sealed->ciphertext.size() - 16, '\0');
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plaintext.data()), nullptr, nullptr,
          sealed->ciphertext.data(), sealed->ciphertext.size(),
          reinterpret_cast<const unsigned char*>(kAssociatedData.data()), kAssociatedData.size(),
          sealed->nonce.data(), key->data()) != 0) {
    // A marker that cannot equal any compared plaintext, so a failed open shows as a plain
    // mismatch.
    return "(does not open)";
  }
  return plaintext;
}

Envelope envelope_of(std::string_view file) {
  auto envelope = read_envelope(file);
  if (!envelope) throw std::runtime_error(envelope.error().message());
  return std::move(*envelope);
}

// Parses, applies one change and writes back, so the rest of the file stays valid and only the
// changed field can trip a check.
std::string edited(std::string_view file, const std::function<void(Envelope&)>& edit) {
  Envelope envelope = envelope_of(file);
  edit(envelope);
  return write_envelope(envelope);
}

// "ok" or the error's message, as the page would see it.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok" : error_message(result.error());
}

// Base64 of `size` bytes, each `fill`.
std::string base64_of(std::size_t size, unsigned char fill = 0) {
  // Used for fields whose length matters but whose content does not.
  return base64_encode(std::vector<unsigned char>(size, fill));
}

// The Base64 text with one byte of its decoded form changed.
std::string flip_byte(std::string_view text, std::size_t index) {
  auto bytes = *base64_decode(text);
  // XOR with 0x01 flips the lowest bit; at() throws if the index is past the decoded size.
  bytes.at(index) ^= 0x01;
  return base64_encode(bytes);
}

TEST(ExportFile, RoundTripKeepsEveryProfileInOrder) {
  const std::string file = seal(fixture());
  auto opened = open_profiles(file, kPassword);
  ASSERT_TRUE(opened) << error_message(opened.error());
  // Profile equality covers every member, so any field lost or reordered in the JSON fails here.
  EXPECT_EQ(*opened, fixture());
  // The plaintext is the compact list, and the associated data is fixed.
  EXPECT_EQ(open_text(file), write_profile_list(fixture()));
}

// No profiles still gives a valid file whose plaintext is "[]", and it opens to an empty list.
TEST(ExportFile, EmptyListIsSealedAsAnEmptyArray) {
  const std::string file = seal({});
  EXPECT_EQ(open_text(file), "[]");
  auto opened = open_profiles(file, kPassword);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

// Same list and password twice: a random salt and nonce make every Base64 field differ.
TEST(ExportFile, EveryExportHasItsOwnSaltAndNonce) {
  const Envelope first = envelope_of(seal(fixture()));
  const Envelope second = envelope_of(seal(fixture()));
  EXPECT_NE(first.kdf.salt, second.kdf.salt);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.ciphertext, second.ciphertext);
}

TEST(ExportFile, ExportUsesTheStandardCost) {
  // Without a cost argument, kExportKdfCost applies.
  auto file = seal_profiles(fixture(), kPassword);
  ASSERT_TRUE(file);
  const Envelope envelope = envelope_of(*file);
  EXPECT_EQ(envelope.format, "brivola-export");
  EXPECT_EQ(envelope.version, 1u);
  EXPECT_EQ(envelope.kdf.alg, "argon2id");
  EXPECT_EQ(envelope.kdf.m_kib, 65536u);
  EXPECT_EQ(envelope.kdf.t, 3u);
  EXPECT_EQ(envelope.kdf.p, 1u);
  // 16 bytes are five 3-byte groups plus one byte, which gives 24 characters ending in two '='.
  EXPECT_EQ(envelope.kdf.salt.size(), 24u);
  EXPECT_TRUE(envelope.kdf.salt.ends_with("=="));
  EXPECT_EQ(base64_decode(envelope.kdf.salt)->size(), 16u);
  // 24 bytes are eight full groups: 32 characters and no padding.
  EXPECT_EQ(envelope.nonce.size(), 32u);
  EXPECT_EQ(outcome(open_profiles(*file, kPassword)), "ok");
}

TEST(ExportFile, PasswordNeedsEightCharactersNotBytes) {
  const std::string refused =
      "configuración inválida: la contraseña debe tener al menos 8 caracteres";
  // Seven "ñ" make 14 bytes but only 7 characters, so they are refused; the eight below, 16 bytes,
  // pass.
  EXPECT_EQ(outcome(seal_profiles(fixture(), "ñññññññ", kCheap)), refused);  // 14 bytes
  EXPECT_EQ(outcome(seal_profiles(fixture(), "abcdefg", kCheap)), refused);
  EXPECT_EQ(outcome(seal_profiles(fixture(), "", kCheap)), refused);
  EXPECT_EQ(outcome(seal_profiles(fixture(), "ññññññññ", kCheap)), "ok");
}

TEST(ExportFile, PasswordIsUsedUnchanged) {
  const std::string file = seal(fixture(), "  con blancos  ");
  EXPECT_EQ(outcome(open_profiles(file, "  con blancos  ")), "ok");
  // Trimming changes the password, so the derived key differs and the tag fails.
  EXPECT_EQ(outcome(open_profiles(file, "con blancos")), kDecrypt);
}

TEST(ExportFile, WrongOrEmptyPasswordDoesNotOpen) {
  const std::string file = seal(fixture());
  EXPECT_EQ(outcome(open_profiles(file, "contraseña segurA")), kDecrypt);
  // Import has no length rule: the empty password is derived from and only the tag refuses it.
  EXPECT_EQ(outcome(open_profiles(file, "")), kDecrypt);
}

struct ImportCase {
  std::string name;
  // Built from the good file each time, so the cases share no state.
  std::function<std::string(const std::string&)> file;  // from a good file
  std::string_view message;
};

std::function<std::string(const std::string&)> edit(std::function<void(Envelope&)> change) {
  return [change](const std::string& file) { return edited(file, change); };
}

TEST(ExportFile, ImportFailuresInTheOrderOfTheChecks) {
  // Listed in check order. Cases that break two checks at once ("format before bounds", "bounds
  // before Base64", "nonce length before the derivation") show which check wins.
  const ImportCase cases[] = {
      {"empty file", [](const std::string&) { return std::string(); }, kDecrypt},
      {"not JSON", [](const std::string&) { return std::string("brivola"); }, kDecrypt},
      {"no nonce",
       [](const std::string& f) {
         Envelope e = envelope_of(f);
         // Written by hand because Envelope cannot leave out a member; the kdf array is also the
         // wrong type, and either way the result is Decrypt.
         return fmt::format(R"({{"format":"{}","version":1,"kdf":["argon2id",8,1,1,"{}"],)"
                            R"("ciphertext":"{}"}})",
                            e.format, e.kdf.salt, e.ciphertext);
       },
       kDecrypt},
      {"trailing text", [](const std::string& f) { return f + "\n}"; }, kDecrypt},
      {"version 2", edit([](Envelope& e) { e.version = 2; }), kFormat},
      {"format in other case", edit([](Envelope& e) { e.format = "Brivola-Export"; }), kFormat},
      {"other algorithm", edit([](Envelope& e) { e.kdf.alg = "argon2i"; }), kFormat},
      {"format before bounds", edit([](Envelope& e) {
         // Version 0 fails the format check, so the huge m_kib never reaches the bounds check.
         e.version = 0;
         e.kdf.m_kib = 4294967295u;
       }),
       kFormat},
      {"memory above bound", edit([](Envelope& e) { e.kdf.m_kib = 1048577; }), kBounds},
      {"passes above bound", edit([](Envelope& e) { e.kdf.t = 11; }), kBounds},
      {"bounds before Base64", edit([](Envelope& e) {
         // The bounds check rejects t before the unreadable salt is decoded.
         e.kdf.t = 4294967295u;
         e.kdf.salt = "*";
       }),
       kBounds},
      {"unpadded salt", edit([](Envelope& e) { e.kdf.salt.erase(e.kdf.salt.find('=')); }),
       kDecrypt},
      {"nonce with a blank", edit([](Envelope& e) { e.nonce.insert(4, " "); }), kDecrypt},
      {"ciphertext with a line break", edit([](Envelope& e) { e.ciphertext.insert(4, "\n"); }),
       kDecrypt},
      {"nonce of 23 bytes", edit([](Envelope& e) { e.nonce = base64_of(23); }), kDecrypt},
      {"nonce of 25 bytes", edit([](Envelope& e) { e.nonce = base64_of(25); }), kDecrypt},
      {"nonce length before the derivation", edit([](Envelope& e) {
         // The 23-byte nonce is refused before any derivation, so the zero passes never produce
         // their own error.
         e.nonce = base64_of(23);
         e.kdf.t = 0;
       }),
       kDecrypt},
      {"no passes", edit([](Envelope& e) { e.kdf.t = 0; }),
       "configuración inválida: time cost is too small"},
      {"no lanes", edit([](Envelope& e) { e.kdf.p = 0; }),
       "configuración inválida: not enough threads"},
      {"memory below the lanes'", edit([](Envelope& e) {
         // Argon2 needs at least 8 KiB per lane, 32 for four lanes, so 31 is refused by the
         // derivation.
         e.kdf.m_kib = 31;
         e.kdf.p = 4;
       }),
       "configuración inválida: memory cost is too small"},
      {"salt of 7 bytes", edit([](Envelope& e) { e.kdf.salt = base64_of(7); }),
       "configuración inválida: salt is too short"},
      {"changed ciphertext byte",
       edit([](Envelope& e) { e.ciphertext = flip_byte(e.ciphertext, 3); }), kDecrypt},
      {"changed tag byte", edit([](Envelope& e) {
         // The last decoded byte lies in the tag, so this damages the tag itself.
         e.ciphertext = flip_byte(e.ciphertext, base64_decode(e.ciphertext)->size() - 1);
       }),
       kDecrypt},
      {"changed salt byte", edit([](Envelope& e) { e.kdf.salt = flip_byte(e.kdf.salt, 0); }),
       kDecrypt},
      {"changed nonce byte", edit([](Envelope& e) { e.nonce = flip_byte(e.nonce, 23); }), kDecrypt},
      {"other parameters", edit([](Envelope& e) { e.kdf.m_kib = 16; }), kDecrypt},
      {"ciphertext shorter than its tag", edit([](Envelope& e) { e.ciphertext = base64_of(15); }),
       kDecrypt},
      {"empty ciphertext", edit([](Envelope& e) { e.ciphertext.clear(); }), kDecrypt},
  };
  // One good file for all cases; the assert proves each failure comes from its edit.
  const std::string good = seal(fixture());
  ASSERT_EQ(outcome(open_profiles(good, kPassword)), "ok");
  for (const auto& c : cases) {
    // The case name is printed on a mismatch, since the messages repeat across cases.
    EXPECT_EQ(outcome(open_profiles(c.file(good), kPassword)), c.message) << c.name;
  }
}

TEST(ExportFile, PlaintextThatIsNoProfileListIsAJsonError) {
  // An object, empty text, an element missing members and trailing text. The expected message is
  // the reader's own on the same text, so open_profiles adds nothing to it.
  for (const std::string_view plaintext : {R"({"id":1})", "", "[{}]", "[] x"}) {
    auto opened = open_profiles(seal_text(plaintext), kPassword);
    ASSERT_FALSE(opened) << plaintext;
    ASSERT_TRUE(std::holds_alternative<Json>(opened.error())) << plaintext;
    EXPECT_EQ(error_message(opened.error()), read_profile_list(plaintext).error().message());
  }
  // The same path with a valid empty list succeeds, so the failures above come from the list
  // reader.
  EXPECT_EQ(outcome(open_profiles(seal_text("[]"), kPassword)), "ok");
}

TEST(ExportFile, CostBoundsAreCheckedBeforeAnyDerivation) {
  const std::string good = seal(fixture());
  // Only read_sealed_profiles runs here, so a cost at the limits, with 131072 lanes, is accepted
  // without ever being derived.
  auto at_bounds = read_sealed_profiles(edited(good, [](Envelope& e) {
    e.kdf.m_kib = 1048576;
    e.kdf.t = 10;
    e.kdf.p = 131072;
  }));
  ASSERT_TRUE(at_bounds) << error_message(at_bounds.error());
  EXPECT_EQ(at_bounds->cost.m_kib, 1048576u);
  EXPECT_EQ(at_bounds->cost.t, 10u);
  EXPECT_EQ(at_bounds->cost.p, 131072u);
  EXPECT_EQ(at_bounds->salt.size(), kSaltBytes);
  // One above each bound is refused, with no derivation run.
  EXPECT_EQ(outcome(read_sealed_profiles(edited(good, [](Envelope& e) { e.kdf.m_kib = 1048577; }))),
            kBounds);
  EXPECT_EQ(outcome(read_sealed_profiles(edited(good, [](Envelope& e) { e.kdf.t = 11; }))),
            kBounds);
}

TEST(ExportFile, FileWithFourLanesImports) {
  // Enough memory per lane for the lanes to run on several threads.
  const std::string file = seal(fixture(), kPassword, {4096, 1, 4});
  EXPECT_EQ(envelope_of(file).kdf.p, 4u);
  auto opened = open_profiles(file, kPassword);
  ASSERT_TRUE(opened) << error_message(opened.error());
  EXPECT_EQ(*opened, fixture());
}

// Written once by this code; it must open for as long as the format lasts.
constexpr std::string_view kKeptFile =
    "{\n"
    "  \"format\": \"brivola-export\",\n"
    "  \"version\": 1,\n"
    "  \"kdf\": {\n"
    "    \"alg\": \"argon2id\",\n"
    "    \"m_kib\": 8,\n"
    "    \"t\": 1,\n"
    "    \"p\": 1,\n"
    "    \"salt\": \"8vxiI1raS2o/8baFfn2syA==\"\n"
    "  },\n"
    "  \"nonce\": \"P1ldtvp3BWIqlo5TVMvaKpbaxnSfDtrI\",\n"
    "  \"ciphertext\": \""
    "PTjGeMwBCS6BnF0zJDfTcf/CwC1SR4uf154H4GxJ1vkvlsqrc5vVswATUgatJB+3Xj3gRcujMnXn"
    "EO+fHQBXz/Saas6ild+z2n8kjOaOcQATe7V119MlsCJw4alQWUbOIQfuulmY4Vax2cZfNUwKSQP2"
    "oKY6UsLlr0KaziRwjguxlc1JbXZxYcXC9Y7XyEdHl+NDlZO/o6AClcl+XoT2qvUp61EujBAE3E2E"
    "1nnS1RQN6MKbq9WvQnn3wRaPnKAwbwj45owKGwNO9G0xwbvaCJmZnIn1/m2V9kikWVCm4paEmAXH"
    "b7AWbi6K2k8EOsRM7TFJetdtdmamVXwfahmrGO6IR8oCNQUKU2QWhujGC+hB+lZF4/sIryTXSz0w"
    "PIdUXSI5funTYUl/Rs4KnQb7kQGymzAqiNLlQPxtlMbt4r9VJ7tulypkuZmAfLfE3c7fy+vL7dLU"
    "klHCM4EVPR915k5qSDkGh1Lu/MPhRFyEz/KfICKXsLEl9KssF3cClclvpT8Qrj27QpXHyf99XHF/"
    "Q3xxmMofddsvjmWZAJm/bGb7q2I3hFtT52SkdmWauKCOOQNU7WVedK624nychgMR5oV7Tzyvy9OD"
    "N+DPqhL2SV+JlfMLFq1BJ+HamYCb4V8oE/BS0B3eXwxJ3vSM1g/TCXg4aBD07gU="
    "\"\n"
    "}";

// A fixed file, password and expected list pin the format, associated data and derivation: a
// change to any of them fails this test.
TEST(ExportFile, FileWrittenEarlierStillOpens) {
  auto opened = open_profiles(kKeptFile, "contraseña de siempre");
  ASSERT_TRUE(opened) << error_message(opened.error());
  EXPECT_EQ(*opened, fixture());
}

// The fewest members the reader accepts, with the id and name set by the caller.
Profile named(std::string_view id, std::string_view name) {
  Profile p = profiles(fmt::format(R"([{{"id":"{}","name":"{}","adapter":"en0",)"
                                   R"("ipv4":{{"mode":"dhcp"}},"dns":{{"mode":"auto"}}}}])",
                                   id, name))
                  .front();
  return p;
}

std::vector<std::string> names(const std::vector<Profile>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.name);
  return out;
}

TEST(MergeProfiles, ReplacesInPlaceAndAppendsNewOnesInFileOrder) {
  constexpr std::string_view a = "00000000-0000-4000-8000-00000000000a";
  constexpr std::string_view b = "00000000-0000-4000-8000-00000000000b";
  constexpr std::string_view c = "00000000-0000-4000-8000-00000000000c";
  constexpr std::string_view d = "00000000-0000-4000-8000-00000000000d";
  constexpr std::string_view e = "00000000-0000-4000-8000-00000000000e";
  // B appears twice in the stored list, so the test can show that only its first copy is replaced.
  const std::vector<Profile> stored = {named(a, "A"), named(b, "B"), named(c, "C"),
                                       named(b, "B bis")};
  const std::vector<Profile> imported = {named(d, "D1"), named(b, "B nuevo"), named(e, "E"),
                                         named(d, "D2")};
  // B's first copy is replaced, its second stays; D, new, is appended once and
  // its later entry takes the place of the earlier.
  EXPECT_EQ(names(merge_profiles(stored, imported)),
            (std::vector<std::string>{"A", "B nuevo", "C", "B bis", "D2", "E"}));
  // An empty import leaves the stored list as it was.
  EXPECT_EQ(names(merge_profiles(stored, {})), names(stored));
  // Into an empty list D1 is appended and then replaced by D2, so D keeps the first position.
  EXPECT_EQ(names(merge_profiles({}, imported)), (std::vector<std::string>{"D2", "B nuevo", "E"}));
}

}  // namespace
}  // namespace netcore
