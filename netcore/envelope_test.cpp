/*
 * Tests the envelope reader and writer against one fixed Envelope. They check the pretty text it
 * writes, the object, array and reordered forms it reads back as equal, and the values it keeps
 * although other checks would refuse them. They also check the texts it refuses and the bounds of
 * a 32-bit field.
 */
#include "netcore/envelope.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace netcore {
namespace {

const Envelope kEnvelope{
    .format = "brivola-export",
    .version = 1,
    .kdf = {.alg = "argon2id", .m_kib = 65536, .t = 3, .p = 1, .salt = "AAECAwQFBgcICQoLDA0ODw=="},
    .nonce = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX",
    .ciphertext = "3q2+7w==",
};

constexpr std::string_view kKdfObject =
    R"({"alg":"argon2id","m_kib":65536,"t":3,"p":1,"salt":"AAECAwQFBgcICQoLDA0ODw=="})";

// An envelope with the kdf object and the given members after it.
std::string with_kdf(std::string_view members, std::string_view kdf = kKdfObject) {
  // The doubled braces are literal braces, so the kdf text is followed directly by members, which
  // must begin with a comma; with_kdf("") leaves nonce and ciphertext out.
  return fmt::format(R"({{"format":"brivola-export","version":1,"kdf":{}{}}})", kdf, members);
}

const std::string kRest = R"(,"nonce":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYX","ciphertext":"3q2+7w==")";

TEST(Envelope, WritesThePrettyForm) {
  EXPECT_EQ(write_envelope(kEnvelope),
            "{\n"
            "  \"format\": \"brivola-export\",\n"
            "  \"version\": 1,\n"
            "  \"kdf\": {\n"
            "    \"alg\": \"argon2id\",\n"
            "    \"m_kib\": 65536,\n"
            "    \"t\": 3,\n"
            "    \"p\": 1,\n"
            "    \"salt\": \"AAECAwQFBgcICQoLDA0ODw==\"\n"
            "  },\n"
            "  \"nonce\": \"AAECAwQFBgcICQoLDA0ODxAREhMUFRYX\",\n"
            "  \"ciphertext\": \"3q2+7w==\"\n"
            "}");
}

TEST(Envelope, ReadsEveryAcceptedForm) {
  const std::string forms[] = {
      write_envelope(kEnvelope),
      with_kdf(kRest),
      // Any order, any white space, other keys skipped.
      " \n\t{ \"ciphertext\" : \"3q2+7w==\", \"extra\": [1, {\"x\": null}],"
      " \"nonce\":\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYX\", \"kdf\": {\"salt\":"
      " \"AAECAwQFBgcICQoLDA0ODw==\", \"p\": 1, \"t\": 3, \"other\": 2.5, \"m_kib\": 65536,"
      " \"alg\": \"argon2id\"}, \"version\": 1, \"format\": \"brivola-export\" } \r\n",
      // Arrays of the values in field order, each level on its own.
      R"(["brivola-export",1,["argon2id",65536,3,1,"AAECAwQFBgcICQoLDA0ODw=="],)"
      R"("AAECAwQFBgcICQoLDA0ODxAREhMUFRYX","3q2+7w=="])",
      with_kdf(kRest, R"(["argon2id",65536,3,1,"AAECAwQFBgcICQoLDA0ODw=="])"),
      // Escapes are read before the texts are compared.
      with_kdf(kRest).replace(2, 6, "\\u0066ormat"),
  };
  for (const auto& text : forms) {
    auto envelope = read_envelope(text);
    ASSERT_TRUE(envelope) << text << "\n" << envelope.error().message();
    // Every form must read back equal to kEnvelope, including the writer's own output.
    EXPECT_EQ(*envelope, kEnvelope) << text;
  }
}

TEST(Envelope, KeepsValuesThatLaterChecksRefuse) {
  // Reading checks only JSON types and the 32-bit range, so an unknown algorithm, zero passes and
  // lanes, an empty nonce and non-Base64 text are all kept.
  auto envelope =
      read_envelope(with_kdf(R"(,"nonce":"","ciphertext":"not base64")",
                             R"({"alg":"scrypt","m_kib":4294967295,"t":0,"p":0,"salt":"x"})"));
  ASSERT_TRUE(envelope) << envelope.error().message();
  EXPECT_EQ(envelope->kdf.alg, "scrypt");
  EXPECT_EQ(envelope->kdf.m_kib, 4294967295u);
  EXPECT_EQ(envelope->ciphertext, "not base64");
}

TEST(Envelope, RefusesWhatIsNotAnEnvelope) {
  // Offset 37 in with_kdf's text is the 1 of the version member: the brace, the format member with
  // its comma, and the version key with its colon come first. The empty array fails at its first
  // required element, and the last text is an array form one element short.
  const std::string refused[] = {
      "",
      "   ",
      "brivola",
      "null",
      "[]",
      with_kdf(kRest) + "x",
      with_kdf(kRest) + "{}",
      with_kdf(""),                            // nonce and ciphertext missing
      with_kdf(kRest + R"(,"nonce":"AAAA")"),  // a member twice
      with_kdf(R"(,"nonce":"AAAA","ciphertext":"AAAA")", R"({"alg":"argon2id"})"),
      with_kdf(kRest, R"({"alg":"argon2id","m_kib":65536,"t":3,"p":1,"salt":"AA==","t":3})"),
      with_kdf(kRest).replace(37, 1, "1.0"),  // "version":1.0
      with_kdf(kRest).replace(37, 1, "1e0"),
      with_kdf(kRest).replace(37, 1, "-1"),
      with_kdf(kRest).replace(37, 1, "-0"),
      with_kdf(kRest).replace(37, 1, "4294967296"),
      with_kdf(kRest).replace(37, 1, "\"1\""),
      with_kdf(kRest).replace(37, 1, "null"),
      with_kdf(R"(,"nonce":5,"ciphertext":"")"),
      with_kdf(kRest, "null"),
      with_kdf(kRest, R"(["argon2id",65536,3,1])"),           // an element short
      with_kdf(kRest, R"(["argon2id",65536,3,1,"AA==",0])"),  // an element over
      R"(["brivola-export",1,["argon2id",65536,3,1,"AA=="],"AAAA"])",
  };
  for (const auto& text : refused) {
    EXPECT_FALSE(read_envelope(text)) << text;
  }
}

TEST(Envelope, ReadsBoundaryIntegers) {
  // 4294967295 is UINT32_MAX, the largest value accepted; 0 is the smallest.
  auto envelope = read_envelope(with_kdf(kRest).replace(37, 1, "4294967295"));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->version, 4294967295u);
  envelope = read_envelope(with_kdf(kRest).replace(37, 1, "0"));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->version, 0u);
}

}  // namespace
}  // namespace netcore
