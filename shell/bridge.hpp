// The page's side of the shell, free of any toolkit: the script the page gets
// at document start, the form of its messages and replies, the shell's own
// event commands and the listeners they record. One bridge per window.
//
// The page sees `window.__BRIVOLA__` with
//   invoke(cmd, args = {})            -> Promise of the reply value; rejects
//                                        with the error text
//   transformCallback(fn, once=false) -> callback id, for "plugin:event|listen"
//   unregisterCallback(id)
// A listener is added with invoke("plugin:event|listen", {event, target:
// {kind: "Any"}, handler: <callback id>}), which answers the listener's id, and
// removed with invoke("plugin:event|unlisten", {event, eventId}). Each event
// calls the handler with {event, id, payload}.
//
// The file dialogs (served only with the dialog plugin; see dialogs.hpp) run
// modal to the page's window and answer when the user closes them:
//   invoke("plugin:dialog|save", {defaultPath?: "perfiles.brivola",
//          filters?: [{name: "Brivola", extensions: ["brivola"]}]})
//     -> the chosen path, or null when cancelled
//   invoke("plugin:dialog|open", {multiple?: false, filters?: [...]})
//     -> the chosen path (a list of paths with multiple: true), or null
// An absent or null member takes its default (no name, every file, one file);
// other members are ignored. Paths are absolute.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/json/value.hpp"
#include "shell/invoke.hpp"

namespace ui {
struct CapabilityTable;
}

namespace shell {

// Name of the script message handler the page posts to.
inline constexpr std::string_view kMessageHandlerName = "brivola";

// The script run in the page before any of its own.
std::string_view bridge_script();

struct PageMessage {
  std::string command;
  netcore::json::Value args;
};

// Reads what the page posted: the JSON text {"cmd": name, "args": value}.
std::expected<PageMessage, std::string> parse_page_message(std::string_view text);

// The JSON text the page's promise receives: {"ok": value} or {"err": text}.
std::string encode_reply(const Reply& reply);

// Event names: letters, digits, '-', '/', ':' and '_'.
bool is_event_name_valid(std::string_view event);
std::string invalid_event_name_text();

class Bridge {
 public:
  Bridge(const ui::CapabilityTable& capabilities, std::string window_label);

  // Serves one call of this window's page. `local` says whether the page is
  // the application's own content. Commands of the shell are answered here;
  // others go to `dispatcher`, and an unserved one is rejected.
  void handle(PageMessage message, bool local, Responder responder, const InvokeHandler& dispatcher,
              AppHandle& app);

  // The script that delivers one event to this page's listeners, or "" when
  // none listens.
  std::string event_script(std::string_view event, std::string_view payload_json) const;

  // The page was replaced: its callbacks are gone.
  void forget_listeners();

 private:
  struct Listener {
    std::string event;
    std::uint64_t id = 0;
    std::uint64_t handler = 0;
  };

  void listen(const netcore::json::Value& args, const Responder& responder);
  void unlisten(const netcore::json::Value& args, const Responder& responder);
  void save_dialog(const netcore::json::Value& args, const Responder& responder, AppHandle& app);
  void open_dialog(const netcore::json::Value& args, const Responder& responder, AppHandle& app);

  const ui::CapabilityTable& capabilities_;
  std::string label_;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
