#include "shell/gtk/web_view.hpp"

#include <webkit2/webkit2.h>

#include "shell/app_handle.hpp"
#include "shell/gtk/main_thread.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {

struct WebView::Callbacks {
  static void serve(WebKitURISchemeRequest* request, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data);
};

WebView::WebView(const ui::Context& context, std::string window_label,
                 const InvokeHandler& dispatcher, AppHandle& app)
    : context_(context),
      dispatcher_(dispatcher),
      app_(app),
      bridge_(context.capabilities, std::move(window_label)) {}

WebView::~WebView() {
  detach();
}

void WebView::create(GtkContainer* container, std::string_view url) {
  // The page keeps nothing on disk: its state lives in memory only.
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  const std::string scheme(ui::kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &Callbacks::serve, this,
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
                   G_CALLBACK(&Callbacks::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                         nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(web_context);
  g_object_unref(content);
  view_ = GTK_WIDGET(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Callbacks::on_load_changed), this);
  gtk_container_add(container, view_);
  gtk_widget_show(view_);

  const std::string page = std::string(ui::kPageOrigin) + "/" + std::string(url);
  webkit_web_view_load_uri(view, page.c_str());
}

void WebView::deliver_event(std::string_view event, std::string_view payload_json) {
  if (view_ == nullptr) return;
  const std::string script = bridge_.event_script(event, payload_json);
  if (script.empty()) return;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebView::detach() {
  if (view_ == nullptr) return;
  auto* view = WEBKIT_WEB_VIEW(view_);
  g_signal_handlers_disconnect_by_data(view, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
  view_ = nullptr;
}

void WebView::Callbacks::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has no callbacks: its listeners start afresh.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebView*>(data)->bridge_.forget_listeners();
}

gboolean WebView::Callbacks::on_message(WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebView*>(data);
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
  const char* uri =
      self->view_ != nullptr ? webkit_web_view_get_uri(WEBKIT_WEB_VIEW(self->view_)) : nullptr;
  const std::string origin = std::string(ui::kPageOrigin) + "/";
  const bool local = uri != nullptr && std::string_view(uri).starts_with(origin);
  self->bridge_.handle(std::move(*message), local, std::move(responder), self->dispatcher_,
                       self->app_);
  return TRUE;
}

void WebView::Callbacks::serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = ui::resolve_page(self->context_, path != nullptr ? path : "/");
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

}  // namespace shell::gtk
