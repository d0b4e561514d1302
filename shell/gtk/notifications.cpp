#include "shell/gtk/notifications.hpp"

#include <libnotify/notify.h>

#include "shell/gtk/icon_folder.hpp"
#include "shell/gtk/main_thread.hpp"

namespace shell::gtk {

LibnotifyService::LibnotifyService(IconFolder& images, const ui::Icon* app_icon)
    : images_(images), app_icon_(app_icon) {}

LibnotifyService::~LibnotifyService() {
  stop();
}

void LibnotifyService::stop() {
  std::lock_guard lock(mutex_);
  if (started_) notify_uninit();
  started_ = false;
}

void LibnotifyService::start(const std::string& app_name) {
  std::lock_guard lock(mutex_);
  // No bus traffic here: libnotify connects at the first notification.
  started_ = notify_init(app_name.c_str());
}

Status LibnotifyService::show(std::string title, std::string body) {
  std::lock_guard lock(mutex_);
  if (!started_) return shell_error("the notification plugin is not installed");
  if (icon_uri_.empty() && app_icon_ != nullptr) {
    // Without its icon the notification still says what it has to.
    if (auto file = images_.write_png("app", *app_icon_)) {
      gchar* uri = g_filename_to_uri(file->c_str(), nullptr, nullptr);
      if (uri != nullptr) icon_uri_ = uri;
      g_free(uri);
    }
  }
  NotifyNotification* notification = notify_notification_new(
      title.c_str(), body.c_str(), icon_uri_.empty() ? nullptr : icon_uri_.c_str());
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  // The object listens for the server's signals, which the main loop
  // delivers; it is let go there.
  if (is_main_thread()) {
    g_object_unref(notification);
  } else {
    post_to_main([notification] { g_object_unref(notification); });
  }
  if (!shown) return shell_error("cannot show the notification: " + error_text(error));
  return {};
}

}  // namespace shell::gtk
