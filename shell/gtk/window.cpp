#include "shell/gtk/window.hpp"

#include <cstdio>

#include "shell/gtk/app.hpp"
#include "shell/gtk/icon_folder.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_process.hpp"
#include "shell/gtk/x11.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {
namespace {

// A page that starts this many times in a row without loading is given up
// until the window's next show, with the reason in its place.
constexpr unsigned kStartTries = 4;
// Release rounds in a row without an answer after which the page counts as
// stuck: a page merely slow answers the next time.
constexpr unsigned kStuckAfter = 2;

}  // namespace

struct GtkShellWindow::Callbacks {
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    WindowEvent event(WindowEvent::Kind::close_requested);
    if (const auto& handler = self->app_.builder().on_window) handler(self->app_, *self, event);
    return event.close_prevented() ? TRUE : FALSE;
  }

  static void on_show(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    self->cancel_release();
    self->unanswered_ = 0;
    if (self->page_) self->page_->watch(true);
  }

  static void on_hide(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (self->page_) self->page_->watch(false);
    self->plan_release();
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    auto keep = self->shared_from_this();
    self->cancel_release();
    self->cancel_retry();
    self->window_ = nullptr;
    self->reason_ = nullptr;
    if (self->page_) self->page_->detach();
    WindowEvent event(WindowEvent::Kind::destroyed);
    if (const auto& handler = self->app_.builder().on_window) handler(self->app_, *self, event);
    self->app_.forget_window(self->label_);
  }
};

GtkShellWindow::GtkShellWindow(GtkApp& app, const ui::MainWindowOptions& options)
    : app_(app), label_(options.label), url_(options.url) {}

GtkShellWindow::~GtkShellWindow() {
  cancel_release();
  cancel_retry();
}

template <class Fn>
Status GtkShellWindow::on_main(Fn fn) {
  return call_on_main([self = shared_from_this(), fn]() -> Status {
    if (self->window_ == nullptr)
      return shell_error("the window \"" + self->label_ + "\" is closed");
    fn(*self);
    return {};
  });
}

Status GtkShellWindow::show() {
  return on_main([](GtkShellWindow& w) {
    w.ensure_page();
    gtk_widget_show(GTK_WIDGET(w.window_));
  });
}

Status GtkShellWindow::hide() {
  return on_main([](GtkShellWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window_)); });
}

Status GtkShellWindow::unminimize() {
  return on_main([](GtkShellWindow& w) { gtk_window_deiconify(w.window_); });
}

Status GtkShellWindow::set_focus() {
  return on_main([](GtkShellWindow& w) {
    w.ensure_page();
    gtk_window_present(w.window_);
  });
}

Result<bool> GtkShellWindow::is_visible() {
  bool visible = false;
  auto status = on_main(
      [&visible](GtkShellWindow& w) { visible = gtk_widget_get_visible(GTK_WIDGET(w.window_)); });
  if (!status) return std::unexpected(status.error());
  return visible;
}

