#include "shell/gtk/page_process.hpp"

#include <glib-unix.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "netcore/fd.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/processor_wait.hpp"

// Last: Xlib's macros (Status, None, …) would break the headers above.
#include <gtk/gtk-a11y.h>
#include <gtk/gtkx.h>

namespace shell::gtk {
namespace {

// Why a program ended, from its wait status.
std::string end_text(int status) {
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = ::sigabbrev_np(number);
    return name != nullptr ? std::string("killed by SIG") + name
                           : "killed by signal " + std::to_string(number);
  }
  const int code = WEXITSTATUS(status);
  if (code == wire::kWebProcessEndedStatus) {
    return "exit status " + std::to_string(code) + ": its web process ended";
  }
  return "exit status " + std::to_string(code);
}

}  // namespace

class PageProgram : public std::enable_shared_from_this<PageProgram> {
 public:
  using OnEnded = std::function<void(const std::string& why)>;

  // Watches `pid`, a child of this process and the leader of its own process
  // group; `on_ended` hears why it ended, once it has.
  static std::shared_ptr<PageProgram> watch(pid_t pid, OnEnded on_ended) {
    auto program = std::shared_ptr<PageProgram>(new PageProgram(pid, std::move(on_ended)));
    running().push_back(program);
    return program;
  }

  ~PageProgram() { remove_sources(); }

  pid_t pid() const { return pid_; }

  // Kills the program unless it has ended within `limit`.
  void end_within(std::chrono::milliseconds limit) {
    if (deadline_ != 0) return;
    limit_ = limit;
    deadline_ = g_timeout_add(static_cast<guint>(limit.count()), &on_deadline, this);
  }

  // Kills the program now, with its group, because `cause`: its owner hears
  // that it ended, and why.
  void kill_now(const std::string& cause) {
    cause_ = cause;
    kill(cause);
  }

  // No word to the owner any more; killed unless it ends within `limit`.
  void let_go(std::chrono::milliseconds limit) {
    on_ended_ = nullptr;
    end_within(limit);
  }

