// One end of the stream between a window's process and its web view program
// (page_wire.hpp), on the GLib main loop of the thread that makes it: frames
// arrive in order on that loop, and frames sent wait in a queue while the
// socket is full, so neither side ever blocks on the other. Either side may
// fail: a frame over the reader's limit, or more waiting for the other side
// than the queue's bound, ends the stream.
#pragma once

#include <glib.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "shell/page_wire.hpp"

namespace shell::gtk {

class PageChannel {
 public:
  using OnFrame = std::function<void(wire::Frame frame)>;
  // The stream has ended (the other side closed it or died) or could not be
  // read: the reason, for the log. Told from the loop, after the fact.
  using OnClosed = std::function<void(const std::string& reason)>;

  // What may wait for a side that does not read before the stream ends: many
  // times the page's largest file, a small part of a page's memory.
  static constexpr std::size_t kMaxQueuedBytes = 8u << 20;

  // Takes `fd`, a connected stream socket. Frames coming in over `max_frame`
  // bytes end the stream.
  PageChannel(int fd, OnFrame on_frame, OnClosed on_closed,
              std::size_t max_frame = wire::kMaxFrameBytes);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Queues `frame`; nothing happens once the stream has ended. Past the
  // queue's bound the stream ends (told to OnClosed, from the loop).
  void send(const wire::Frame& frame);
  bool open() const { return fd_ >= 0; }
  // Bytes waiting for the other side.
  std::size_t queued() const { return queued_; }
  // Ends the stream without a word to the callbacks, and gives its buffers'
  // memory back.
  void close();

 private:
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);
  static gboolean on_writable(gint fd, GIOCondition condition, gpointer data);
  bool flush();
  void end(const std::string& reason);

  int fd_;
  OnFrame on_frame_;
  OnClosed on_closed_;
  guint in_watch_ = 0;
  guint out_watch_ = 0;
  // Frames waiting, the first one sent up to `sent_`: each byte is copied
  // once, however the socket takes them.
  std::deque<std::string> out_;
  std::size_t sent_ = 0;
  std::size_t queued_ = 0;
  std::size_t max_frame_;
  wire::FrameReader reader_;
  // Gone with this object: a callback that destroyed it stops reading.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell::gtk
