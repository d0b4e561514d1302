#include "shell/gtk/page_process.hpp"

#include <poll.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/gtk/main_thread.hpp"

// Last: Xlib's macros (Status, None, …) would break the headers above.
#include <gtk/gtk-a11y.h>
#include <gtk/gtkx.h>

namespace shell::gtk {
namespace {

// The ended-signals of programs told to end and not yet seen to (main thread).
std::vector<netcore::Fd>& ending() {
  static auto* fds = new std::vector<netcore::Fd>();
  return *fds;
}

}  // namespace

Result<std::unique_ptr<PageProcess>> PageProcess::start(const PageViewSpec& spec) {
  auto started = start_web_view_program();
  if (!started) return shell_error(started.error());
  return adopt(*started, spec);
}

std::unique_ptr<PageProcess> PageProcess::adopt(const StartedWebView& started,
                                                const PageViewSpec& spec) {
  std::unique_ptr<PageProcess> page(new PageProcess(started));
  page->channel_->send(wire::Load{spec.scheme, spec.url, spec.bridge_script, spec.message_handler});
  return page;
}

PageProcess::PageProcess(const StartedWebView& started)
    : channel_(std::make_shared<PageChannel>(
          started.stream, [this](wire::Frame frame) { on_frame(std::move(frame)); },
          [this](const std::string& reason) { on_closed(reason); })) {
  // Readable once the program has ended, whoever reaps it. Not reaped yet,
  // the id is still this child's. By number: this C library's header declares
  // it outside extern "C".
  ended_.reset(static_cast<int>(::syscall(SYS_pidfd_open, started.pid, 0)));
  // The loop reaps the program whenever it ends, this object gone or not.
  g_child_watch_add(
      started.pid, +[](GPid, gint, gpointer) {}, nullptr);
}

PageProcess::~PageProcess() {
  *alive_ = false;
  GtkWidget* socket = socket_;
  detach();
  // The program sees its plug go and ends; the stream's end tells it too,
  // should the plug never have come.
  if (socket != nullptr) gtk_widget_destroy(socket);
  if (ended_.get() >= 0) {
    wait_for_ended(std::chrono::milliseconds(0));  // forgets those gone meanwhile
    ending().push_back(std::move(ended_));
  }
}

void PageProcess::wait_for_ended(std::chrono::milliseconds limit) {
  auto& fds = ending();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fds.empty()) {
    std::vector<pollfd> all;
    for (const auto& fd : fds) all.push_back({.fd = fd.get(), .events = POLLIN, .revents = 0});
    const auto left = std::max<std::chrono::milliseconds::rep>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
               .count());
    if (::poll(all.data(), all.size(), static_cast<int>(left)) < 0 && errno != EINTR) return;
    for (std::size_t i = all.size(); i-- > 0;) {
      if (all[i].revents != 0) fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (left == 0) return;
  }
}

void PageProcess::attach(GtkContainer* container, PageHost& host) {
  host_ = &host;
  socket_ = gtk_socket_new();
  // Keep the socket when the plug goes: this object decides when it does.
  g_signal_connect(socket_, "plug-removed", G_CALLBACK(+[](GtkSocket*, gpointer) { return TRUE; }),
                   nullptr);
  gtk_container_add(container, socket_);
  gtk_widget_show(socket_);
  // The socket needs an X window to embed into, the hidden window's too.
  gtk_widget_realize(socket_);
  channel_->send(wire::Embed{gtk_socket_get_id(GTK_SOCKET(socket_))});
  for (auto& frame : std::exchange(early_, {})) on_frame(std::move(frame));
}

void PageProcess::run_script(std::string_view script) {
  if (script.empty()) return;
  channel_->send(wire::RunScript{std::string(script)});
}

void PageProcess::query(std::string_view script, QueryDone done) {
  if (!channel_->open()) return answer_later(std::move(done));
  const std::uint64_t id = next_query_++;
  queries_[id] = std::move(done);
  channel_->send(wire::Query{id, std::string(script)});
}

void PageProcess::detach() {
  host_ = nullptr;
  queries_.clear();
  early_.clear();
  socket_ = nullptr;
  channel_->close();
}

void PageProcess::on_frame(wire::Frame frame) {
  if (host_ == nullptr) {
    early_.push_back(std::move(frame));
    return;
  }
  std::visit(
      [this](auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, wire::Serve>) {
          channel_->send(wire::Served{f.id, host_->serve(f.path)});
        } else if constexpr (std::is_same_v<F, wire::Message>) {
          std::weak_ptr<PageChannel> channel = channel_;
          host_->on_message(std::move(f.text), std::move(f.page_uri),
                            [channel, id = f.id](std::string reply) {
                              if (auto open = channel.lock()) open->send(wire::Reply{id, reply});
                            });
        } else if constexpr (std::is_same_v<F, wire::Committed>) {
          host_->on_document_committed();
        } else if constexpr (std::is_same_v<F, wire::Loaded>) {
          host_->on_document_loaded();
        } else if constexpr (std::is_same_v<F, wire::Accessible>) {
          if (socket_ == nullptr) return;
          gtk_socket_accessible_embed(GTK_SOCKET_ACCESSIBLE(gtk_widget_get_accessible(socket_)),
                                      f.id.data());
        } else if constexpr (std::is_same_v<F, wire::QueryResult>) {
          const auto it = queries_.find(f.id);
          if (it == queries_.end()) return;
          QueryDone done = std::move(it->second);
          queries_.erase(it);
          done(std::move(f.json));
        }
        // The frames this side sends mean nothing coming in.
      },
      frame);
}

void PageProcess::on_closed(const std::string& reason) {
  std::fprintf(stderr, "the web view ended: %s\n", reason.c_str());
  // A page that is gone holds nothing of the user's.
  for (auto& [id, done] : std::exchange(queries_, {})) answer_later(std::move(done));
  if (host_ != nullptr) host_->on_view_ended();
}

void PageProcess::answer_later(QueryDone done) {
  post_to_main([alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
    if (!alive.expired()) done(std::nullopt);
  });
}

}  // namespace shell::gtk
