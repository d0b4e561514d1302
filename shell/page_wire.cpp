/*
 * Turns frames into bytes and back for the stream between a window and its web view process.
 * encode writes the kind byte and the fields with a Writer, then puts a 4-byte size in front;
 * FrameReader buffers fed bytes, waits for a whole frame, checks its size and kind, and lets
 * read_fields pull the fields through a Reader. write_fields and read_fields must agree field by
 * field for each kind, and the kind is the variant index. Any fault leaves the reader broken for
 * good, and its buffer is compacted as frames are consumed.
 */
#include "shell/page_wire.hpp"

#include <type_traits>

namespace shell::wire {
namespace {

// The kinds of frame: the variant's index, as one byte.
constexpr std::size_t kKinds = std::variant_size_v<Frame>;
// The largest index, kKinds - 1, must fit in the one kind byte.
static_assert(kKinds < 256);

// The frame size and every text size take this many bytes on the stream.
constexpr std::size_t kSizeBytes = 4;
// 256 KiB: a FrameReader buffer whose capacity grew past this is freed when read to its end
// instead of kept.
constexpr std::size_t kKeptBufferBytes = 256u << 10;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// A bus name: at most 255 bytes, two or more non-empty elements separated by
// dots, of [A-Za-z0-9_-]; a unique name starts with a colon, and the elements
// of a well-known one do not start with a digit.
bool is_bus_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  const bool unique = name.front() == ':';
  // A unique name's colon is not part of its first element, so ":1.7" is checked as "1.7", with
  // digits allowed at the start of elements.
  if (unique) name.remove_prefix(1);
  int elements = 0;
  while (true) {
    const std::size_t dot = name.find('.');
    const std::string_view element = name.substr(0, dot);
    if (element.empty()) return false;
    if (!unique && element.front() >= '0' && element.front() <= '9') return false;
    for (const char c : element) {
      if (!is_name_char(c)) return false;
    }
    ++elements;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  // A single element such as "org" or ":1" is refused here.
  return elements >= 2;
}

// An object path: "/", or "/" and non-empty elements of [A-Za-z0-9_]
// separated by single slashes, without one at the end.
bool is_object_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  // The root path "/" alone is the one path with no elements.
  if (path.size() == 1) return true;
  path.remove_prefix(1);
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    if (element.empty()) return false;
    for (const char c : element) {
      // Paths take the bus name characters except the dash.
      if (c == '-' || !is_name_char(c)) return false;
    }
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// Builds a frame's bytes in the order its methods are called; nothing marks where one field ends
// except the sizes it writes.
class Writer {
 public:
  void number(std::uint64_t value) { fixed(value, 8); }
  void size(std::size_t value) { fixed(value, kSizeBytes); }
  void text(std::string_view value) {
    size(value.size());
    out_.append(value);
  }
  void flag(bool value) { out_.push_back(value ? '\1' : '\0'); }
  template <class T, class Fn>
  void optional(const std::optional<T>& value, Fn write) {
    flag(value.has_value());
    if (value) write(*value);
  }
  void kind(std::size_t index) { out_.push_back(static_cast<char>(index)); }
  std::string take() { return std::move(out_); }

 private:
  void fixed(std::uint64_t value, int bytes) {
    // Little-endian: a size of 15 becomes the bytes 0f 00 00 00.
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
  std::string out_;
};

// Reads the fields of one frame's body; the first fault stays.
class Reader {
 public:
  explicit Reader(std::string_view body) : in_(body) {}

  std::uint64_t number() { return fixed(8); }
  std::string text() {
    const std::size_t size = fixed(kSizeBytes);
    // After a fault nothing is consumed and the text is empty; every later read in the frame
    // returns an empty value too.
    if (!take(size)) return {};
    // take has already advanced at_, so the text's bytes are the size bytes just before it.
    std::string value(in_.substr(at_ - size, size));
    return value;
  }
  bool flag() {
    if (!take(1)) return false;
    const char value = in_[at_ - 1];
    // The fault is kept, but reading goes on so the caller can finish the frame and learn of it
    // from finish.
    if (value != '\0' && value != '\1') fault_ = "a flag is neither 0 nor 1";
    return value == '\1';
  }
  template <class Fn>
  auto optional(Fn read) -> std::optional<decltype(read())> {
    if (!flag()) return std::nullopt;
    return read();
  }
  // The fault, if any; bytes left over are one.
  std::optional<std::string> finish() {
    if (!fault_ && at_ != in_.size()) fault_ = "bytes left over after the fields";
    return fault_;
  }

