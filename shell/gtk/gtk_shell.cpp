#include "shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {
namespace {

std::thread::id g_main_thread;

// Put before the program's own arguments so that GLib reads none of them.
constexpr std::string_view kEndOfOptions = "--";

bool is_main_thread() {
  return std::this_thread::get_id() == g_main_thread;
}

// Queues work to the default main context; never runs it in the calling thread.
void post_to_main(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string error_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

class GtkApp;

// Stand-ins until the desktop services are wired: the tray icon exists but
// shows nothing, the other services refuse.
class PendingTrayIcon : public TrayIcon {
 public:
  explicit PendingTrayIcon(std::string id) : id_(std::move(id)) {}
  const std::string& id() const override { return id_; }
  Status set_menu(Menu) override { return {}; }
  Status set_tooltip(std::string) override { return {}; }

 private:
  std::string id_;
};

class PendingServices : public TrayService,
                        public NotificationService,
                        public ShortcutService,
                        public AutostartService {
 public:
  Result<std::shared_ptr<TrayIcon>> create(TrayIconSpec spec) override {
    std::lock_guard lock(mutex_);
    icon_ = std::make_shared<PendingTrayIcon>(spec.id);
    return icon_;
  }
  std::shared_ptr<TrayIcon> find(std::string_view id) override {
    std::lock_guard lock(mutex_);
    return icon_ && icon_->id() == id ? icon_ : nullptr;
  }
  Status show(std::string, std::string) override { return unavailable(); }
  Status register_shortcut(const Shortcut&) override { return unavailable(); }
  Status unregister_all() override { return {}; }
  Result<bool> is_enabled() override { return std::unexpected(unavailable().error()); }
  Status enable() override { return unavailable(); }
  Status disable() override { return unavailable(); }

 private:
  static Status unavailable() { return shell_error("not available on this desktop yet"); }
  std::mutex mutex_;
  std::shared_ptr<TrayIcon> icon_;
};

class GtkShellWindow : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkApp& app, const ui::MainWindowOptions& options,
                 const ui::CapabilityTable& capabilities)
      : app_(app), label_(options.label), bridge_(capabilities, options.label) {}

