// A window's web view, run by the program brivola-webview beside the
// executable (webview/web_view.cpp) and shown in the window through an XEmbed socket.
// WebKit lives in that program and the processes it starts, never in this
// one: when the page goes, the program ends and takes all of WebKit's memory
// with it. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "netcore/fd.hpp"
#include "shell/error.hpp"
#include "shell/gtk/page_channel.hpp"
#include "shell/gtk/page_view.hpp"
#include "shell/web_view_start.hpp"

namespace shell::gtk {

class PageProcess final : public PageView {
 public:
  // Starts the program, which begins to load `spec` at once. The error names
  // the program and why it did not start.
  static Result<std::unique_ptr<PageProcess>> start(const PageViewSpec& spec);
  // Takes over a program already started, which begins to load `spec` now.
  static std::unique_ptr<PageProcess> adopt(const StartedWebView& started,
                                            const PageViewSpec& spec);
  // Ends the program: it takes the page out of its window, if it is still in
  // one, and WebKit's processes end with it.
  ~PageProcess() override;
  PageProcess(const PageProcess&) = delete;
  PageProcess& operator=(const PageProcess&) = delete;

  // Shows the page in `container` and reports to `host`, which outlives this
  // object; what the page asked before comes now.
  void attach(GtkContainer* container, PageHost& host);

  // PageView.
  void run_script(std::string_view script) override;
  void query(std::string_view script, QueryDone done) override;
  void detach() override;

  // Waits, for `limit` at most, until the programs of the pages let go so far
  // have ended. At the application's end, so that its end is also theirs and
  // of WebKit's processes: none outlives it to write into a session that is
  // going away.
  static void wait_for_ended(std::chrono::milliseconds limit);

 private:
  explicit PageProcess(const StartedWebView& started);
  void on_frame(wire::Frame frame);
  void on_closed(const std::string& reason);
  // `done` with nothing, from the loop.
  void answer_later(QueryDone done);

  // Shared with the replies the page waits for, which may come after the page
  // has gone.
  std::shared_ptr<PageChannel> channel_;
  // Readable once the program has ended, whoever reaps it (GLib does).
  netcore::Fd ended_;
  GtkWidget* socket_ = nullptr;
  PageHost* host_ = nullptr;
  std::vector<wire::Frame> early_;  // before attach
  std::map<std::uint64_t, QueryDone> queries_;
  std::uint64_t next_query_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell::gtk
