// The web view program, brivola-webview: WebKit and all it loads, in a process
// of its own that the window's process starts beside the executable when a
// window shows its page (page_process.hpp) and that ends with the page. Its
// view sits in an XEmbed plug inside the window, serves the page's scheme with
// the window's files, injects the bridge script, passes the page's messages
// with their replies and runs the window's scripts — all over the stream on
// descriptor 3 (page_wire.hpp). It knows nothing of the program beyond that.
#include <fcntl.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/display_session.hpp"
#include "shell/gtk/page_channel.hpp"
#include "ui/context/config.hpp"

namespace shell::gtk {
namespace {

constexpr int kStreamFd = 3;

// The stream ended or the plug went, whichever comes first.
void quit() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

// This program's exit status: set when its web process died.
int exit_status = 0;

// The page is an application, not a document to browse: a right click offers
// no way to go back, forward or reload it (a reload throws away all the page
// holds), nor to open or save what it shows; only the editing of text. A menu
// left with nothing shows not at all.
bool editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  std::vector<WebKitContextMenuItem*> dropped;
  bool after_kept = false;
  WebKitContextMenuItem* separator = nullptr;  // kept only with an item after it
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!after_kept || separator != nullptr) {
        dropped.push_back(item);
      } else {
        separator = item;
      }
    } else if (!editing_action(webkit_context_menu_item_get_stock_action(item))) {
      dropped.push_back(item);
    } else {
      after_kept = true;
      separator = nullptr;
    }
  }
  if (separator != nullptr) dropped.push_back(separator);
  for (auto* item : dropped) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

class WebView {
 public:
  explicit WebView(int fd)
      : channel_(
            fd, [this](wire::Frame frame) { on_frame(std::move(frame)); },
            [](const std::string&) { quit(); }),
        queries_(g_cancellable_new()) {}
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

 private:
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
  };
  struct Query {
    WebView* self;
    std::uint64_t id;
  };

  void on_frame(wire::Frame frame);
  void load(const wire::Load& load);
  void embed(std::uint64_t socket);
  void place();
  static gboolean announce_accessible(gpointer data);
  void run_script(const std::string& script);
  void query(const wire::Query& query);
  void served(wire::Served served);
  void reply(const wire::Reply& reply);

  static void serve(WebKitURISchemeRequest* request, gpointer data);
  static void on_plug_destroyed(GtkWidget*, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
  static void on_query_result(GObject* source, GAsyncResult* result, gpointer data);

  PageChannel channel_;
  GCancellable* queries_;
  WebKitWebView* view_ = nullptr;  // a reference of ours, also once it is in the plug
  GtkWidget* plug_ = nullptr;
  guint accessible_timer_ = 0;
  int accessible_tries_ = 0;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, WebKitURISchemeRequest*> requests_;
  std::map<std::uint64_t, PendingReply> replies_;
};

WebView::~WebView() {
  if (accessible_timer_ != 0) g_source_remove(accessible_timer_);
  g_cancellable_cancel(queries_);
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    // Left to notice this program's end by itself, the web process would
    // live on a moment, still setting up its accessibility on a desktop that
    // may be going away. Nothing of the page is kept: it ends now.
    webkit_web_view_terminate_web_process(view_);
  }
  GError* gone = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the page is gone");
  for (auto& [id, request] : requests_) {
    webkit_uri_scheme_request_finish_error(request, gone);
    g_object_unref(request);
  }
  g_error_free(gone);
  for (auto& [id, pending] : replies_) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.js);
  }
  if (plug_ != nullptr) {
    g_signal_handlers_disconnect_by_data(plug_, this);
    gtk_widget_destroy(plug_);
  }
  if (view_ != nullptr) g_object_unref(view_);
  g_object_unref(queries_);
}

