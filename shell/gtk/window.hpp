// A window of the application: a GtkWindow made from the configuration's
// window options, whose page (page.hpp) is made on its first show. Once the
// window has stayed hidden for the release delay (page_release.hpp) the page
// goes, with WebKit's processes, unless it holds unsaved work; the next show
// makes it again.
#pragma once

#include <gtk/gtk.h>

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
  // The toolkit's window, or null once it is closed.
  GtkWindow* native() const { return window_; }
  // Leaves the toolkit without callbacks into this object and destroys the window.
  void detach();

 private:
  struct Callbacks;

  // Window operations run on the main thread; other threads wait for them.
  template <class Fn>
  Status on_main(Fn fn);
  void ensure_page();
  // The release delay starts again from now.
  void plan_release();
  void cancel_release();
  static gboolean on_release_due(gpointer data);
  void release_page();

  GtkApp& app_;
  std::string label_;
  std::string url_;
  const ui::Context* context_ = nullptr;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<Page> page_;
  guint release_timer_ = 0;
  // Changes with every show and hide, so that an answer from the page that
  // comes after one is ignored.
  unsigned release_round_ = 0;
};

}  // namespace shell::gtk
