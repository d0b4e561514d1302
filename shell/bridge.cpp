/*
 * Implements the page side of the shell: the script injected into the page, reading the page's
 * posted messages, encoding replies, and one window's Bridge. A page call arrives as text and is
 * read by parse_page_message. Bridge::handle then checks the call and either serves it itself
 * (event listen/unlisten, file dialogs) or passes it to the program's dispatcher. Listeners
 * recorded by listen are shared under a mutex with event_script, which turns one event into a
 * script of runCallback calls for the page.
 */
#include "shell/bridge.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <variant>

#include "netcore/json/writer.hpp"
#include "shell/app_handle.hpp"
#include "shell/dialogs.hpp"
#include "ui/context/capabilities.hpp"

namespace shell {
namespace {

// The early return keeps a second injection from redefining the API. defineProperty without
// writable or configurable makes the property fixed, and the frozen object keeps the page from
// replacing these functions. runCallback drops a once-only entry before calling it. It also
// catches the handler's exception, so one failing handler does not stop later runCallback
// statements in the same event script.
constexpr std::string_view kScript = R"js((() => {
  if (window.__BRIVOLA__) return;
  const callbacks = new Map();
  let nextCallback = 1;
  const post = (text) => window.webkit.messageHandlers.brivola.postMessage(text);
  function transformCallback(fn, once = false) {
    const id = nextCallback++;
    callbacks.set(id, { fn, once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      entry.fn(data);
    } catch (e) {
      console.error(e);
    }
  }
  async function invoke(cmd, args = {}) {
    const reply = JSON.parse(await post(JSON.stringify({ cmd, args })));
    if (Object.prototype.hasOwnProperty.call(reply, "ok")) return reply.ok;
    throw reply.err;
  }
  Object.defineProperty(window, "__BRIVOLA__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback }),
  });
})();
)js";

// Commands with this prefix are the shell's own and are checked against the capability table;
// every other command goes to the dispatcher unchecked.
constexpr std::string_view kPluginPrefix = "plugin:";

// A JSON number that is a whole, non-negative integer.
std::optional<std::uint64_t> id_of(const netcore::json::Value* value) {
  if (value == nullptr) return std::nullopt;
  const auto& data = value->data();
  // Every integer form is accepted, but a signed one must be non-negative. For example, 7 passes
  // and -1 gives nullopt.
  if (const auto* u = std::get_if<std::uint64_t>(&data)) return *u;
  if (const auto* i = std::get_if<std::int64_t>(&data); i && *i >= 0) {
    return static_cast<std::uint64_t>(*i);
  }
  // A double passes only if it is a non-negative whole number below the bound, which keeps the
  // cast in range and the round-trip comparison exact. For example, 7.0 gives 7, while 7.5 and
  // -1.0 give nullopt.
  if (const auto* d = std::get_if<double>(&data);
      d && *d >= 0 && *d < 9007199254740992.0 &&
      static_cast<double>(static_cast<std::uint64_t>(*d)) == *d) {
    return static_cast<std::uint64_t>(*d);
  }
  return std::nullopt;
}

// Builds the completion for a dialog. A dialog failure rejects with its text, a path that fails
// UTF-8 checking rejects, and otherwise the choice is resolved as JSON.
DialogDone answer_dialog(Responder responder, bool multiple) {
  return [responder = std::move(responder), multiple](Result<DialogChoice> choice) {
    if (!choice) return responder.reject(choice.error().text);
    auto json = dialog_reply_json(*choice, multiple);
    if (!json) return responder.reject(json.error());
    responder.resolve(std::move(*json));
  };
}

}  // namespace

std::string_view bridge_script() {
  return kScript;
}

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
  auto value = netcore::json::parse_value(text);
  // The parser's message is kept after the prefix so the page sees why its text was refused.
  if (!value) return std::unexpected("invalid IPC message: " + value.error().message());
  const auto* command = value->find("cmd");
  if (command == nullptr || !command->is_string()) {
    return std::unexpected(std::string("invalid IPC message: missing command name"));
  }
  PageMessage message{command->as_string(), {}};
  if (const auto* args = value->find("args")) message.args = *args;
  // An absent or null "args" becomes an empty object, so handlers can look up members without a
  // null check. Any other value passes through unchanged.
  if (message.args.is_null()) message.args = netcore::json::Object{};
  return message;
}

std::string encode_reply(const Reply& reply) {
  // The ok body is inserted as it stands, so it must already be JSON text. The err body is plain
  // text and is escaped into a JSON string.
  if (reply.ok) return "{\"ok\":" + reply.body + "}";
  return "{\"err\":" + netcore::json::escaped(reply.body) + "}";
}

