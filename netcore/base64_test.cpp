#include "netcore/base64.hpp"

#include <gtest/gtest.h>

namespace netcore {
namespace {

std::vector<unsigned char> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64, EncodesWithTheStandardAlphabetAndPadding) {
  EXPECT_EQ(base64_encode({}), "");
  EXPECT_EQ(base64_encode(bytes_of("f")), "Zg==");
  EXPECT_EQ(base64_encode(bytes_of("fo")), "Zm8=");
  EXPECT_EQ(base64_encode(bytes_of("foo")), "Zm9v");
  EXPECT_EQ(base64_encode(bytes_of("\xfb\xff\xbf")), "+/+/");
}

TEST(Base64, DecodesOnlyTheStrictForm) {
  EXPECT_EQ(base64_decode(""), bytes_of(""));
  EXPECT_EQ(base64_decode("Zg=="), bytes_of("f"));
  EXPECT_EQ(base64_decode("Zm8="), bytes_of("fo"));
  EXPECT_EQ(base64_decode("+/+/"), bytes_of("\xfb\xff\xbf"));
  for (const char* refused : {
           "Zg",      // padding left off
           "Zg=",     // padding cut short
           "Zg===",   // padding too long
           "Zm9v=",   // padding where none belongs
           "Zh==",    // unused low bits not zero
           "Zm8/=",   // a character after the padding would be
           "Zm9 v",   // a blank
           "Zm9v\n",  // a line break
           "-_8=",    // the URL-safe alphabet
           "Z",       // a lone character
           "Zg==Zg==",
       }) {
    EXPECT_EQ(base64_decode(refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace netcore
