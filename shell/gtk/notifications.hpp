// Notifications through libnotify: the desktop's notification server shows
// the title, the body and the application icon. Safe from any thread; a
// notification that cannot be shown is an error for the caller, never fatal.
#pragma once

#include <mutex>
#include <string>

#include "shell/services.hpp"

namespace shell::gtk {

class IconFolder;

class LibnotifyService : public NotificationService {
 public:
  // `app_icon` (may be null) outlives the service.
  LibnotifyService(IconFolder& images, const ui::Icon* app_icon);
  ~LibnotifyService() override;

  // The plugin: notifications carry `app_name`. Until then, and after `stop`,
  // `show` fails.
  void start(const std::string& app_name);
  void stop();
  Status show(std::string title, std::string body) override;

 private:
  IconFolder& images_;
  const ui::Icon* app_icon_;
  // libnotify keeps shared state without locks of its own: one call at a time.
  std::mutex mutex_;
  bool started_ = false;
  std::string icon_uri_;  // the image file, written at the first notification
};

}  // namespace shell::gtk
