/*
 * Records the GTK main thread and hands work to it as one-shot idle sources on the default main
 * context.
 */
#include "shell/gtk/main_thread.hpp"

#include <thread>

namespace shell::gtk {
namespace {

// Default-constructed, it matches no thread: is_main_thread is false until mark_main_thread runs.
std::thread::id g_main_thread;

}  // namespace

void mark_main_thread() {
  g_main_thread = std::this_thread::get_id();
}

bool is_main_thread() {
  return std::this_thread::get_id() == g_main_thread;
}

void post_to_main(std::move_only_function<void()> work) {
  using Work = std::move_only_function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        // Runs once; the destroy notify then deletes the heap copy.
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

std::string error_text(GError* error) {
  if (error == nullptr) return "unknown error";
  std::string text = error->message;
  g_error_free(error);
  return text;
}

}  // namespace shell::gtk