  static void when_all_ended(std::function<void()> done) {
    waiters().push_back(std::move(done));
    g_idle_add(
        [](gpointer) -> gboolean {
          tell_waiters();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  static void end_all(std::chrono::milliseconds limit) {
    auto& all = running();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!all.empty()) {
      std::vector<pollfd> fds;
      for (const auto& program : all) {
        if (program->ended_.get() >= 0)
          fds.push_back({.fd = program->ended_.get(), .events = POLLIN, .revents = 0});
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (fds.empty() || left.count() <= 0) break;
      if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) == 0) break;
      for (const auto& fd : fds) {
        if (fd.revents == 0) continue;
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const auto& p) { return p->ended_.get() == fd.fd; });
        if (it != all.end()) (*it)->reap();
      }
    }
    for (auto& program : std::vector(all)) {
      program->kill("it did not end with the application");
      program->reap();
    }
  }

 private:
  PageProgram(pid_t pid, OnEnded on_ended) : pid_(pid), on_ended_(std::move(on_ended)) {
    // Readable once the program has ended. Not reaped yet, the id is still
    // this child's. By number: this C library's header declares it outside
    // extern "C".
    ended_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (ended_.get() >= 0) {
      watch_ = g_unix_fd_add(ended_.get(), G_IO_IN, &on_readable, this);
      return;
    }
    // Without process descriptors GLib reaps it, and its group is left to
    // end with it.
    std::fprintf(stderr, "cannot watch %s (%d): %s\n", kWebViewProgramFile.data(), pid,
                 std::strerror(errno));
    watch_ = g_child_watch_add(pid, &on_reaped, this);
  }

  static std::vector<std::shared_ptr<PageProgram>>& running() {
    static auto* all = new std::vector<std::shared_ptr<PageProgram>>();
    return *all;
  }

  static std::vector<std::function<void()>>& waiters() {
    static auto* all = new std::vector<std::function<void()>>();
    return *all;
  }

  static void tell_waiters() {
    const auto& all = running();
    // A running program without an owner to tell has been let go.
    if (std::any_of(all.begin(), all.end(), [](const auto& p) { return !p->on_ended_; })) return;
    for (auto& done : std::exchange(waiters(), {})) done();
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    static_cast<PageProgram*>(data)->watch_ = 0;
    static_cast<PageProgram*>(data)->reap();
    return G_SOURCE_REMOVE;
  }

  static void on_reaped(GPid, gint status, gpointer data) {
    auto* self = static_cast<PageProgram*>(data);
    self->watch_ = 0;
    self->finish(status);
  }

  static gboolean on_deadline(gpointer data) {
    auto* self = static_cast<PageProgram*>(data);
    self->deadline_ = 0;
    self->kill("it did not end within " + std::to_string(self->limit_.count()) + " ms");
    return G_SOURCE_REMOVE;
  }

  void kill(const std::string& why) {
    if (ended_.get() < 0) {
      ::kill(pid_, SIGKILL);
    } else {
      // Unreaped, the program still holds its group's id: nothing else can
      // have taken it.
      ::kill(-pid_, SIGKILL);
    }
    std::fprintf(stderr, "%s (%d) killed with its WebKit processes: %s\n",
                 kWebViewProgramFile.data(), pid_, why.c_str());
  }

  // The program has ended: the rest of its group (WebKit's processes) goes
  // with it, then the program is reaped.
  void reap() {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    pid_t got = 0;
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    finish(got == pid_ ? status : 0);
  }

  void finish(int status) {
    const auto keep = shared_from_this();
    remove_sources();
    auto& all = running();
    all.erase(std::remove(all.begin(), all.end(), keep), all.end());
    // The page's memory (large frames among it) goes back to the system.
    ::malloc_trim(0);
    if (auto on_ended = std::exchange(on_ended_, nullptr)) {
      const std::string why = cause_.empty() ? end_text(status) : end_text(status) + ": " + cause_;
      std::fprintf(stderr, "%s (%d) ended: %s\n", kWebViewProgramFile.data(), pid_, why.c_str());
      on_ended(why);
    }
    tell_waiters();
  }

  void remove_sources() {
    if (watch_ != 0) g_source_remove(watch_);
    if (deadline_ != 0) g_source_remove(deadline_);
    watch_ = deadline_ = 0;
  }

  pid_t pid_;
  netcore::Fd ended_;
  guint watch_ = 0;
  guint deadline_ = 0;
  std::chrono::milliseconds limit_ = PageProcess::kEndLimit;
  // Why it was killed while its owner still wanted it.
  std::string cause_;
  // Null once the program is let go.
  OnEnded on_ended_;
};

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
          [this](const std::string& reason) { on_closed(reason); }, kMaxPageFrameBytes)),
      program_(PageProgram::watch(started.pid, [this](const std::string& why) { on_ended(why); })) {
}

PageProcess::~PageProcess() {
  *alive_ = false;
  stop_watch();
  GtkWidget* socket = socket_;
  detach();
  // The program sees its plug go and ends; the stream's end tells it too,
  // should the plug never have come.
  if (socket != nullptr) gtk_widget_destroy(socket);
  program_->let_go(kEndLimit);
}

void PageProcess::when_all_ended(std::function<void()> done) {
  PageProgram::when_all_ended(std::move(done));
}

