// What a window and its web view say to each other when the web view runs as a
// program of its own (brivola-webview): the frames on the stream between the
// two processes and their byte form. No toolkit here.
//
// A frame is its size (4 bytes, little-endian: the bytes after these four),
// one byte of kind, then its fields in order: numbers as 8 bytes little-endian,
// texts as their size (4 bytes) and their bytes, an optional value as one byte
// 0 (absent) or 1 followed by the value. A frame is read whole or refused
// whole: an unknown kind, a field cut short, bytes left over, a flag other than
// 0 or 1, or a size over the reader's limit (kMaxFrameBytes unless it is given
// its own) ends the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/context/assets.hpp"

namespace shell::wire {

inline constexpr std::size_t kMaxFrameBytes = 64u << 20;

// The web view program's exit status when its web process (WebKit's, which
// runs the page) ended without being told to: the page is gone with it.
inline constexpr int kWebProcessEndedStatus = 3;

// From the window to the web view.

// The first frame: what to show and how (see PageViewSpec).
struct Load {
  std::string scheme;
  std::string url;
  std::string bridge_script;
  std::string message_handler;
};

// Run a script in the page, without an answer.
struct RunScript {
  std::string script;
};

// Run an expression in the page; the answer is a QueryResult with the same id.
struct Query {
  std::uint64_t id = 0;
  std::string script;
};

// The answer to Serve: the file, or nothing (not found).
struct Served {
  std::uint64_t id = 0;
  std::optional<ui::PageResponse> page;
};

// The answer to the page's Message.
struct Reply {
  std::uint64_t id = 0;
  std::string text;
};

// Show the page in this X window, an XEmbed socket of the window's.
struct Embed {
  std::uint64_t socket = 0;
};

// Whether the web view still answers, while its window shows it: answered at
// once by a Pong with the same id. Its web process is checked with a Query.
struct Ping {
  std::uint64_t id = 0;
};

// From the web view to the window.

// The page asks for a file of its scheme.
struct Serve {
  std::uint64_t id = 0;
  std::string path;
};

// The page posted a message: its text, or nothing when it posted something
// else; `page_uri` is the document it came from. Answered by a Reply.
struct Message {
  std::uint64_t id = 0;
  std::optional<std::string> text;
  std::string page_uri;
};

// A new document has replaced the page.
struct Committed {};

// The document has finished loading, or failed to.
struct Loaded {};

// The value of a Query's expression as JSON text, or nothing.
struct QueryResult {
  std::uint64_t id = 0;
  std::optional<std::string> json;
};

// Where screen readers find the page: the accessible id of the plug
// ("bus name:object path"), which the window's socket embeds.
struct Accessible {
  std::string id;
};

// The answer to Ping, sent as soon as the frame is read.
struct Pong {
  std::uint64_t id = 0;
};

using Frame = std::variant<Load, RunScript, Query, Served, Reply, Embed, Serve, Message, Committed,
                           Loaded, QueryResult, Accessible, Ping, Pong>;

// The bytes of `frame` on the stream.
std::string encode(const Frame& frame);

// Whether `id` has the form of an Accessible frame's id: a D-Bus bus name
// (unique, such as ":1.42", or well-known), a colon and an object path. The
// accessibility library aborts the whole process on anything else.
bool is_accessible_id(std::string_view id);

// Cuts a stream into frames.
class FrameReader {
 public:
  // Frames over `max_frame` bytes end the stream.
  explicit FrameReader(std::size_t max_frame = kMaxFrameBytes) : max_frame_(max_frame) {}
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole frame, nothing when more bytes are needed, or the reason
  // the stream cannot be read (after which it never can).
  std::expected<std::optional<Frame>, std::string> next();

 private:
  std::size_t max_frame_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::optional<std::string> broken_;
};

}  // namespace shell::wire
