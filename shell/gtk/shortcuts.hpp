// Global shortcuts through keybinder on X11: each registered combination is a
// key grab on the root window, and its presses reach the plugin's handler on
// the main thread, once for each time the key goes down: the presses the X
// server repeats while the key is held are dropped. keybinder reports presses
// only, so the handler never sees a released event. Without an X11 display, or
// in a Wayland session (where XWayland's grabs see only the keys pressed in
// X11 windows), every registration fails with its reason.
#pragma once

#include <gdk/gdk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "shell/builder.hpp"
#include "shell/gtk/held_keys.hpp"
#include "shell/services.hpp"

namespace shell::gtk {

class KeybinderShortcutService : public ShortcutService {
 public:
  // Main thread: offers a press to the application's windows before the
  // handler sees it, and calls `done` once, on the main thread, with whether
  // a window took it (then the handler never sees it).
  using Offer = std::function<void(const Shortcut&, std::function<void(bool taken)> done)>;

  explicit KeybinderShortcutService(AppHandle& app);
  // Main thread: lets every grab go.
  ~KeybinderShortcutService() override;

  // The plugin, before the event loop runs; `plugin` outlives the service.
  void install(const GlobalShortcutPlugin& plugin, Offer offer);
  // Main thread, when the application ends: every grab goes and later
  // registrations fail at once.
  void close();

  // Both run on the main thread; another thread waits for it.
  Status register_shortcut(const Shortcut& shortcut) override;
  Status unregister_all() override;

 private:
  struct Binding;
  // Where presses go; a press still queued when the service is gone is dropped.
  struct Delivery {
    AppHandle& app;
    ShortcutHandler handler;
    Offer offer;
  };

  Status register_on_main(const Shortcut& shortcut);
  void unregister_on_main();
  static void on_key(const char* keystring, void* data);
  // Sees every key event of the process before keybinder's own filter does.
  static GdkFilterReturn watch_keys(GdkXEvent* native, GdkEvent* event, gpointer data);

  AppHandle& app_;
  std::shared_ptr<const Delivery> delivery_;  // set by the plugin
  std::atomic<bool> closed_ = false;
  // Main thread only.
  bool initialised_ = false;
  std::map<std::uint32_t, std::unique_ptr<Binding>> bindings_;
  HeldKeys held_;
  bool press_is_new_ = true;  // of the key press being handled
};

}  // namespace shell::gtk
