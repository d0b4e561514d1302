#include "shell/gtk/app.hpp"

#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <utility>

#include "shell/bridge.hpp"
#include "shell/display_session.hpp"
#include "shell/gtk/autostart.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page.hpp"
#include "shell/gtk/page_release.hpp"
#include "shell/gtk/window.hpp"

namespace shell::gtk {
namespace {

// Whether the application `id` already runs in this session: it owns its name
// on the session bus. Without a bus, none does (registering says why later).
bool instance_running(const std::string& id) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Put before the program's own arguments so that GLib reads none of them.
constexpr std::string_view kEndOfOptions = "--";

}  // namespace

GtkApp::GtkApp(Builder builder, ui::Context context, std::vector<std::string> args,
               std::optional<StartedWebView> started_web_view)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      args_(std::move(args)),
      started_web_view_(started_web_view),
      tray_(*this, images_, context_.config.identifier),
      notifications_(images_, default_window_icon()),
      shortcuts_(*this),
      dialogs_([this](std::string_view label) -> GtkWindow* {
        const auto window = find_window(label);
        return window ? window->native() : nullptr;
      }) {}

GtkApp::~GtkApp() {
  join_exit_thread();
  shut_down();
}

void GtkApp::shut_down() {
  if (shut_down_.exchange(true)) return;
  for (const guint source : signal_sources_) g_source_remove(source);
  for (auto& window : windows_snapshot()) window->detach();
  {
    std::lock_guard lock(mutex_);
    windows_.clear();
  }
  started_pages_.clear();
  discard_started_web_view();
  // Ended already when the application's own exit ended the loop; otherwise
  // the web view programs end as soon as their pages go, or are killed.
  PageProcess::end_all(PageProcess::kEndLimit);
  dialogs_.stop();
  shortcuts_.close();
  notifications_.stop();
  tray_.close();
  images_.remove();
  if (app_ != nullptr) g_object_unref(app_);
  app_ = nullptr;
}

Status GtkApp::init() {
  // Nothing of this process draws with GL either: without it GDK would ask
  // the GL driver about its visuals when it opens the display, unless another
  // GTK program has left the answer on the X server, and a tray started at
  // login would keep software GL and LLVM, some 50 MB, for good. Set while the
  // process has no other thread.
  set_drawing_environment();
  // The window embeds its page through XEmbed, which GTK offers on X11 alone.
  use_x11_display();
  const auto delay = release_delay(g_getenv(kReleaseAfterVariable));
  if (!delay) std::fprintf(stderr, "%s\n", delay.error().c_str());
  release_after_ = delay.value_or(kReleaseAfterSeconds);
  const std::string& id = context_.config.identifier;
  if (!g_application_id_is_valid(id.c_str())) {
    return shell_error("invalid application identifier: " + id);
  }
  const bool single = builder_.find_plugin<SingleInstancePlugin>() != nullptr;
  // WebKit takes longest to start of all: the web views of the windows to be
  // shown start first, while the rest of the application does, unless another
  // instance is already running (which this launch would only hand over to)
  // or the display cannot be reached (which gtk_init_check below reports).
  if (builder_.windows_shown_at_start && x_display_reachable() &&
      !(single && instance_running(id))) {
    start_pages();
  }
  // Another instance shows its window instead.
  discard_started_web_view();
  // Windows without a title of their own (the file dialogs) and the desktop
  // name the application by this, not by the executable's file name. Set
  // once a process: GLib warns at a second time.
  const std::string& name = context_.config.product_name;
  if (g_strcmp0(g_get_application_name(), name.c_str()) != 0) {
    g_set_application_name(name.c_str());
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    return shell_error(no_display_text(g_getenv("DISPLAY"), g_getenv("WAYLAND_DISPLAY")));
  }
  mark_main_thread();
  const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                    (single ? 0 : G_APPLICATION_NON_UNIQUE));
  app_ = gtk_application_new(id.c_str(), flags);
  g_signal_connect(app_, "command-line", G_CALLBACK(&GtkApp::on_command_line), this);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    return shell_error("single instance: " + error_text(error));
  }
  // A second launch only hands over its arguments: nothing else starts.
  if (g_application_get_is_remote(G_APPLICATION(app_))) {
    // An instance that came up meanwhile: the web views started for nothing.
    started_pages_.clear();
    return {};
  }
  start_plugins();
  // A signal to end ends the application as its own exit does, so that the
  // tray icon and the image files go with it.
  signal_sources_.push_back(g_unix_signal_add(SIGTERM, &GtkApp::on_signal, this));
  signal_sources_.push_back(g_unix_signal_add(SIGINT, &GtkApp::on_signal, this));
  return {};
}

