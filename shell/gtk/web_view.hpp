// The page of a window: a WebKit web view that loads the embedded files
// through the page scheme and carries the bridge between the page and the back
// end. Made when its window is first shown, so a session that lives in the
// tray never starts WebKit. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "shell/bridge.hpp"
#include "shell/invoke.hpp"

namespace ui {
struct Context;
}

namespace shell::gtk {

class WebView {
 public:
  // `context`, `dispatcher` and `app` outlive the view.
  WebView(const ui::Context& context, std::string window_label, const InvokeHandler& dispatcher,
          AppHandle& app);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Puts the view into `container` and starts loading the page at `url`, a
  // path inside the embedded files.
  void create(GtkContainer* container, std::string_view url);
  void deliver_event(std::string_view event, std::string_view payload_json);
  // The widget is being destroyed with its window: no callback reaches this
  // object any more.
  void detach();

 private:
  struct Callbacks;  // the toolkit's signals, beside the WebKit calls

  const ui::Context& context_;
  const InvokeHandler& dispatcher_;
  AppHandle& app_;
  Bridge bridge_;
  GtkWidget* view_ = nullptr;  // a WebKitWebView, owned by its window
};

}  // namespace shell::gtk
