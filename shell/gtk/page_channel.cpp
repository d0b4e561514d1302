#include "shell/gtk/page_channel.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace shell::gtk {

PageChannel::PageChannel(int fd, OnFrame on_frame, OnClosed on_closed, std::size_t max_frame)
    : fd_(fd),
      on_frame_(std::move(on_frame)),
      on_closed_(std::move(on_closed)),
      max_frame_(max_frame),
      reader_(max_frame) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  in_watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                            &on_readable, this);
}

PageChannel::~PageChannel() {
  *alive_ = false;
  close();
}

void PageChannel::close() {
  if (in_watch_ != 0) g_source_remove(in_watch_);
  if (out_watch_ != 0) g_source_remove(out_watch_);
  in_watch_ = out_watch_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::deque<std::string>().swap(out_);
  sent_ = queued_ = 0;
  reader_ = wire::FrameReader(max_frame_);
}

void PageChannel::send(const wire::Frame& frame) {
  if (fd_ < 0) return;
  std::string bytes = wire::encode(frame);
  if (queued_ + bytes.size() > kMaxQueuedBytes) {
    return end("the other side does not read: " + std::to_string(queued_) +
               " bytes wait for it, and " + std::to_string(bytes.size()) + " more would");
  }
  queued_ += bytes.size();
  out_.push_back(std::move(bytes));
  if (out_watch_ == 0 && !flush()) return;
  if (!out_.empty() && out_watch_ == 0) {
    out_watch_ = g_unix_fd_add(fd_, G_IO_OUT, &on_writable, this);
  }
}

// Writes what the socket takes; false once the stream has ended.
bool PageChannel::flush() {
  while (!out_.empty()) {
    const std::string& first = out_.front();
    const ssize_t sent = ::send(fd_, first.data() + sent_, first.size() - sent_, MSG_NOSIGNAL);
    if (sent > 0) {
      sent_ += static_cast<std::size_t>(sent);
      queued_ -= static_cast<std::size_t>(sent);
      if (sent_ == first.size()) {
        out_.pop_front();
        sent_ = 0;
      }
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    end(std::string("cannot write: ") + std::strerror(errno));
    return false;
  }
  return true;
}

gboolean PageChannel::on_writable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PageChannel*>(data);
  if (!self->flush()) return G_SOURCE_REMOVE;
  if (!self->out_.empty()) return G_SOURCE_CONTINUE;
  self->out_watch_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean PageChannel::on_readable(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<PageChannel*>(data);
  char buffer[64 * 1024];
  // A bounded amount at a time: a side that writes without end must not hold
  // the loop. What is left wakes this watch again.
  // The frames that came before the stream's end still count.
  std::optional<std::string> ended;
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got <= 0) {
      ended = got == 0 ? "the stream ended" : std::string("cannot read: ") + std::strerror(errno);
      break;
    }
    self->reader_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  const std::weak_ptr<bool> alive = self->alive_;
  while (true) {
    auto next = self->reader_.next();
    if (!next) {
      self->end("unreadable frame: " + next.error());
      return G_SOURCE_REMOVE;
    }
    if (!*next) break;
    self->on_frame_(std::move(**next));
    // The callback may have closed the stream or destroyed this object.
    if (alive.expired() || self->fd_ < 0) return G_SOURCE_REMOVE;
  }
  if (!ended) return G_SOURCE_CONTINUE;
  self->end(*ended);
  return G_SOURCE_REMOVE;
}

void PageChannel::end(const std::string& reason) {
  if (fd_ < 0) return;
  // Removing the watch that is calling this one is allowed; it then returns
  // G_SOURCE_REMOVE to no effect.
  close();
  if (!on_closed_) return;
  // Told from the loop, never from inside send(), so that the owner may end
  // itself there.
  struct Closed {
    std::weak_ptr<bool> alive;
    OnClosed* on_closed;
    std::string reason;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto* closed = static_cast<Closed*>(data);
        if (!closed->alive.expired()) (*closed->on_closed)(closed->reason);
        return G_SOURCE_REMOVE;
      },
      new Closed{alive_, &on_closed_, reason},
      [](gpointer data) { delete static_cast<Closed*>(data); });
}

}  // namespace shell::gtk