bool is_event_name_valid(std::string_view event) {
  if (event.empty()) return false;
  for (const char c : event) {
    // Bytes are compared as ASCII, so any multi-byte UTF-8 character such as "ñ" fails.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

std::string invalid_event_name_text() {
  return "only alphanumeric, '-', '/', ':', '_' permitted for event names";
}

Bridge::Bridge(const ui::CapabilityTable& capabilities, std::string window_label)
    : capabilities_(capabilities), label_(std::move(window_label)) {}

void Bridge::handle(PageMessage message, bool local, Responder responder,
                    const InvokeHandler& dispatcher, AppHandle& app) {
  const std::string& command = message.command;
  // Non-local pages are refused before any other check, so they reach neither the shell's commands
  // nor the dispatcher.
  if (!local) {
    responder.reject(fmt::format("{} not allowed: the page is not the application's own", command));
    return;
  }
  if (command.starts_with(kPluginPrefix)) {
    if (!capabilities_.allows(label_, command)) {
      responder.reject(fmt::format("{} not allowed on window \"{}\"", command, label_));
      return;
    }
    if (command == "plugin:event|listen") return listen(message.args, responder);
    if (command == "plugin:event|unlisten") return unlisten(message.args, responder);
    if (command == "plugin:dialog|save") return save_dialog(message.args, responder, app);
    if (command == "plugin:dialog|open") return open_dialog(message.args, responder, app);
    // Plugin commands that no plugin of this build serves.
    responder.reject(unknown_command_text(command));
    return;
  }
  Invoke call{command, std::move(message.args), label_, responder};
  // An empty dispatcher counts as unhandled. A dispatcher may keep the responder and answer after
  // it returns true.
  const bool handled = dispatcher && dispatcher(call, app);
  if (!handled) responder.reject(unknown_command_text(command));
}

void Bridge::listen(const netcore::json::Value& args, const Responder& responder) {
  constexpr std::string_view command = "plugin:event|listen";
  const auto* event = args.find("event");
  if (event == nullptr || !event->is_string()) {
    return responder.reject(invalid_args_text(command, "event", "expected a string"));
  }
  if (!is_event_name_valid(event->as_string())) {
    return responder.reject(invalid_args_text(command, "event", invalid_event_name_text()));
  }
  const auto handler = id_of(args.find("handler"));
  if (!handler) {
    return responder.reject(invalid_args_text(command, "handler", "expected a callback id"));
  }
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    // The "target" member is not read. Ids start at 1, grow under the mutex and are never reused,
    // even after forget_listeners.
    listeners_.push_back(Listener{event->as_string(), id, *handler});
  }
  responder.resolve(std::to_string(id));
}

void Bridge::unlisten(const netcore::json::Value& args, const Responder& responder) {
  constexpr std::string_view command = "plugin:event|unlisten";
  const auto* event = args.find("event");
  if (event == nullptr || !event->is_string()) {
    return responder.reject(invalid_args_text(command, "event", "expected a string"));
  }
  const auto id = id_of(args.find("eventId"));
  if (!id) return responder.reject(invalid_args_text(command, "eventId", "expected a listener id"));
  {
    std::lock_guard lock(mutex_);
    // A listener goes only when both id and event name match. An unknown id still resolves with
    // null.
    std::erase_if(listeners_,
                  [&](const Listener& l) { return l.id == *id && l.event == event->as_string(); });
  }
  responder.resolve("null");
}

void Bridge::save_dialog(const netcore::json::Value& args, const Responder& responder,
                         AppHandle& app) {
  auto options = read_save_dialog_args(args);
  if (!options) return responder.reject(options.error());
  // The responder answers only when the dialog closes; a save reply is always a single path or
  // null.
  app.dialogs().save(label_, std::move(*options), answer_dialog(responder, false));
}

void Bridge::open_dialog(const netcore::json::Value& args, const Responder& responder,
                         AppHandle& app) {
  auto options = read_open_dialog_args(args);
  if (!options) return responder.reject(options.error());
  const bool multiple = options->multiple;
  app.dialogs().open(label_, std::move(*options), answer_dialog(responder, multiple));
}

// The payload is inserted as it stands and must be JSON text, while the event name is escaped. For
// example, event "apply-started", listener id 1, handler 7 and payload "id-1" give
// window.__BRIVOLA__.runCallback(7,{"event":"apply-started","id":1,"payload":"id-1"}); with one
// statement per matching listener, in the order they were added.
std::string Bridge::event_script(std::string_view event, std::string_view payload_json) const {
  std::string script;
  std::lock_guard lock(mutex_);
  for (const Listener& l : listeners_) {
    if (l.event != event) continue;
    script +=
        fmt::format("window.__BRIVOLA__.runCallback({},{{\"event\":{},\"id\":{},\"payload\":{}}});",
                    l.handler, netcore::json::escaped(event), l.id, payload_json);
  }
  return script;
}

void Bridge::forget_listeners() {
  std::lock_guard lock(mutex_);
  // next_id_ is kept, so ids handed to the new page never match those of the old one.
  listeners_.clear();
}

}  // namespace shell