gboolean GtkApp::on_signal(gpointer data) {
  static_cast<GtkApp*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

void GtkApp::start_pages() {
  for (const auto& options : context_.config.windows) {
    if (started_web_view_) {
      started_pages_[options.label] = PageProcess::adopt(
          *std::exchange(started_web_view_, std::nullopt), page_view_spec(options.url));
      continue;
    }
    // On failure the window's show tries again, and says why.
    if (auto page = PageProcess::start(page_view_spec(options.url))) {
      started_pages_[options.label] = std::move(*page);
    }
  }
}

void GtkApp::discard_started_web_view() {
  if (started_web_view_) discard_web_view_program(*std::exchange(started_web_view_, std::nullopt));
}

Result<std::unique_ptr<PageProcess>> GtkApp::start_page(std::string_view label,
                                                        std::string_view url) {
  const auto it = started_pages_.find(label);
  if (it == started_pages_.end()) return PageProcess::start(page_view_spec(url));
  auto page = std::move(it->second);
  started_pages_.erase(it);
  return page;
}

void GtkApp::start_plugins() {
  for (const auto& plugin : builder_.plugins) {
    if (std::holds_alternative<NotificationPlugin>(plugin)) {
      notifications_.start(context_.config.product_name);
    } else if (const auto* shortcuts = std::get_if<GlobalShortcutPlugin>(&plugin)) {
      shortcuts_.install(*shortcuts, [this](const Shortcut& shortcut, auto done) {
        offer_shortcut(shortcut, std::move(done));
      });
    } else if (const auto* autostart = std::get_if<AutostartPlugin>(&plugin)) {
      autostart_.install(autostart_config(*autostart, context_, executable_path()));
    } else if (std::holds_alternative<DialogPlugin>(plugin)) {
      dialogs_.start();
    }
    // Single instance is the application's registration above.
  }
}

void GtkApp::offer_shortcut(const Shortcut& shortcut, std::function<void(bool taken)> done) {
  for (auto& window : windows_snapshot()) {
    if (window->offer_shortcut(shortcut, done)) return;
  }
  done(false);
}

// GApplication reads options of its own from the arguments it is given
// (--gapplication-service and others), which would change how the program
// runs. The back end reads the arguments itself, so GLib gets them behind a
// "--" that ends its option parsing; the running instance takes that "--" off
// again what a second launch hands over (on_command_line).
int GtkApp::run() {
  std::string end_of_options(kEndOfOptions);
  std::vector<char*> argv;
  for (auto& arg : args_) {
    argv.push_back(arg.data());
    if (argv.size() == 1) argv.push_back(end_of_options.data());
  }
  argv.push_back(nullptr);
  const int status =
      g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size() - 1), argv.data());
  join_exit_thread();
  shut_down();
  const int code = exit_code_.load();
  return code == kNoExit ? status : code;
}

bool GtkApp::on_main_thread() const {
  return is_main_thread();
}

void GtkApp::run_on_main_thread(std::function<void()> work) {
  if (is_main_thread()) return work();
  post_to_main(std::move(work));
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) {
  return find_window(label);
}