 private:
  bool take(std::size_t size) {
    if (fault_) return false;
    // Compares what is left instead of at_ + size, so a huge size read from the stream cannot wrap
    // around.
    if (in_.size() - at_ < size) {
      fault_ = "a field is cut short";
      return false;
    }
    at_ += size;
    return true;
  }
  std::uint64_t fixed(std::size_t bytes) {
    // A number or size cut short reads as 0 after recording the fault.
    if (!take(bytes)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(in_[at_ - bytes + i])} << (8 * i);
    }
    return value;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::optional<std::string> fault_;
};

void write_page(Writer& out, const ui::PageResponse& page) {
  out.text(page.path);
  // The body is raw bytes and goes as a text of the same length; read_page copies it back byte for
  // byte.
  out.text(std::string_view(reinterpret_cast<const char*>(page.body.data()), page.body.size()));
  out.text(page.mime_type);
  out.optional(page.content_security_policy, [&](const std::string& csp) { out.text(csp); });
}

ui::PageResponse read_page(Reader& in) {
  ui::PageResponse page;
  page.path = in.text();
  const std::string body = in.text();
  page.body.assign(body.begin(), body.end());
  page.mime_type = in.text();
  page.content_security_policy = in.optional([&] { return in.text(); });
  return page;
}

// Each kind's fields go in the order read_fields reads them; changing one side alone breaks every
// frame of that kind.
void write_fields(Writer& out, const Frame& frame) {
  std::visit(
      [&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, Load>) {
          out.text(f.scheme);
          out.text(f.url);
          out.text(f.bridge_script);
          out.text(f.message_handler);
        } else if constexpr (std::is_same_v<F, RunScript>) {
          out.text(f.script);
        } else if constexpr (std::is_same_v<F, Query>) {
          out.number(f.id);
          out.text(f.script);
        } else if constexpr (std::is_same_v<F, Served>) {
          out.number(f.id);
          out.optional(f.page, [&](const ui::PageResponse& page) { write_page(out, page); });
        } else if constexpr (std::is_same_v<F, Reply>) {
          out.number(f.id);
          out.text(f.text);
        } else if constexpr (std::is_same_v<F, Embed>) {
          out.number(f.socket);
        } else if constexpr (std::is_same_v<F, Serve>) {
          out.number(f.id);
          out.text(f.path);
        } else if constexpr (std::is_same_v<F, Message>) {
          out.number(f.id);
          out.optional(f.text, [&](const std::string& text) { out.text(text); });
          out.text(f.page_uri);
        } else if constexpr (std::is_same_v<F, QueryResult>) {
          out.number(f.id);
          out.optional(f.json, [&](const std::string& json) { out.text(json); });
        } else if constexpr (std::is_same_v<F, Accessible>) {
          out.text(f.id);
        } else if constexpr (std::is_same_v<F, Ping> || std::is_same_v<F, Pong>) {
          out.number(f.id);
        } else {
          // Committed and Loaded carry no fields: their frame is the size and the kind byte only.
          static_assert(std::is_same_v<F, Committed> || std::is_same_v<F, Loaded>);
        }
      },
      frame);
}

// Reads the fields for a kind already checked to be below kKinds; after a fault the remaining
// fields come back as zeros and empty texts, and only Reader::finish tells.
Frame read_fields(Reader& in, std::size_t kind) {
  switch (kind) {
    case 0: {
      Load f;
      f.scheme = in.text();
      f.url = in.text();
      f.bridge_script = in.text();
      f.message_handler = in.text();
      return f;
    }
    case 1:
      return RunScript{in.text()};
    case 2: {
      Query f;
      f.id = in.number();
      f.script = in.text();
      return f;
    }
    case 3: {
      Served f;
      f.id = in.number();
      f.page = in.optional([&] { return read_page(in); });
      return f;
    }
    case 4: {
      Reply f;
      f.id = in.number();
      f.text = in.text();
      return f;
    }
    case 5:
      return Embed{in.number()};
    case 6: {
      Serve f;
      f.id = in.number();
      f.path = in.text();
      return f;
    }
    case 7: {
      Message f;
      f.id = in.number();
      f.text = in.optional([&] { return in.text(); });
      f.page_uri = in.text();
      return f;
    }
    case 8:
      return Committed{};
    case 9:
      return Loaded{};
    case 10: {
      QueryResult f;
      f.id = in.number();
      f.json = in.optional([&] { return in.text(); });
      return f;
    }
    case 11:
      return Accessible{in.text()};
    case 12:
      return Ping{in.number()};
    default:  // 13: kinds beyond it were refused before
      return Pong{in.number()};
  }
}

// The kinds in read_fields follow the variant's order.
static_assert(std::is_same_v<std::variant_alternative_t<0, Frame>, Load>);
static_assert(std::is_same_v<std::variant_alternative_t<3, Frame>, Served>);
static_assert(std::is_same_v<std::variant_alternative_t<7, Frame>, Message>);
static_assert(std::is_same_v<std::variant_alternative_t<10, Frame>, QueryResult>);
static_assert(std::is_same_v<std::variant_alternative_t<11, Frame>, Accessible>);
static_assert(std::is_same_v<std::variant_alternative_t<12, Frame>, Ping>);
// A new kind changes this count and needs a new case in read_fields and a branch in write_fields.
static_assert(kKinds == 14);

}  // namespace

std::string encode(const Frame& frame) {
  Writer body;
  // The kind byte comes first in the body that the size counts.
  body.kind(frame.index());
  write_fields(body, frame);
  const std::string fields = body.take();
  Writer out;
  out.size(fields.size());
  // Reply{1, "ab"} gives a body of 1 + 8 + 4 + 2 = 15 bytes, so 19 bytes in all.
  return out.take() + fields;
}

bool is_accessible_id(std::string_view id) {
  // The path starts at the first colon after the name's first character (a
  // unique name's own colon).
  const std::size_t colon = id.empty() ? std::string_view::npos : id.find(':', 1);
  if (colon == std::string_view::npos) return false;
  return is_bus_name(id.substr(0, colon)) && is_object_path(id.substr(colon + 1));
}

std::expected<std::optional<Frame>, std::string> FrameReader::next() {
  // A broken reader repeats its first reason on every call, whatever is fed after.
  if (broken_) return std::unexpected(*broken_);
  const std::string_view waiting = std::string_view(buffer_).substr(start_);
  if (waiting.size() < kSizeBytes) return std::nullopt;
  std::size_t size = 0;
  for (std::size_t i = 0; i < kSizeBytes; ++i) {
    size |= std::size_t{static_cast<unsigned char>(waiting[i])} << (8 * i);
  }
  // A zero size is refused because every body holds at least its kind byte, which body[0] below
  // relies on.
  if (size == 0 || size > max_frame_) {
    broken_ = "a frame of " + std::to_string(size) + " bytes";
    return std::unexpected(*broken_);
  }
  // The size is known but the body has not all arrived; nothing is consumed, so the next call
  // reads the size again.
  if (waiting.size() - kSizeBytes < size) return std::nullopt;
  const std::string_view body = waiting.substr(kSizeBytes, size);
  const auto kind = static_cast<unsigned char>(body[0]);
  if (kind >= kKinds) {
    broken_ = "a frame of unknown kind " + std::to_string(kind);
    return std::unexpected(*broken_);
  }
  Reader in(body.substr(1));
  Frame frame = read_fields(in, kind);
  if (auto fault = in.finish()) {
    broken_ = *fault;
    return std::unexpected(*broken_);
  }
  start_ += kSizeBytes + size;
  // Drops what was read once it is most of the buffer. A buffer read to its
  // end gives its memory back: one large frame must not keep it for good.
  if (start_ == buffer_.size()) {
    // Swapping with a fresh string frees the large capacity, which clear alone would keep.
    if (buffer_.capacity() > kKeptBufferBytes) std::string().swap(buffer_);
    buffer_.clear();
    start_ = 0;
  } else if (start_ > buffer_.size() / 2) {
    // Erasing only once more than half is read means the unread bytes moved are never more than
    // those just dropped.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return frame;
}

}  // namespace shell::wire
