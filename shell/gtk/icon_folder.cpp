/*
 * Keeps a private folder for image files that desktop services read by path. `write_png` checks
 * the icon, then under the mutex makes the folder on first use and writes a ".tmp" file that is
 * renamed over the final name. `remove` deletes the folder and sets `removed_`, after which
 * `make_folder` refuses, so no later write can recreate it. `new_icon_pixbuf` wraps a copy of the
 * icon's RGBA bytes in a pixbuf.
 */
#include "shell/gtk/icon_folder.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "shell/gtk/main_thread.hpp"

namespace shell::gtk {
namespace {

// Uses XDG_RUNTIME_DIR only when it is set and absolute; otherwise uses GLib's temporary folder.
std::string base_folder() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && g_path_is_absolute(runtime)) return runtime;
  return g_get_tmp_dir();
}

}  // namespace

IconFolder::~IconFolder() {
  remove();
}

void IconFolder::remove() {
  std::lock_guard lock(mutex_);
  removed_ = true;
  // `removed_` is set even when no folder was ever made, so a later write still fails.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

std::string IconFolder::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

// The caller holds `mutex_`. The folder is made once, and later calls reuse its path.
Status IconFolder::make_folder() {
  if (removed_) return shell_error("the icon folder is gone: the application has ended");
  if (!path_.empty()) return {};
  // mkdtemp makes a new folder with mode 0700 under a name nobody else can
  // have chosen first.
  std::string pattern = base_folder() + "/brivola-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (g_mkdtemp(buffer.data()) == nullptr) {
    return shell_error("cannot make the icon folder in " + base_folder() + ": " +
                       std::strerror(errno));
  }
  path_ = buffer.data();
  return {};
}

Result<std::string> IconFolder::write_png(std::string_view name, const ui::Icon& icon) {
  // A 2×3 icon needs exactly 24 bytes; any other size, or a zero side, is refused before the
  // folder is made.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != icon.width * icon.height * 4u) {
    return shell_error("the icon image is empty or not RGBA");
  }
  std::lock_guard lock(mutex_);
  if (auto made = make_folder(); !made) return std::unexpected(made.error());
  const std::string file = path_ + "/" + std::string(name) + ".png";
  const std::string temporary = file + ".tmp";
  GdkPixbuf* pixbuf = new_icon_pixbuf(icon);
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, temporary.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    g_unlink(temporary.c_str());
    return shell_error("cannot write the icon image: " + error_text(error));
  }
  // A reader sees the old image or the new one, never half of one.
  if (g_rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    g_unlink(temporary.c_str());
    return shell_error("cannot write the icon image: " + reason);
  }
  return file;
}

GdkPixbuf* new_icon_pixbuf(const ui::Icon& icon) {
  // `g_bytes_new` copies the pixels, so the icon need not outlive the image.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  // The pixbuf holds its own reference to the bytes.
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace shell::gtk
