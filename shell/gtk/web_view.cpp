// The web view module (page_view.hpp): a WebKitWebView that serves the page's
// scheme through its host, injects the bridge script, passes the page's
// messages with their replies and runs the host's scripts. Built as
// brivola-webview.so; the rest of the program never links WebKit.
#include <webkit2/webkit2.h>

#include <memory>
#include <type_traits>

#include "shell/gtk/page_view.hpp"

namespace shell::gtk {
namespace {

class WebKitPageView final : public PageView {
 public:
  using QueryDone = std::function<void(std::optional<std::string> json)>;

  explicit WebKitPageView(PageHost& host) : host_(host), queries_(g_cancellable_new()) {}
  ~WebKitPageView() override;

  void create(GtkContainer* container, const PageViewSpec& spec);
  void run_script(std::string_view script) override;
  void query(std::string_view script, QueryDone done) override;
  void detach() override;

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
  static void on_query_result(GObject* source, GAsyncResult* result, gpointer data);

  // What the scheme's requests reach. The web context owns it and may outlive
  // this object by a request or two, which then find no view.
  struct SchemeTarget {
    WebKitPageView* view;
  };

  PageHost& host_;
  WebKitWebView* view_ = nullptr;  // owned by its window
  GCancellable* queries_;          // cancelled when the view goes
  SchemeTarget* scheme_target_ = nullptr;
};

WebKitPageView::~WebKitPageView() {
  GtkWidget* widget = view_ != nullptr ? GTK_WIDGET(view_) : nullptr;
  detach();
  // Its window holds the only reference: the view, its web context and
  // WebKit's processes go now, not with the window.
  if (widget != nullptr) gtk_widget_destroy(widget);
  g_object_unref(queries_);
}

void WebKitPageView::create(GtkContainer* container, const PageViewSpec& spec) {
  // The page keeps nothing on disk: its state lives in memory only.
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, spec.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, spec.scheme.c_str());
  scheme_target_ = new SchemeTarget{this};
  webkit_web_context_register_uri_scheme(
      web_context, spec.scheme.c_str(), &serve, scheme_target_,
      [](gpointer target) { delete static_cast<SchemeTarget*>(target); });

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* user_script =
      webkit_user_script_new(spec.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  const std::string signal = "script-message-with-reply-received::" + spec.message_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(&on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, spec.message_handler.c_str(), nullptr);

  // The page is a small form: drawing it on the processor shows it sooner and
  // spares the web process a GL context and compiled shaders (about half its
  // memory), which without a GPU the software GL compiles on the processor too.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                   "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(web_context);
  g_object_unref(content);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&on_load_changed), this);
  gtk_container_add(container, GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, spec.url.c_str());
}

void WebKitPageView::run_script(std::string_view script) {
  if (view_ == nullptr || script.empty()) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebKitPageView::query(std::string_view script, QueryDone done) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, queries_, &on_query_result,
                                      new QueryDone(std::move(done)));
}

void WebKitPageView::on_query_result(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<QueryDone> done(static_cast<QueryDone*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // Cancelled: the view is gone, and whoever asked may be too.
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
  (*done)(std::move(json));
}

void WebKitPageView::detach() {
  if (view_ == nullptr) return;
  g_cancellable_cancel(queries_);
  scheme_target_->view = nullptr;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  view_ = nullptr;
}

void WebKitPageView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitPageView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) self->host_.on_document_committed();
  if (event == WEBKIT_LOAD_FINISHED) self->host_.on_document_loaded();
}

gboolean WebKitPageView::on_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebKitPageView*>(data);
  webkit_script_message_reply_ref(reply);
  auto* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  auto answer = [reply, js](std::string text) {
    JSCValue* result = jsc_value_new_string(js, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  const char* uri = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
  self->host_.on_message(std::move(text), uri != nullptr ? uri : "", std::move(answer));
  return TRUE;
}

void WebKitPageView::serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<SchemeTarget*>(data)->view;
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = self != nullptr ? self->host_.serve(path != nullptr ? path : "/") : std::nullopt;
  if (!page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = page->body.size();
  // The stream owns the bytes: the page's body moves into it without a copy.
  auto* body = new std::vector<std::uint8_t>(std::move(page->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      body);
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

}  // namespace
}  // namespace shell::gtk

extern "C" __attribute__((visibility("default"))) shell::gtk::PageView* brivola_new_page_view(
    GtkContainer* container, shell::gtk::PageHost& host, const shell::gtk::PageViewSpec& spec) {
  static_assert(std::is_same_v<decltype(&brivola_new_page_view), shell::gtk::PageViewFactory>);
  auto* view = new shell::gtk::WebKitPageView(host);
  view->create(container, spec);
  return view;
}
