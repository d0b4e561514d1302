// A folder of this process's own for the images that desktop services read by
// path (the tray host, the notification server): made on first use, mode 0700,
// under $XDG_RUNTIME_DIR (else the temporary folder), and removed with its
// files by `remove` or when this object goes. Safe from any thread.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <mutex>
#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "ui/context/icon.hpp"

namespace shell::gtk {

class IconFolder {
 public:
  IconFolder() = default;
  ~IconFolder();
  IconFolder(const IconFolder&) = delete;
  IconFolder& operator=(const IconFolder&) = delete;

  // Writes `icon` as NAME.png, replacing a file of that name whole, and
  // returns the file's path. NAME is a plain file name of the caller's.
  Result<std::string> write_png(std::string_view name, const ui::Icon& icon);
  // The folder, or "" before the first image.
  std::string path() const;
  // Removes the folder with its files; no image is written after.
  void remove();

 private:
  Status make_folder();

  mutable std::mutex mutex_;
  std::string path_;
  bool removed_ = false;
};

// The icon as a new image with a copy of its pixels; the caller lets it go.
GdkPixbuf* new_icon_pixbuf(const ui::Icon& icon);

}  // namespace shell::gtk
