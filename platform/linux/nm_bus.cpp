#include "platform/linux/nm_bus.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace standins {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = NmBusAnswer::Kind;

// Connecting and signing on take no time limit of GIO's own: a bus that does
// not answer is left once the cancellable is cancelled at the deadline.
class Watchdog {
 public:
  Watchdog(GCancellable* cancellable, Clock::time_point deadline)
      : thread_([cancellable, deadline, this](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          if (!woken_.wait_until(lock, stop, deadline, [] { return false; }) &&
              !stop.stop_requested()) {
            g_cancellable_cancel(cancellable);
          }
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any woken_;
  std::jthread thread_;  // last: stopped and joined first
};

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 1, 1 << 30));
}

NmBusAnswer from_error(const GError* error, bool connecting) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return {Kind::no_reply, error->message};
  }
  if (g_dbus_error_is_remote_error(error)) {
    g_autofree gchar* name = g_dbus_error_get_remote_error(error);
    return {Kind::error, name};
  }
  // No socket, or nobody listening on it: no bus runs.
  if (connecting && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                     g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))) {
    return {Kind::no_bus, error->message};
  }
  return {Kind::failed, error->message};
}

}  // namespace

NmBusAnswer ask_network_manager(const std::string& interface, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  g_autoptr(GError) error = nullptr;
  // The environment is a fixed one by now: the system bus's usual address.
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (address == nullptr) return {Kind::failed, error->message};
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  const Watchdog watchdog(cancellable, deadline);
  // Signed on by hand below, within the limit (GIO's own Hello waits 25 s).
  g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
      address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, cancellable, &error);
  if (bus == nullptr) return from_error(error, true);
  g_autoptr(GVariant) hello = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, milliseconds_left(deadline),
      cancellable, &error);
  if (hello == nullptr) return from_error(error, false);
  // Never started for this question: a NetworkManager the admin stopped stays
  // stopped.
  g_autoptr(GVariant) device = g_dbus_connection_call_sync(
      bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
      "org.freedesktop.NetworkManager", "GetDeviceByIpIface",
      g_variant_new("(s)", interface.c_str()), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, milliseconds_left(deadline), cancellable, &error);
  if (device == nullptr) return from_error(error, false);
  return {Kind::device, ""};
}

}  // namespace standins