  const std::string& label() const override { return label_; }
  Status show() override {
    return on_main([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  }
  Status hide() override {
    return on_main([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
  }
  Status unminimize() override {
    return on_main([](GtkWindow* w) { gtk_window_deiconify(w); });
  }
  Status set_focus() override {
    return on_main([](GtkWindow* w) { gtk_window_present(w); });
  }
  Result<bool> is_visible() override {
    bool visible = false;
    auto status =
        on_main([&visible](GtkWindow* w) { visible = gtk_widget_get_visible(GTK_WIDGET(w)); });
    if (!status) return std::unexpected(status.error());
    return visible;
  }

  // Main thread only.
  Status create(GtkApplication* app, const ui::MainWindowOptions& options,
                const ui::Context& context);
  void set_in_task_bar(bool in_task_bar) {
    if (window_ == nullptr) return;
    gtk_window_set_skip_taskbar_hint(window_, !in_task_bar);
    gtk_window_set_skip_pager_hint(window_, !in_task_bar);
  }
  void deliver_event(std::string_view event, std::string_view payload_json) {
    if (view_ == nullptr) return;
    const std::string script = bridge_.event_script(event, payload_json);
    if (script.empty()) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Leaves the toolkit without callbacks into this object and destroys the window.
  void detach() {
    if (window_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) {
      g_signal_handlers_disconnect_by_data(view_, this);
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    }
    GtkWidget* widget = GTK_WIDGET(window_);
    window_ = nullptr;
    view_ = nullptr;
    gtk_widget_destroy(widget);
  }

 private:
  // Window operations run on the main thread; other threads wait for them.
  template <class Fn>
  Status on_main(Fn fn) {
    if (is_main_thread()) return apply(fn);
    auto promise = std::make_shared<std::promise<Status>>();
    auto done = promise->get_future();
    post_to_main([self = shared_from_this(), fn, promise] { promise->set_value(self->apply(fn)); });
    return done.get();
  }
  template <class Fn>
  Status apply(Fn& fn) {
    if (window_ == nullptr) return shell_error("the window \"" + label_ + "\" is closed");
    fn(window_);
    return {};
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
  static void serve(WebKitURISchemeRequest* request, gpointer data);

  GtkApp& app_;
  std::string label_;
  Bridge bridge_;
  const ui::Context* context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

class GtkApp : public App, public AppHandle {
 public:
  GtkApp(Builder builder, ui::Context context, std::vector<std::string> args)
      : builder_(std::move(builder)), context_(std::move(context)), args_(std::move(args)) {}

  ~GtkApp() override {
    for (auto& window : windows_snapshot()) window->detach();
    windows_.clear();
    if (app_ != nullptr) g_object_unref(app_);
  }

  Status init();

  // App.
  AppHandle& handle() override { return *this; }
  int run() override;

  // AppHandle.
  bool on_main_thread() const override { return is_main_thread(); }
  void run_on_main_thread(std::function<void()> work) override {
    if (is_main_thread()) return work();
    post_to_main(std::move(work));
  }
  std::shared_ptr<Window> get_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }
  Status set_activation_policy(ActivationPolicy policy) override {
    run_on_main_thread([this, policy] {
      policy_ = policy;
      for (auto& window : windows_snapshot()) {
        window->set_in_task_bar(policy == ActivationPolicy::regular);
      }
    });
    return {};
  }
  Status emit(std::string_view event, std::string payload_json) override {
    if (!is_event_name_valid(event)) return shell_error(invalid_event_name_text());
    run_on_main_thread([this, event = std::string(event), payload = std::move(payload_json)] {
      for (auto& window : windows_snapshot()) window->deliver_event(event, payload);
    });
    return {};
  }
  TrayService& tray() override { return pending_; }
  NotificationService& notifications() override { return pending_; }
  ShortcutService& global_shortcuts() override { return pending_; }
  AutostartService& autostart() override { return pending_; }
  const ui::Icon* default_window_icon() const override {
    return context_.default_window_icon ? &*context_.default_window_icon : nullptr;
  }
  void exit(int code) override {
    int expected = kNoExit;
    exit_code_.compare_exchange_strong(expected, code);
    run_on_main_thread([this] { g_application_quit(G_APPLICATION(app_)); });
  }

  // For the windows.
  const Builder& builder() const { return builder_; }
  void forget_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }

 private:
  static constexpr int kNoExit = -1000;

  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data);
  void start_loop();
  std::vector<std::shared_ptr<GtkShellWindow>> windows_snapshot() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<GtkShellWindow>> all;
    for (auto& [label, window] : windows_) all.push_back(window);
    return all;
  }
  const SingleInstancePlugin* single_instance() const {
    for (const auto& plugin : builder_.plugins) {
      if (const auto* p = std::get_if<SingleInstancePlugin>(&plugin)) return p;
    }
    return nullptr;
  }

  Builder builder_;
  ui::Context context_;
  std::vector<std::string> args_;
  GtkApplication* app_ = nullptr;
  bool started_ = false;
  ActivationPolicy policy_ = ActivationPolicy::regular;
  std::atomic<int> exit_code_ = kNoExit;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
  PendingServices pending_;
};

Status GtkShellWindow::create(GtkApplication* app, const ui::MainWindowOptions& options,
                              const ui::Context& context) {
  context_ = &context;
  auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(widget);
  gtk_application_add_window(app, window_);
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_default_size(window_, static_cast<gint>(options.width),
                              static_cast<gint>(options.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<gint>(options.min_width);
  geometry.min_height = static_cast<gint>(options.min_height);
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (options.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (context.default_window_icon) {
    const ui::Icon& icon = *context.default_window_icon;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  // The page keeps nothing on disk: its state lives in memory only.
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  const std::string scheme(ui::kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &GtkShellWindow::serve, this,
                                         nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script(bridge_script());
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  const std::string handler(kMessageHandlerName);
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(&GtkShellWindow::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                         nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", content, nullptr));
  g_object_unref(web_context);
  g_object_unref(content);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShellWindow::on_load_changed), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(widget, "delete-event", G_CALLBACK(&GtkShellWindow::on_delete), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(&GtkShellWindow::on_destroy), this);

  const std::string url = std::string(ui::kPageOrigin) + "/" + options.url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (options.visible) gtk_widget_show(widget);
  return {};
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  WindowEvent event(WindowEvent::Kind::close_requested);
  if (const auto& handler = self->app_.builder().on_window) handler(self->app_, *self, event);
  return event.close_prevented() ? TRUE : FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  auto keep = self->shared_from_this();
  self->window_ = nullptr;
  self->view_ = nullptr;
  WindowEvent event(WindowEvent::Kind::destroyed);
  if (const auto& handler = self->app_.builder().on_window) handler(self->app_, *self, event);
  self->app_.forget_window(self->label_);
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has no callbacks: its listeners start afresh.
  if (event == WEBKIT_LOAD_COMMITTED)
    static_cast<GtkShellWindow*>(data)->bridge_.forget_listeners();
}

gboolean GtkShellWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  webkit_script_message_reply_ref(reply);
  auto* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // Replies go back on the main thread, whichever thread answers.
  Responder responder([reply, js](Reply answer) {
    auto send = [reply, js, text = encode_reply(answer)] {
      JSCValue* result = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (is_main_thread()) return send();
    post_to_main(std::move(send));
  });

  if (!jsc_value_is_string(value)) {
    responder.reject("invalid IPC message: expected a string");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  auto message = parse_page_message(raw);
  g_free(raw);
  if (!message) {
    responder.reject(message.error());
    return TRUE;
  }
  const char* uri = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
  const std::string origin = std::string(ui::kPageOrigin) + "/";
  const bool local = uri != nullptr && std::string_view(uri).starts_with(origin);
  self->bridge_.handle(std::move(*message), local, std::move(responder),
                       self->app_.builder().dispatcher, self->app_);
  return TRUE;
}

void GtkShellWindow::serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = ui::resolve_page(*self->context_, path != nullptr ? path : "/");
  if (!page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = page->body.size();
  GBytes* bytes = g_bytes_new(page->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, page->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page->mime_type.c_str());
  if (page->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                page->content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

Status GtkApp::init() {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return shell_error(std::string("cannot open display: ") + (display ? display : ""));
  }
  g_main_thread = std::this_thread::get_id();
  const auto* single = single_instance();
  const auto flags = static_cast<GApplicationFlags>(
      G_APPLICATION_HANDLES_COMMAND_LINE | (single != nullptr ? 0 : G_APPLICATION_NON_UNIQUE));
  const std::string& id = context_.config.identifier;
  if (!g_application_id_is_valid(id.c_str())) {
    return shell_error("invalid application identifier: " + id);
  }
  app_ = gtk_application_new(id.c_str(), flags);
  g_signal_connect(app_, "command-line", G_CALLBACK(&GtkApp::on_command_line), this);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    return shell_error("single instance: " + error_text(error));
  }
  return {};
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
  const int code = exit_code_.load();
  return code == kNoExit ? status : code;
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
  if (const auto* single = self->single_instance(); single && single->on_second_instance) {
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
    auto window = std::make_shared<GtkShellWindow>(*this, options, context_.capabilities);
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

}  // namespace

Launcher launcher() {
  return [](Builder builder, ui::Context context,
            std::vector<std::string> args) -> Result<std::unique_ptr<App>> {
    auto app = std::make_unique<GtkApp>(std::move(builder), std::move(context), std::move(args));
    if (auto ready = app->init(); !ready) return std::unexpected(ready.error());
    return app;
  };
}

}  // namespace shell::gtk