void PageProcess::end_all(std::chrono::milliseconds limit) {
  PageProgram::end_all(limit);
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
  // Ended before it was shown: the host hears it now.
  if (ended_ && host_ != nullptr) host_->on_view_ended(*ended_);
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

void PageProcess::watch(bool on) {
  if (!on) return stop_watch();
  if (check_timer_ != 0 || host_ == nullptr || ended_) return;
  // Below the streams' priority: an answer that has come is read before a
  // check counts it missing, however late the loop comes round to both.
  check_timer_ = g_timeout_add_full(G_PRIORITY_LOW, static_cast<guint>(kCheckEvery.count()),
                                    &on_check, this, nullptr);
  check();
}

gboolean PageProcess::on_check(gpointer data) {
  static_cast<PageProcess*>(data)->check();
  return G_SOURCE_CONTINUE;
}

void PageProcess::stop_watch() {
  if (check_timer_ == 0) return;
  g_source_remove(check_timer_);
  check_timer_ = 0;
}

void PageProcess::check() {
  if (!channel_->open() || ended_) return stop_watch();
  const gint64 now = g_get_monotonic_time();
  count_waits_out(now);
  const auto silent_for = [now](const std::optional<gint64>& asked) {
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::microseconds(asked ? now - *asked : 0));
  };
  const auto end_stuck = [this](const char* who, std::chrono::seconds silent) {
    stop_watch();
    program_->kill_now(std::string(who) + " stopped answering for " +
                       std::to_string(silent.count()) + " s");
  };
  if (const auto silent = silent_for(program_asked_);
      silent >= (heard_ ? kAnswerLimit : kStartLimit)) {
    return end_stuck("it", silent);
  }
  if (const auto silent = silent_for(web_process_asked_);
      silent >= (loaded_ ? kAnswerLimit : kStartLimit)) {
    return end_stuck("its web process", silent);
  }
  if (!program_asked_) {
    program_asked_ = now;
    channel_->send(wire::Ping{next_ping_++});
  }
  // Counted from the last word of the web process, a query under way or not.
  if (!web_process_asked_) web_process_asked_ = now;
  if (web_process_query_) return;
  web_process_query_ = true;
  query("0", [this](std::optional<std::string>) { web_process_query_ = false; });
}

void PageProcess::count_waits_out(gint64 now) {
  TreeWaits waits = tree_waits(program_->pid());
  // The program answers for itself; the web process's answer comes through
  // the program too, but a web process that is stopped or stuck must not be
  // excused by a program kept waiting meanwhile: WebKit's processes count for
  // it alone, and the program as well only until the page's first load, which
  // waits on the program's start.
  if (program_asked_) {
    *program_asked_ = silence_counted_from(*program_asked_, now, waits_.own, waits.own);
  }
  if (web_process_asked_) {
    *web_process_asked_ =
        silence_counted_from(*web_process_asked_, now, waits_.started, waits.started);
    if (!loaded_) {
      *web_process_asked_ = silence_counted_from(*web_process_asked_, now, waits_.own, waits.own);
    }
  }
  waits_ = std::move(waits);
}

void PageProcess::detach() {
  stop_watch();
  host_ = nullptr;
  queries_.clear();
  early_.clear();
  socket_ = nullptr;
  channel_->close();
}

void PageProcess::on_frame(wire::Frame frame) {
  // Whatever comes, the program reads its stream and runs its loop; what only
  // the web process makes shows that it runs too.
  heard_ = true;
  program_asked_.reset();
  if (std::holds_alternative<wire::Serve>(frame) || std::holds_alternative<wire::Message>(frame) ||
      std::holds_alternative<wire::Committed>(frame) ||
      std::holds_alternative<wire::Loaded>(frame) ||
      std::holds_alternative<wire::QueryResult>(frame)) {
    web_process_asked_.reset();
  }
  if (std::holds_alternative<wire::Loaded>(frame)) loaded_ = true;
  if (host_ == nullptr) {
    // Before its window shows it, a page asks for a few files at most.
    if (early_.size() >= kMaxEarlyFrames) {
      std::vector<wire::Frame>().swap(early_);
      channel_->close();
      return on_closed("more than " + std::to_string(kMaxEarlyFrames) +
                       " frames before the page was shown");
    }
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
          // The accessibility library aborts this process on an id of
          // another form.
          if (!wire::is_accessible_id(f.id)) {
            std::fprintf(stderr, "the web view sent an accessible id of no known form: %zu bytes\n",
                         f.id.size());
            return;
          }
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
  std::fprintf(stderr, "the web view's stream ended: %s\n", reason.c_str());
  // A page that is gone holds nothing of the user's.
  for (auto& [id, done] : std::exchange(queries_, {})) answer_later(std::move(done));
  // A program that closed its stream, or broke its rules, is of no more use.
  program_->end_within(kEndLimit);
}

void PageProcess::on_ended(const std::string& why) {
  ended_ = why;
  channel_->close();
  for (auto& [id, done] : std::exchange(queries_, {})) answer_later(std::move(done));
  if (host_ != nullptr) host_->on_view_ended(why);
}

void PageProcess::answer_later(QueryDone done) {
  post_to_main([alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
    if (!alive.expired()) done(std::nullopt);
  });
}

}  // namespace shell::gtk