Status GtkShellWindow::create(GtkApplication* application, const ui::MainWindowOptions& options,
                              const ui::Context& context) {
  context_ = &context;
  auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(widget);
  gtk_application_add_window(application, window_);
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_default_size(window_, static_cast<gint>(options.width),
                              static_cast<gint>(options.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<gint>(options.min_width);
  geometry.min_height = static_cast<gint>(options.min_height);
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (options.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (context.default_window_icon) {
    GdkPixbuf* pixbuf = new_icon_pixbuf(*context.default_window_icon);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }
  g_signal_connect(widget, "delete-event", G_CALLBACK(&Callbacks::on_delete), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(&Callbacks::on_destroy), this);
  g_signal_connect(widget, "show", G_CALLBACK(&Callbacks::on_show), this);
  g_signal_connect(widget, "hide", G_CALLBACK(&Callbacks::on_hide), this);
  if (options.visible) {
    ensure_page();
    gtk_widget_show(widget);
  }
  return {};
}

void GtkShellWindow::ensure_page() {
  // A page whose web view died is made anew, as a released one is.
  if (page_ && page_->ended()) page_.reset();
  if (page_ || window_ == nullptr || app_.ending()) return;
  cancel_retry();
  remove_reason();
  page_ = std::make_unique<Page>(*context_, label_, app_.builder().dispatcher, app_);
  page_->on_ended([window = weak_from_this()] {
    // Not from inside the page's own call.
    post_to_main([window] {
      if (const auto alive = window.lock()) alive->recover_page();
    });
  });
  auto view = app_.start_page(label_, url_);
  if (view) {
    page_->create(GTK_CONTAINER(window_), std::move(*view));
    // Made while the window shows (after its page ended); otherwise its show
    // starts the watch.
    if (gtk_widget_get_visible(GTK_WIDGET(window_))) page_->watch(true);
    return;
  }
  page_.reset();
  std::fprintf(stderr, "%s\n", view.error().text.c_str());
  start_failed(view.error().text);
}

void GtkShellWindow::recover_page() {
  if (!page_ || !page_->ended() || window_ == nullptr) return;
  const bool at_start = !page_->loaded();
  const std::string why = page_->end_reason();
  page_.reset();
  cancel_release();
  if (app_.ending()) return;
  if (at_start) return start_failed("the web view ended before its page loaded (" + why + ")");
  failed_starts_ = 0;
  // What the user saved is in the data folder; the new page reads it again.
  const bool shown = gtk_widget_get_visible(GTK_WIDGET(window_));
  std::fprintf(stderr, "the page of the window \"%s\" ended (%s): %s\n", label_.c_str(),
               why.c_str(), shown ? "it is built again" : "its next show builds it again");
  if (shown) ensure_page();
}

void GtkShellWindow::start_failed(const std::string& why) {
  ++failed_starts_;
  if (failed_starts_ >= kStartTries) {
    failed_starts_ = 0;
    // The window stays, with the reason in place of its page; the tray and
    // the rest of the application go on. The next show tries again.
    return show_reason("No se pudo mostrar la página: " + why);
  }
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  // Half a second, then one, then two.
  const guint wait_ms = 500u << (failed_starts_ - 1);
  std::fprintf(stderr, "the page is started again in %u ms\n", wait_ms);
  cancel_retry();
  retry_timer_ = g_timeout_add(
      wait_ms,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShellWindow*>(data);
        self->retry_timer_ = 0;
        if (self->window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(self->window_))) {
          self->ensure_page();
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShellWindow::show_reason(const std::string& text) {
  if (window_ == nullptr) return;
  std::fprintf(stderr, "%s\n", text.c_str());
  remove_reason();
  reason_ = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(reason_), TRUE);
  gtk_label_set_selectable(GTK_LABEL(reason_), TRUE);
  gtk_container_add(GTK_CONTAINER(window_), reason_);
  gtk_widget_show(reason_);
}

void GtkShellWindow::remove_reason() {
  if (reason_ == nullptr) return;
  gtk_widget_destroy(std::exchange(reason_, nullptr));
}

void GtkShellWindow::cancel_retry() {
  if (retry_timer_ == 0) return;
  g_source_remove(retry_timer_);
  retry_timer_ = 0;
}

void GtkShellWindow::plan_release() {
  cancel_release();
  if (!page_ || !page_->has_view() || window_ == nullptr) return;
  release_timer_ = g_timeout_add_seconds(app_.release_after(), &on_release_due, this);
}

void GtkShellWindow::cancel_release() {
  ++release_round_;
  if (release_timer_ == 0) return;
  g_source_remove(release_timer_);
  release_timer_ = 0;
}

gboolean GtkShellWindow::on_release_due(gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->release_timer_ = 0;
  if (!self->page_) return G_SOURCE_REMOVE;
  // The answer never comes once the page is gone, and the page goes before
  // this object does.
  self->page_->ask_unsaved_work([self, round = self->release_round_](Page::UnsavedWork work) {
    if (round != self->release_round_) return;
    if (work == Page::UnsavedWork::held) {
      self->unanswered_ = 0;
      return self->plan_release();
    }
    // A page that did not answer may only be slow: it is asked again after
    // the delay. Unanswered again, it is stuck, and whatever it held cannot
    // be reached any more.
    if (work == Page::UnsavedWork::unanswered) {
      if (++self->unanswered_ < kStuckAfter) {
        std::fprintf(stderr,
                     "the page did not say within %u s whether it holds unsaved work: it is "
                     "asked again later\n",
                     Page::kAnswerSeconds);
        return self->plan_release();
      }
      std::fprintf(stderr, "the page did not answer again: it is stuck, and released\n");
    }
    // Not from inside the page's own answer.
    post_to_main([window = self->weak_from_this(), round] {
      const auto alive = window.lock();
      if (alive && round == alive->release_round_) alive->release_page();
    });
  });
  return G_SOURCE_REMOVE;
}

void GtkShellWindow::release_page() {
  unanswered_ = 0;
  failed_starts_ = 0;
  page_.reset();
}

void GtkShellWindow::set_in_task_bar(bool in_task_bar) {
  if (window_ == nullptr) return;
  gtk_window_set_skip_taskbar_hint(window_, !in_task_bar);
  gtk_window_set_skip_pager_hint(window_, !in_task_bar);
}

void GtkShellWindow::deliver_event(std::string_view event, std::string_view payload_json) {
  if (page_) page_->deliver_event(event, payload_json);
}

bool GtkShellWindow::offer_shortcut(const Shortcut& shortcut,
                                    const std::function<void(bool taken)>& done) {
  // GTK takes the window for inactive while the key grab holds the keyboard.
  if (window_ == nullptr || !page_ || !page_->has_view() || !x_focus_within(window_)) {
    return false;
  }
  page_->offer_shortcut(shortcut, done);
  return true;
}

void GtkShellWindow::detach() {
  cancel_release();
  cancel_retry();
  if (window_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  if (page_) page_->detach();
  GtkWidget* widget = GTK_WIDGET(window_);
  window_ = nullptr;
  gtk_widget_destroy(widget);
}

}  // namespace shell::gtk
