// The GTK main thread: every toolkit call of the shell runs there. Other
// threads hand work to it through the default main context, and wait for an
// answer only where the interface promises one.
#pragma once

#include <glib.h>

#include <functional>
#include <future>
#include <string>
#include <type_traits>

namespace shell::gtk {

// Makes the calling thread the main thread. Called once, before the loop runs.
void mark_main_thread();
bool is_main_thread();

// Queues `work` to the main loop; never runs it on the calling thread.
void post_to_main(std::move_only_function<void()> work);

// Runs `fn` on the main thread and returns its result: at once on the main
// thread, otherwise it waits until the main loop has run it. A caller must not
// hold anything the main thread may be waiting for.
template <class Fn>
std::invoke_result_t<Fn&> call_on_main(Fn fn) {
  using R = std::invoke_result_t<Fn&>;
  if (is_main_thread()) return fn();
  std::promise<R> promise;
  auto done = promise.get_future();
  post_to_main([fn = std::move(fn), promise = std::move(promise)]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn();
      promise.set_value();
    } else {
      promise.set_value(fn());
    }
  });
  return done.get();
}

// The message of a GLib error, which it frees; "unknown error" for none.
std::string error_text(GError* error);

}  // namespace shell::gtk
