/*
 * Follows the Wi-Fi network on a detached thread that reads "ipconfig getsummary en0" every 5 s
 * until the app's ending token is cancelled. Each cycle stores the name in the shared state, and
 * on a change emits ssid-changed and refreshes the tray. When automatic switching is on, the first
 * arrival on a network looks for the first profile with a rule for it and either spawns an auto
 * apply or emits a suggestion, notifying if allowed. last_handled_ keeps that to once per arrival.
 */
#include "app/watcher.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/state.hpp"
#include "app/switcher.hpp"
#include "app/tray.hpp"
#include "netcore/exec.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/store.hpp"
#include "netcore/text.hpp"
#include "netcore/tools.hpp"

namespace app {
namespace {

constexpr std::string_view kSsidPrefix = "SSID : ";
constexpr std::string_view kRedacted = "<redacted>";
constexpr auto kPause = std::chrono::seconds(5);

bool has_rule_for(const netcore::Profile& profile, const std::string& name) {
  return std::ranges::any_of(profile.rules, [&](const netcore::AutoRule& rule) {
    // Each rule is read as a WifiSsid and compared with the network name.
    return std::get<netcore::WifiSsid>(rule).ssid == name;
  });
}

}  // namespace

std::optional<std::string> copy_current_ssid(AppState& state) {
  auto ssid = state.current_ssid.lock();
  // A poisoned Wi-Fi name reads as none.
  if (ssid.poisoned()) return std::nullopt;
  return *ssid;
}

std::optional<std::string> parse_ssid_summary(std::string_view summary) {
  std::size_t start = 0;
  while (start <= summary.size()) {
    // find returns npos on the last line, and min turns it into the summary's end, so a last line
    // without '\n' is still read.
    const std::size_t end = std::min(summary.find('\n', start), summary.size());
    std::string_view line = summary.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = netcore::trim_white_space(line);
    if (!line.starts_with(kSsidPrefix)) continue;
    const std::string_view value = netcore::trim_white_space(line.substr(kSsidPrefix.size()));
    // "  SSID : HomeNet\r" gives "HomeNet"; an empty or "<redacted>" value is skipped and the
    // search goes on.
    if (value.empty() || value == kRedacted) continue;
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> read_ssid() {
  auto summary = netcore::run_command(
      netcore::new_command(netcore::platform_tools().ipconfig, {"getsummary", "en0"}));
  if (!summary) return std::nullopt;
  return parse_ssid_summary(*summary);
}

void SsidWatcher::cycle(const std::optional<std::string>& name) {
  auto state = app_.try_state<AppState>();
  if (!state) return;
  bool changed = false;
  {
    auto stored = state->current_ssid.lock();
    if (stored.poisoned()) return;
    // The name is stored even when unchanged; only a change emits and refreshes the tray.
    changed = *stored != name;
    *stored = name;
  }
  if (changed) {
    (void)app_.emit("ssid-changed", name ? netcore::json::escaped(*name) : std::string("null"));
    refresh_tray(app_);
  }

  // Unreadable settings count as switching and notifications on, nothing active.
  bool notify = true;
  std::optional<netcore::Uuid> active;
  if (auto settings = netcore::load_settings(state->data_dir)) {
    // With switching off, the name is still tracked, but no profile is looked for.
    if (!settings->autoswitch) return;
    notify = settings->notify;
    active = settings->active_profile;
  }
  if (!name) {
    // Leaving a network forgets it, so rejoining the same one counts as a new arrival.
    last_handled_.reset();
    return;
  }
  if (last_handled_ == name) return;
  // Handled before the search: one suggestion (or apply attempt) per arrival.
  last_handled_ = name;
  handle_arrival(*state, *name, notify, active);
}

void SsidWatcher::handle_arrival(const AppState& state, const std::string& name, bool notify,
                                 const std::optional<netcore::Uuid>& active) {
  const std::vector<netcore::Profile> profiles =
      netcore::load_profiles(state.data_dir).value_or(std::vector<netcore::Profile>{});
  const auto match = std::ranges::find_if(
      profiles, [&](const netcore::Profile& profile) { return has_rule_for(profile, name); });
  if (match == profiles.end()) return;
  // A match that is already active needs nothing.
  if (active && *active == match->id) return;
  // An auto-apply profile is applied without a suggestion or notification.
  if (match->auto_apply) return spawn_apply(app_, match->id, kTriggerAuto);
  (void)app_.emit("profile-suggested", netcore::json::escaped(match->id.to_string()));
  if (!notify) return;
  (void)app_.notifications().show(
      "Red conocida detectada",
      fmt::format("¿Aplicar «{}»? Está en el menú de la bandeja.", match->name));
}

void watch_ssid(shell::AppHandle& app, const std::function<bool()>& pause) {
  SsidWatcher watcher(app);
  // The first read happens before any pause.
  do {
    watcher.cycle(read_ssid());
  } while (pause());
}

void watch_ssid(shell::AppHandle& app) {
  const auto state = app.try_state<AppState>();
  watch_ssid(app, [&state] {
    if (!state) {
      std::this_thread::sleep_for(kPause);
      return true;
    }
    // Nothing to watch for once the application is ending.
    return !state->ending.wait_for(kPause);
  });
}

namespace {

bool start_detached_thread(std::function<void()> body) {
  try {
    // The body is moved into the thread, which is detached and named "ssid-watcher".
    std::thread([body = std::move(body)] {
      pthread_setname_np(pthread_self(), "ssid-watcher");
      body();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

ThreadStarter& thread_starter() {
  static ThreadStarter starter = start_detached_thread;
  return starter;
}

}  // namespace

// Replaces the starter that start_watcher uses from then on.
void override_watcher_thread_starter(ThreadStarter starter) {
  thread_starter() = std::move(starter);
}

void start_watcher(shell::AppHandle& app) {
  // The shared handle is captured so the thread does not depend on the caller's reference; a
  // failed start prints to stderr and ends the process with status 1.
  if (thread_starter()([app = app.share()] { watch_ssid(*app); })) return;
  std::fprintf(stderr, "no se pudo lanzar el vigilante\n");
  std::exit(1);
}

}  // namespace app
