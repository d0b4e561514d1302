// The page of a window: its bridge to the back end, the events on their way to
// it, and its web view, a program of its own (page_process.hpp) started when
// the window shows. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge.hpp"
#include "shell/error.hpp"
#include "shell/gtk/page_view.hpp"
#include "shell/invoke.hpp"
#include "shell/page_events.hpp"
#include "shell/shortcut.hpp"

namespace ui {
struct Context;
}

namespace shell::gtk {

class PageProcess;

// What a web view of the page at `url`, a path inside the embedded files,
// loads: the page's scheme, its address, the bridge.
PageViewSpec page_view_spec(std::string_view url);

class Page final : public PageHost {
 public:
  // How long a page may take, after its document loaded, to listen to the
  // events it wants: held events it has not listened to by then are dropped.
  static constexpr guint kStartSeconds = 10;

  // `context`, `dispatcher` and `app` outlive the page.
  Page(const ui::Context& context, std::string window_label, const InvokeHandler& dispatcher,
       AppHandle& app);
  // Takes the web view out of the window, unless the window took it along.
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Puts `view`, started with page_view_spec() of the page's address, into
  // `container`.
  void create(GtkContainer* container, std::unique_ptr<PageProcess> view);
  void deliver_event(std::string_view event, std::string_view payload_json);
  // Whether the page has a web view (its program may have failed to start).
  bool has_view() const { return view_ != nullptr; }
  // Its web view ended on its own: only a new page shows anything. `why`
  // says how.
  bool ended() const { return ended_.has_value(); }
  const std::string& end_reason() const { return *ended_; }
  // Its document has loaded once: the web view started.
  bool loaded() const { return loaded_; }
  // Told, on the main thread, when the web view ends on its own.
  void on_ended(std::function<void()> ended) { on_ended_ = std::move(ended); }
  // While its window shows it, a web view that stops answering is ended, and
  // then told as any other end.
  void watch(bool on) {
    if (view_) view_->watch(on);
  }

  // How long the page has to say whether it holds unsaved work.
  static constexpr guint kAnswerSeconds = 5;
  enum class UnsavedWork { none, held, unanswered };
  // Asks the page whether it holds work of the user's that would be lost with
  // it — an open profile editor — and tells `done`, on the main thread, once;
  // not at all once the page is gone. A page that cannot answer holds none;
  // one that has not answered within kAnswerSeconds is `unanswered`.
  void ask_unsaved_work(std::function<void(UnsavedWork)> done);
  // How long the page has to take a global shortcut's press.
  static constexpr guint kOfferMilliseconds = 1000;
  // Hands a global shortcut's press to the page's focused shortcut field, if
  // one records there, and tells `done`, on the main thread, once, whether it
  // did. A page that cannot answer, has gone or has not answered within
  // kOfferMilliseconds takes none, then or later.
  void offer_shortcut(const Shortcut& shortcut, std::function<void(bool taken)> done);
  // The widget is being destroyed with its window: no callback reaches this
  // object any more.
  void detach();

  // PageHost.
  std::optional<ui::PageResponse> serve(std::string_view path) override;
  void on_message(std::optional<std::string> text, std::string page_uri,
                  std::function<void(std::string reply)> reply) override;
  void on_document_committed() override;
  void on_document_loaded() override;
  void on_view_ended(const std::string& why) override;

 private:
  void run_script(const std::string& script);
  void stop_start_timer();
  void stop_answer_timer();

  const ui::Context& context_;
  const InvokeHandler& dispatcher_;
  AppHandle& app_;
  Bridge bridge_;
  PageEvents events_{bridge_};
  std::unique_ptr<PageView> view_;
  guint start_timer_ = 0;
  guint answer_timer_ = 0;
  std::optional<std::string> ended_;
  bool loaded_ = false;
  std::function<void()> on_ended_;
};

}  // namespace shell::gtk
