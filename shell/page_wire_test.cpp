/*
 * Round-trips one frame of every kind through encode and FrameReader under several ways of cutting
 * the stream, checks that each malformed frame gives its reason and leaves the reader broken,
 * checks a reader's own size limit, and checks the accessible id forms.
 */
#include "shell/page_wire.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace shell::wire {
namespace {

// The body holds a zero byte and 0xff, so it cannot pass for text.
ui::PageResponse page() {
  return ui::PageResponse{.path = "/index.html",
                          .body = {'<', 0, 0xff, '>'},
                          .mime_type = "text/html",
                          .content_security_policy = "default-src 'self'"};
}

// One frame of each kind, with the values that are easy to get wrong: empty
// and absent texts, bytes that are not text, the largest number.
std::vector<Frame> every_kind() {
  ui::PageResponse without_policy = page();
  without_policy.content_security_policy.reset();
  return {
      Load{"brivola", "brivola://localhost/index.html", "window.x = 1;", "brivola"},
      RunScript{""},
      Query{UINT64_MAX, "document.title"},
      Served{1, page()},
      Served{2, without_policy},
      Served{3, std::nullopt},
      Reply{4, R"({"ok":null})"},
      Embed{0x1e00007},
      Serve{5, "/assets/index.js"},
      Message{6, std::string("{\"cmd\":\"x\"}\n\0", 13), "brivola://localhost/"},
      Message{7, std::nullopt, ""},
      Committed{},
      Loaded{},
      QueryResult{8, "true"},
      QueryResult{9, std::nullopt},
      Accessible{":1.7:/org/a11y/atspi/accessible/12"},
      Ping{0},
      Pong{UINT64_MAX},
  };
}

TEST(PageWire, EveryKindReadsBackAsItWasWrittenHoweverTheStreamIsCut) {
  const auto frames = every_kind();
  std::string stream;
  for (const auto& frame : frames) stream += encode(frame);
  // The stream is fed whole, one byte at a time and seven bytes at a time, so sizes and fields
  // arrive split part-way.
  for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE(piece);
    FrameReader reader;
    std::vector<std::string> read;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      reader.feed(std::string_view(stream).substr(at, piece));
      while (true) {
        // One piece may complete several frames, so next is called until it asks for more bytes.
        auto next = reader.next();
        ASSERT_TRUE(next) << next.error();
        if (!*next) break;
        // Comparing re-encoded bytes checks every field at once.
        read.push_back(encode(**next));
      }
    }
    ASSERT_EQ(read.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(read[i], encode(frames[i])) << "frame " << i;
      // Byte 4 is the kind byte, just after the 4-byte size.
      EXPECT_EQ(read[i][4], static_cast<char>(frames[i].index()));
    }
  }
}

TEST(PageWire, RefusesAMalformedFrameAndStaysBroken) {
  const std::string reply = encode(Reply{1, "ab"});  // size 1+8+4+2 = 15
  const auto with_size = [](std::uint32_t size, std::string body) {
    std::string out;
    // Writes the size little-endian as given, so the cases can state sizes that do not match their
    // bodies.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(size >> (8 * i)));
    return out + body;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  // Text cut short keeps 14 of the Reply's 15 body bytes, so its 2-byte text lacks one; number cut
  // short is kind 5, Embed, with 2 of its 8 number bytes; bytes left over adds one byte to a whole
  // Reply body; the flag case is kind 10, QueryResult, with id 0 and a flag byte of 2.
  const Case cases[] = {
      {"empty frame", with_size(0, ""), "a frame of 0 bytes"},
      {"over the limit", with_size(kMaxFrameBytes + 1, ""), "a frame of 67108865 bytes"},
      {"unknown kind", with_size(1, "\x0e"), "a frame of unknown kind 14"},
      {"text cut short", with_size(14, reply.substr(4, 14)), "a field is cut short"},
      {"number cut short", with_size(3, std::string("\x05\1\2", 3)), "a field is cut short"},
      {"bytes left over", with_size(16, reply.substr(4) + "!"), "bytes left over after the fields"},
      {"flag neither 0 nor 1", with_size(10, std::string("\x0a", 1) + std::string(8, '\0') + "\2"),
       "a flag is neither 0 nor 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameReader reader;
    reader.feed(c.bytes);
    auto next = reader.next();
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error(), c.reason);
    // A well-formed frame fed after the fault is still refused with the first reason.
    reader.feed(reply);
    next = reader.next();
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error(), c.reason);
  }
}

TEST(PageWire, AReaderRefusesFramesOverItsOwnLimit) {
  const std::string frame = encode(RunScript{std::string(100, 'x')});
  // A limit one byte below the frame's body size refuses it; the body size itself, in enough, is
  // accepted.
  FrameReader small(frame.size() - 5);
  small.feed(frame);
  auto next = small.next();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), "a frame of " + std::to_string(frame.size() - 4) + " bytes");
  FrameReader enough(frame.size() - 4);
  enough.feed(frame);
  next = enough.next();
  ASSERT_TRUE(next && *next);
}

TEST(PageWire, AccessibleIdsAreABusNameAColonAndAnObjectPath) {
  // "a." and 253 more bytes make a 255-byte name, the longest allowed; the case with one more b is
  // 256.
  const std::string long_name = "a." + std::string(253, 'b');
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {
      {":1.7:/org/a11y/atspi/accessible/12", true},
      {":1.7:/", true},
      {"org.a11y.Bus:/org/a11y/atspi/accessible/root", true},
      {"a-b._c:/x_1/Y", true},
      {":1.2-3:/a", true},
      {long_name + ":/", true},
      {long_name + "b:/", false},  // 256 bytes
      {"x:y", false},
      {"", false},
      {":", false},
      {":1.7", false},
      {":1.7:", false},
      {"org:/a", false},     // one element
      {":1:/a", false},      // one element
      {"org..a:/a", false},  // empty element
      {".org.a:/a", false},
      {"org.a.:/a", false},
      {"org.1a:/a", false},  // a digit starts a well-known element
      {"org.a b:/a", false},
      {"org.é:/a", false},
      {":1.7:/a/", false},   // slash at the end
      {":1.7://a", false},   // empty element
      {":1.7:/a-b", false},  // no dash in paths
      {":1.7:a", false},     // relative
      {":1.7:/a:b", false},
      {std::string(":1.7:/a\0b", 9), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_accessible_id(c.id), c.valid) << c.id;
  }
}

}  // namespace
}  // namespace shell::wire
