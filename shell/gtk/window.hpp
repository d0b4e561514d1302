// A window of the application: a GtkWindow made from the configuration's
// window options, whose page (page.hpp) is made on its first show. Once the
// window has stayed hidden for the release delay (page_release.hpp) the page
// goes, with WebKit's processes, unless it holds unsaved work; the next show
// makes it again. A page whose program or web process dies, or stops answering
// while the window shows, is made again at once while the window shows, else
// at its next show; one that dies before it has loaded is started again a few
// times, then the reason shows instead.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/gtk/page.hpp"
#include "shell/window.hpp"

namespace ui {
struct Context;
struct MainWindowOptions;
}  // namespace ui

namespace shell::gtk {

class GtkApp;

class GtkShellWindow : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkApp& app, const ui::MainWindowOptions& options);
  ~GtkShellWindow() override;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Result<bool> is_visible() override;

  // Main thread only from here on.
  Status create(GtkApplication* application, const ui::MainWindowOptions& options,
                const ui::Context& context);
  void set_in_task_bar(bool in_task_bar);
  void deliver_event(std::string_view event, std::string_view payload_json);
  // Offers a global shortcut's press to the page, when this window is the
  // active one: true when it will call `done` with whether the page took it,
  // false (`done` untouched) when the press is none of its business.
  bool offer_shortcut(const Shortcut& shortcut, const std::function<void(bool taken)>& done);
  // The toolkit's window, or null once it is closed.
  GtkWindow* native() const { return window_; }
  // Leaves the toolkit without callbacks into this object and destroys the window.
  void detach();
  // Lets the page go, at the application's end.
  void release_page();

 private:
  struct Callbacks;

  // Window operations run on the main thread; other threads wait for them.
  template <class Fn>
  Status on_main(Fn fn);
  void ensure_page();
  // The page's web view ended on its own.
  void recover_page();
  void start_failed(const std::string& why);
  // Shows `text` in place of the page.
  void show_reason(const std::string& text);
  void remove_reason();
  void cancel_retry();
  // The release delay starts again from now.
  void plan_release();
  void cancel_release();
  static gboolean on_release_due(gpointer data);

  GtkApp& app_;
  std::string label_;
  std::string url_;
  const ui::Context* context_ = nullptr;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<Page> page_;
  guint release_timer_ = 0;
  // Release rounds in a row in which the page did not answer.
  unsigned unanswered_ = 0;
  // Starts in a row whose page ended before it loaded.
  unsigned failed_starts_ = 0;
  guint retry_timer_ = 0;
  GtkWidget* reason_ = nullptr;
  // Changes with every show and hide, so that an answer from the page that
  // comes after one is ignored.
  unsigned release_round_ = 0;
};

}  // namespace shell::gtk
