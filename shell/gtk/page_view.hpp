// The seam between a window and its web view. The web view — WebKit and all it
// loads — is the program brivola-webview beside the executable, started when a
// window shows its page (page_process.hpp), so that WebKit never loads into
// this process: a session that stays in the tray never starts it, and a page
// released ends it with all its memory. The program knows WebKit and nothing
// of the program; what the page may do is the window's business (page.hpp).
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/context/assets.hpp"

namespace shell::gtk {

// What a web view asks of its window.
class PageHost {
 public:
  // The file of the page's scheme at `path`, or nothing (not found).
  virtual std::optional<ui::PageResponse> serve(std::string_view path) = 0;
  // A message the page posted to the handler while showing `page_uri`: its
  // text, or nothing when it posted something else. `reply` answers it with a
  // text, on the main thread, once; after the view has gone it does nothing.
  virtual void on_message(std::optional<std::string> text, std::string page_uri,
                          std::function<void(std::string reply)> reply) = 0;
  // A new document has replaced the page: its callbacks are gone.
  virtual void on_document_committed() = 0;
  // The document has finished loading, or failed to.
  virtual void on_document_loaded() = 0;
  // The web view has ended on its own (its program or its web process died,
  // or it was killed for breaking the rules): the page is gone. `why` says
  // how, for the log.
  virtual void on_view_ended(const std::string& why) = 0;

 protected:
  ~PageHost() = default;
};

struct PageViewSpec {
  std::string scheme;           // served by PageHost::serve
  std::string url;              // the page to load
  std::string bridge_script;    // run in the page before any of its own
  std::string message_handler;  // the script message handler the page posts to
};

// A web view inside its window's container. Destroying one ends it: it leaves
// its window, if it is still in one, and WebKit's processes end.
class PageView {
 public:
  using QueryDone = std::function<void(std::optional<std::string> json)>;

  virtual ~PageView() = default;
  // Runs `script` in the page, without waiting for it.
  virtual void run_script(std::string_view script) = 0;
  // Runs the expression `script` in the page and hands its value, as JSON
  // text, to `done` on the main thread; nothing when it cannot be run or has
  // no JSON form. `done` is not called once the view is detached or destroyed.
  virtual void query(std::string_view script, QueryDone done) = 0;
  // While `on` (its window shows it), checks that the web view still answers;
  // one that stops answering is ended, and the host hears that it ended.
  virtual void watch(bool on) = 0;
  // The widget is being destroyed with its window: no callback reaches the
  // host any more.
  virtual void detach() = 0;
};

}  // namespace shell::gtk