void WebView::on_frame(wire::Frame frame) {
  std::visit(
      [this](auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, wire::Load>) load(f);
        if constexpr (std::is_same_v<F, wire::Embed>) embed(f.socket);
        if constexpr (std::is_same_v<F, wire::RunScript>) run_script(f.script);
        if constexpr (std::is_same_v<F, wire::Query>) query(f);
        if constexpr (std::is_same_v<F, wire::Served>) served(std::move(f));
        if constexpr (std::is_same_v<F, wire::Reply>) reply(f);
        // The window asks whether this program still answers: it does, now.
        if constexpr (std::is_same_v<F, wire::Ping>) channel_.send(wire::Pong{f.id});
        // The frames this side sends mean nothing coming in.
      },
      frame);
}

// The page's text is in the generic sans-serif family, which here names the
// desktop's own interface font as the toolkit has it: what the system-ui
// keyword would give, without the lookup that costs WebKit about 15 ms at the
// page's first layout.
void set_interface_font(WebKitSettings* settings) {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  if (name == nullptr) return;
  PangoFontDescription* font = pango_font_description_from_string(name);
  g_free(name);
  const char* family = pango_font_description_get_family(font);
  if (family != nullptr && *family != '\0') {
    webkit_settings_set_sans_serif_font_family(settings, family);
  }
  pango_font_description_free(font);
}

void WebView::load(const wire::Load& load) {
  if (view_ != nullptr) return;
  // The page keeps nothing on disk: its state lives in memory only.
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, load.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, load.scheme.c_str());
  webkit_web_context_register_uri_scheme(web_context, load.scheme.c_str(), &serve, this, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* user_script =
      webkit_user_script_new(load.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  const std::string signal = "script-message-with-reply-received::" + load.message_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, load.message_handler.c_str(), nullptr);

  // The page is a small form: drawing it on the processor shows it sooner and
  // spares the web process a GL context and compiled shaders (about half its
  // memory), which without a GPU the software GL compiles on the processor too.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  set_interface_font(settings);
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                         web_context, "user-content-manager",
                                                         content, "settings", settings, nullptr)));
  g_object_unref(settings);
  g_object_unref(web_context);
  g_object_unref(content);
  // Until the page paints its own background the view would be white, a
  // flash in a dark theme: it shows the theme's background behind it instead.
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &transparent);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), this);
  // Loaded while it waits for the window to show it.
  webkit_web_view_load_uri(view_, load.url.c_str());
  place();
}

void WebView::embed(std::uint64_t socket) {
  if (plug_ != nullptr) return;
  plug_ = gtk_plug_new(static_cast<Window>(socket));
  // The window took its socket away: the page is no longer wanted. GTK
  // destroys the plug then, and with it the only reference to it.
  g_signal_connect(plug_, "destroy", G_CALLBACK(&on_plug_destroyed), this);
  place();
  if (announce_accessible(this) == G_SOURCE_CONTINUE) {
    accessible_timer_ = g_timeout_add(100, &announce_accessible, this);
  }
}

