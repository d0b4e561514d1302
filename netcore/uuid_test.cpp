/*
 * Checks that parse reads every form, in either letter case, as one id printed in canonical form;
 * that each kind of fault gives its exact message; and that new_v4 sets the version and variant
 * digits.
 */
#include "netcore/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace netcore {
namespace {

// Every accepted form in the first test must print as this lower-case hyphenated text.
constexpr const char* kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, ReadsTheFourFormsAsTheSameId) {
  const char* forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E5504410B1426F9247BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "URN:Uuid:67E55044-10B1-426F-9247-BB680E5FE0C8",
  };
  for (const char* form : forms) {
    auto uuid = Uuid::parse(form);
    // ASSERT ends the test at the first rejected form and prints that form with the parser's
    // description.
    ASSERT_TRUE(uuid.has_value()) << form << ": " << uuid.error();
    EXPECT_EQ(uuid->to_string(), kCanonical) << form;
  }
}

TEST(Uuid, DescribesEachKindOfFault) {
  struct Case {
    const char* text;
    const char* description;
  };
  // The cases follow describe_fault's order of checks. "{" without a closing "}" is not stripped,
  // so the brace itself is the bad character at 1. A braced text without hyphens is not plain, so
  // it gets the group message. ñ starts at byte 36 after 35 valid bytes.
  const Case cases[] = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"abcde", "invalid length: expected length 32 for simple format, found 5"},
      {"67e5504410b1426f9247bb680e5fe0c8a",
       "invalid length: expected length 32 for simple format, found 33"},
      {"abz",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `z` at 3"},
      {"67e55044-10b1-426f-9247-bb680e5fe0cñ",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `ñ` at 36"},
      {"urn:uuid:67e55044 10b1",
       "invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found ` ` at 18"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `{` at 1"},
      {"67e55044-10b1-426f", "invalid group count: expected 5, found 3"},
      {"{67e5504410b1426f9247bb680e5fe0c8}", "invalid group count: expected 5, found 1"},
      {"67e55044-10b1-426f-9247-bb68-0e5fe0c8", "invalid group count: expected 5, found 6"},
      {"67e55044-10b1-426-f9247-bb680e5fe0c8",
       "invalid group length in group 3: expected 4, found 3"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8",
       "invalid group length in group 1: expected 8, found 7"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c",
       "invalid group length in group 5: expected 12, found 11"},
  };
  for (const Case& c : cases) {
    auto uuid = Uuid::parse(c.text);
    ASSERT_FALSE(uuid.has_value()) << c.text;
    EXPECT_EQ(uuid.error(), c.description) << c.text;
  }
}

TEST(Uuid, NewV4IsRandomWithVersionAndVariantBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string text = Uuid::new_v4().to_string();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 is the high digit of byte 6, which new_v4 sets to 4. Index 19 is the high digit of
    // byte 8, whose top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    seen.insert(text);
  }
  // All 64 texts must differ, since the 122 random bits make a repeat practically impossible.
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace netcore
