// The page's file dialogs on GtkFileChooserNative: the desktop's own chooser
// through its portal where the session offers one, GTK's chooser otherwise.
// Each runs modal to its window while the main loop goes on.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "shell/dialogs.hpp"

namespace shell::gtk {

class GtkDialogService : public DialogService {
 public:
  // `window_of` gives the toolkit window of a label, or null; main thread only.
  explicit GtkDialogService(std::function<GtkWindow*(std::string_view label)> window_of);

  // The plugin. Until then, and after `stop`, every dialog fails.
  void start() { started_ = true; }
  void stop() { started_ = false; }

  void save(std::string_view window_label, SaveDialogOptions options, DialogDone done) override;
  void open(std::string_view window_label, OpenDialogOptions options, DialogDone done) override;

 private:
  struct Request;
  void show(Request request);

  std::function<GtkWindow*(std::string_view label)> window_of_;
  std::atomic<bool> started_ = false;
};

// The toolkit pattern that matches file names ending in ".EXTENSION" in any
// letter case ("*" alone for every file).
std::string extension_pattern(std::string_view extension);

}  // namespace shell::gtk