// GTK passes the id itself through a property of the plug's X window, which
// the socket may read before it is set; then screen readers stop at the
// socket. The stream carries it for sure, once the accessibility bridge has
// one (for 10 seconds at most: without a bridge there never is one).
gboolean WebView::announce_accessible(gpointer data) {
  auto* self = static_cast<WebView*>(data);
  auto* accessible = GTK_PLUG_ACCESSIBLE(gtk_widget_get_accessible(self->plug_));
  gchar* id = gtk_plug_accessible_get_id(accessible);
  const bool known = id != nullptr && *id != '\0';
  if (known) self->channel_.send(wire::Accessible{id});
  g_free(id);
  if (known || ++self->accessible_tries_ >= 100) {
    self->accessible_timer_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void WebView::on_plug_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  self->plug_ = nullptr;
  if (self->accessible_timer_ != 0) {
    g_source_remove(self->accessible_timer_);
    self->accessible_timer_ = 0;
  }
  quit();
}

void WebView::place() {
  if (plug_ == nullptr || view_ == nullptr) return;
  gtk_container_add(GTK_CONTAINER(plug_), GTK_WIDGET(view_));
  gtk_widget_show_all(plug_);
  // A plug moves its focus nowhere by itself: the window's focus would reach
  // the plug and stop there, and no key would reach the page. The view is the
  // plug's focus from now on, whenever the window gives it the keys (the plug
  // asks the window's socket for them now, a window already shown included),
  // and the page keeps its own focused element inside it.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebView::run_script(const std::string& script) {
  if (view_ == nullptr || script.empty()) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebView::query(const wire::Query& query) {
  if (view_ == nullptr) return channel_.send(wire::QueryResult{query.id, std::nullopt});
  webkit_web_view_evaluate_javascript(view_, query.script.data(),
                                      static_cast<gssize>(query.script.size()), nullptr, nullptr,
                                      queries_, &on_query_result, new Query{this, query.id});
}

void WebView::on_query_result(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Query> query(static_cast<Query*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // Cancelled: this object is gone.
  if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  if (error != nullptr) g_error_free(error);
  std::optional<std::string> json;
  if (value != nullptr) {
    if (char* text = jsc_value_to_json(value, 0)) {
      json = text;
      g_free(text);
    }
    g_object_unref(value);
  }
  query->self->channel_.send(wire::QueryResult{query->id, std::move(json)});
}

void WebView::serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::uint64_t id = self->next_id_++;
  self->requests_[id] = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  self->channel_.send(wire::Serve{id, path != nullptr ? path : "/"});
}

void WebView::served(wire::Served served) {
  const auto it = requests_.find(served.id);
  if (it == requests_.end()) return;
  WebKitURISchemeRequest* request = it->second;
  requests_.erase(it);
  if (!served.page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
    return;
  }
  ui::PageResponse& page = *served.page;
  const gsize size = page.body.size();
  // The stream owns the bytes: the page's body moves into it without a copy.
  auto* body = new std::vector<std::uint8_t>(std::move(page.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, page.mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page.mime_type.c_str());
  if (page.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                page.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(request);
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) self->channel_.send(wire::Committed{});
  if (event == WEBKIT_LOAD_FINISHED) self->channel_.send(wire::Loaded{});
}

// The page died with its web process. Rather than load it again here, this
// program ends with a status of its own: the window then builds the page anew
// as after any end of this program, one way back for both.
void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "it crashed or was killed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "it exceeded its memory limit"
                        : "it was ended";
  std::fprintf(stderr, "brivola-webview: the web process ended: %s\n", why);
  exit_status = wire::kWebProcessEndedStatus;
  quit();
}

gboolean WebView::on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  const std::uint64_t id = self->next_id_++;
  self->replies_[id] = PendingReply{webkit_script_message_reply_ref(reply),
                                    JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  const char* uri = webkit_web_view_get_uri(self->view_);
  self->channel_.send(wire::Message{id, std::move(text), uri != nullptr ? uri : ""});
  return TRUE;
}

void WebView::reply(const wire::Reply& reply) {
  const auto it = replies_.find(reply.id);
  if (it == replies_.end()) return;
  const PendingReply pending = it->second;
  replies_.erase(it);
  JSCValue* result = jsc_value_new_string(pending.js, reply.text.c_str());
  webkit_script_message_reply_return_value(pending.reply, result);
  g_object_unref(result);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.js);
}

}  // namespace
}  // namespace shell::gtk

int main(int argc, char** argv) {
  // The stream must not reach WebKit's own processes: this one's end of it
  // would keep it open after the window's process has gone.
  if (::fcntl(shell::gtk::kStreamFd, F_SETFD, FD_CLOEXEC) != 0) {
    std::fprintf(stderr, "brivola-webview: no stream on descriptor %d: it is started by brivola\n",
                 shell::gtk::kStreamFd);
    return 2;
  }
  // Its windows (menus, WebKit's own dialogs) are the product's, by its name.
  g_set_application_name(ui::kProductName.data());
  // Its plug goes into the window's XEmbed socket, on the window's X server.
  shell::use_x11_display();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "brivola-webview: %s\n",
                 shell::no_display_text(g_getenv("DISPLAY"), g_getenv("WAYLAND_DISPLAY")).c_str());
    return 1;
  }
  {
    shell::gtk::WebView view(shell::gtk::kStreamFd);
    gtk_main();
  }
  return shell::gtk::exit_status;
}
