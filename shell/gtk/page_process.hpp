// A window's web view, run by the program brivola-webview beside the
// executable (webview/web_view.cpp) and shown in the window through an XEmbed socket.
// WebKit lives in that program and the processes it starts, never in this
// one: when the page goes, the program ends and takes all of WebKit's memory
// with it. The program is a peer that can fail: what it sends is checked
// before use, what waits for it is bounded, and once it is let go or its
// stream ends it is killed, with WebKit's processes, unless it ends in time.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/gtk/page_channel.hpp"
#include "shell/gtk/page_view.hpp"
#include "shell/gtk/processor_wait.hpp"
#include "shell/web_view_start.hpp"

namespace shell::gtk {

// The program behind a PageProcess, from its start until it is reaped
// (page_process.cpp).
class PageProgram;

class PageProcess final : public PageView {
 public:
  // How long a program let go, or whose stream has ended, has to end by
  // itself before it is killed.
  static constexpr std::chrono::seconds kEndLimit{3};
  // The largest frame a page sends: its messages and answers are small.
  static constexpr std::size_t kMaxPageFrameBytes = 4u << 20;
  // The most frames kept from a page before its window shows it.
  static constexpr std::size_t kMaxEarlyFrames = 256;
  // While watched, the program is asked every kCheckEvery whether it still
  // answers (a Ping), and its web process whether it still runs the page's
  // scripts (a Query). Either that has said nothing for kAnswerLimit since it
  // was asked is stuck: the program is killed with its group, as a program
  // that does not end in time is. A program that has not yet said anything,
  // or a web process whose page has not yet loaded, is still starting, which
  // a busy machine may make slow: kStartLimit then. Time that the silent one
  // spent waiting for a processor is not counted: it could not have answered
  // (processor_wait.hpp).
  static constexpr std::chrono::milliseconds kCheckEvery{1000};
  static constexpr std::chrono::seconds kAnswerLimit{5};
  static constexpr std::chrono::seconds kStartLimit{30};

  // Starts the program, which begins to load `spec` at once. The error names
  // the program and why it did not start.
  static Result<std::unique_ptr<PageProcess>> start(const PageViewSpec& spec);
  // Takes over a program already started, which begins to load `spec` now.
  static std::unique_ptr<PageProcess> adopt(const StartedWebView& started,
                                            const PageViewSpec& spec);
  // Lets the program go: it takes the page out of its window, if it is still
  // in one, and ends, and WebKit's processes with it; killed after kEndLimit.
  ~PageProcess() override;
  PageProcess(const PageProcess&) = delete;
  PageProcess& operator=(const PageProcess&) = delete;

  // Shows the page in `container` and reports to `host`, which outlives this
  // object; what the page asked before comes now.
  void attach(GtkContainer* container, PageHost& host);

  // PageView.
  void run_script(std::string_view script) override;
  void query(std::string_view script, QueryDone done) override;
  void watch(bool on) override;
  void detach() override;

  // Calls `done` from the loop once every program let go so far has ended,
  // killed where it did not in time: the application's end waits so, with
  // its loop still answering the desktop.
  static void when_all_ended(std::function<void()> done);
  // Ends every program still running, waiting for `limit` at most before it
  // kills them, and reaps them. Blocks: for the very end, after the loop.
  static void end_all(std::chrono::milliseconds limit);

 private:
  explicit PageProcess(const StartedWebView& started);
  void on_frame(wire::Frame frame);
  void on_closed(const std::string& reason);
  void on_ended(const std::string& why);
  // `done` with nothing, from the loop.
  void answer_later(QueryDone done);
  static gboolean on_check(gpointer data);
  void check();
  // Moves the silences' starts later by what was waited for a processor
  // since the last check.
  void count_waits_out(gint64 now);
  void stop_watch();

  // Shared with the replies the page waits for, which may come after the page
  // has gone.
  std::shared_ptr<PageChannel> channel_;
  // The program until it is reaped, which may be after this object has gone.
  std::shared_ptr<PageProgram> program_;
  GtkWidget* socket_ = nullptr;
  PageHost* host_ = nullptr;
  std::vector<wire::Frame> early_;  // before attach
  std::map<std::uint64_t, QueryDone> queries_;
  std::uint64_t next_query_ = 1;
  // Told once the program has ended, before or after attach.
  std::optional<std::string> ended_;
  // The checks while watched: since when the program, and its web process,
  // have been asked and said nothing (monotonic microseconds), moved later by
  // each check for the time they waited for a processor. Whatever the
  // program sends answers for it; what only the web process makes (a file the
  // page asks for, a message, a query's result, a load) answers for both.
  guint check_timer_ = 0;
  std::optional<gint64> program_asked_;
  std::optional<gint64> web_process_asked_;
  TreeWaits waits_;  // of the program's threads and WebKit's, at the last check
  bool heard_ = false;
  bool loaded_ = false;
  bool web_process_query_ = false;  // one under way
  std::uint64_t next_ping_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell::gtk
