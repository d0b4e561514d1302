// The tray icon on ayatana-appindicator: a StatusNotifierItem that the
// desktop's tray host draws, with its menu exported on the session bus through
// dbusmenu. The image is a PNG in the process's icon folder, drawn as given
// (the item has no template images); the tooltip becomes the item's title, the
// one text of the item that hosts show on hover and the library lets us set.
// No host reports a double click: the host's secondary activation of the item
// (a middle click on most) reaches the icon handler as a left double click.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services.hpp"

namespace shell::gtk {

class IconFolder;
class GtkTrayIcon;

class GtkTrayService : public TrayService {
 public:
  // Items are named "PREFIX-ID" towards the host.
  GtkTrayService(AppHandle& app, IconFolder& images, std::string prefix);
  // As close(), which must have run already where this is not the main thread.
  ~GtkTrayService() override;

  // Made on the main thread; another thread waits for it.
  Result<std::shared_ptr<TrayIcon>> create(TrayIconSpec spec) override;
  std::shared_ptr<TrayIcon> find(std::string_view id) override;
  // A StatusNotifierItem host registered with the session's watcher; where no
  // watcher runs, an XEmbed tray, which the indicator then falls back to.
  bool has_host() override;

  // Main thread: removes every icon from the tray; none is made after.
  void close();

  // The icons, shared with the bus filter that watches the host's requests.
  struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<GtkTrayIcon>> icons;
  };

 private:
  Result<std::shared_ptr<TrayIcon>> create_on_main(TrayIconSpec spec);
  void watch_host_requests();

  AppHandle& app_;
  IconFolder& images_;
  const std::string prefix_;
  const std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
  int next_image_ = 0;   // main thread
  bool closed_ = false;  // main thread
  GDBusConnection* bus_ = nullptr;
  guint filter_ = 0;
};

}  // namespace shell::gtk
