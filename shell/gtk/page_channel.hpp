// One end of the stream between a window's process and its web view program
// (page_wire.hpp), on the GLib main loop of the thread that makes it: frames
// arrive in order on that loop, and frames sent wait in a queue while the
// socket is full, so neither side ever blocks on the other.
#pragma once

#include <glib.h>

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

  // Takes `fd`, a connected stream socket.
  PageChannel(int fd, OnFrame on_frame, OnClosed on_closed);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // Queues `frame`; nothing happens once the stream has ended.
  void send(const wire::Frame& frame);
  bool open() const { return fd_ >= 0; }
  // Ends the stream without a word to the callbacks.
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
  std::string out_;
  wire::FrameReader reader_;
  // Gone with this object: a callback that destroyed it stops reading.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell::gtk