Status GtkApp::set_activation_policy(ActivationPolicy policy) {
  run_on_main_thread([self = weak_from_this(), policy] {
    const auto app = std::static_pointer_cast<GtkApp>(self.lock());
    if (!app) return;
    app->policy_ = policy;
    for (auto& window : app->windows_snapshot()) {
      window->set_in_task_bar(policy == ActivationPolicy::regular);
    }
  });
  return {};
}

Status GtkApp::emit(std::string_view event, std::string payload_json) {
  if (!is_event_name_valid(event)) return shell_error(invalid_event_name_text());
  run_on_main_thread(
      [self = weak_from_this(), event = std::string(event), payload = std::move(payload_json)] {
        const auto app = std::static_pointer_cast<GtkApp>(self.lock());
        if (!app) return;
        for (auto& window : app->windows_snapshot()) window->deliver_event(event, payload);
      });
  return {};
}

const ui::Icon* GtkApp::default_window_icon() const {
  return context_.default_window_icon ? &*context_.default_window_icon : nullptr;
}

void GtkApp::exit(int code) {
  int expected = kNoExit;
  if (!exit_code_.compare_exchange_strong(expected, code)) return;
  // The hook may wait (for an apply in flight, say) while the loop goes on
  // answering the desktop; the loop ends when it is done.
  std::lock_guard lock(mutex_);
  exit_thread_ = std::thread([this] {
    if (builder_.on_exit) builder_.on_exit(*this);
    post_to_main([self = weak_from_this()] {
      const auto app = std::static_pointer_cast<GtkApp>(self.lock());
      if (app) app->end_pages_then_quit();
    });
  });
}

void GtkApp::end_pages_then_quit() {
  for (auto& window : windows_snapshot()) window->release_page();
  started_pages_.clear();
  discard_started_web_view();
  PageProcess::when_all_ended([self = weak_from_this()] {
    const auto app = std::static_pointer_cast<GtkApp>(self.lock());
    if (app && app->app_ != nullptr) g_application_quit(G_APPLICATION(app->app_));
  });
}

void GtkApp::join_exit_thread() {
  std::thread exiting;
  {
    std::lock_guard lock(mutex_);
    exiting = std::move(exit_thread_);
  }
  if (exiting.joinable()) exiting.join();
}

void GtkApp::forget_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

std::shared_ptr<GtkShellWindow> GtkApp::find_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<GtkShellWindow>> GtkApp::windows_snapshot() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<GtkShellWindow>> all;
  for (auto& [label, window] : windows_) all.push_back(window);
  return all;
}

int GtkApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  if (!self->started_) {
    self->started_ = true;
    self->start_loop();
    return 0;
  }
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  if (args.size() >= 2 && args[1] == kEndOfOptions) args.erase(args.begin() + 1);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  const auto* single = self->builder_.find_plugin<SingleInstancePlugin>();
  if (single != nullptr && single->on_second_instance) {
    single->on_second_instance(*self, std::move(args), cwd != nullptr ? cwd : "");
  }
  return 0;
}

void GtkApp::start_loop() {
  // Holds the application for the life of the process, windows shown or not.
  g_application_hold(G_APPLICATION(app_));
  auto fail = [this](const std::string& text) {
    std::fprintf(stderr, "%s\n", setup_failure_text(context_.config.product_name, text).c_str());
    exit(1);
  };
  for (const auto& options : context_.config.windows) {
    auto window = std::make_shared<GtkShellWindow>(*this, options);
    {
      std::lock_guard lock(mutex_);
      windows_[options.label] = window;
    }
    if (auto created = window->create(app_, options, context_); !created) {
      return fail(created.error().text);
    }
    window->set_in_task_bar(policy_ == ActivationPolicy::regular);
  }
  if (!builder_.on_setup) return;
  if (auto result = builder_.on_setup(*this); !result) fail(result.error());
}

}  // namespace shell::gtk
