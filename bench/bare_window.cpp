// WebKit's own floor for the first paint, the yardstick of the whole-process
// benchmark (process_bench.sh): the least a WebKitGTK window can be. One
// 980 x 640 window titled "Bare WebKit" holding a web view that shows a static
// page of a heading and a line, drawn on the processor as the program's page
// is (no accelerated compositing, GDK without GL), with a web context that
// keeps nothing on disk, like the program's. Nothing else: no tray, no bus, no
// page files of its own, no bridge. It runs until it is killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr char kTitle[] = "Bare WebKit";
constexpr int kWidth = 980;
constexpr int kHeight = 640;
constexpr char kPage[] =
    "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Bare WebKit</title>"
    "<body style=\"font: 14px system-ui, sans-serif; margin: 20px\">"
    "<h1>Brivola</h1><p>Cambio rápido de perfiles de red desde la bandeja del sistema</p>";

}  // namespace

int main(int argc, char** argv) {
  // What the program sets for its web view too: GDK without GL, and WebKit
  // not asking it for GL compositing (which it would warn about).
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(context);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, nullptr);
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
