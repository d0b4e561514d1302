/*
 * Supplies the application's fixed configuration: the page's content security policy, the options
 * of the single main window, the full application configuration built from those two, and the
 * package identity.
 */
#include "ui/context/config.hpp"

namespace ui {

std::string content_security_policy() {
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
         "connect-src ipc: " +
         std::string(kIpcOrigin);
}

MainWindowOptions main_window_options() {
  return MainWindowOptions{
      .label = "main",
      .url = "index.html",
      .title = "Brivola",
      .width = 980,
      .height = 640,
      .min_width = 760,
      .min_height = 480,
      .center = true,
      .visible = false,
  };
}

AppConfiguration app_configuration() {
  // The window options and the policy come from the functions above, so each of those values is
  // written in one place.
  return AppConfiguration{
      .product_name = std::string(kProductName),
      .version = "1.0.0",
      .identifier = "com.quendaro.brivola",
      .windows = {main_window_options()},
      .security = {.content_security_policy = content_security_policy()},
      .bundle = {.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"},
                 .minimum_system_version = "10.13"},
      .build = {.frontend_dist = "../dist", .dev_url = "http://localhost:5173"},
  };
}

PackageIdentity package_identity() {
  // This numeric version is separate from the "1.0.0" string in app_configuration; context_test
  // checks both.
  return PackageIdentity{
      .name = "Brivola",
      .version = {.major = 1, .minor = 0, .patch = 0, .pre = {}, .build = {}},
      .authors = {},
      .description = "Cambio rápido de perfiles de red desde la bandeja del sistema",
      .crate_name = "brivola",
  };
}

}  // namespace ui
