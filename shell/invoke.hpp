// One call of a command by the page: its name, its JSON arguments and the
// channel that answers it. Every call is answered exactly once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "netcore/json/value.hpp"

namespace shell {

class AppHandle;

// The answer that travels back to the page: a JSON value on success, or an
// error text (which the page receives as a JSON string).
struct Reply {
  bool ok = false;
  std::string body;  // ok: JSON text of the value; else: the error text
  bool operator==(const Reply&) const = default;
};

// The answering channel of one call. Copies share the call; the first answer
// wins and later ones are dropped. It may answer from any thread, at any time;
// a call whose last copy goes away unanswered is answered with an error, so the
// page never waits for ever.
class Responder {
 public:
  using Send = std::function<void(Reply)>;

  explicit Responder(Send send);

  // `json` is the JSON text of the reply value.
  void resolve(std::string json) const;
  void reject(std::string text) const;
  bool answered() const;

 private:
  struct Call;
  std::shared_ptr<Call> call_;
};

struct Invoke {
  std::string command;
  netcore::json::Value args;  // the argument object as the page sent it
  std::string window_label;   // the window whose page made the call
  Responder responder;
};

// The back end's command dispatcher: true when it serves the command (and then
// answers it through the responder, now or later); false leaves the call to the
// shell, which rejects it as an unknown command.
using InvokeHandler = std::function<bool(Invoke& call, AppHandle& app)>;

// The shell's own rejection texts.
std::string unknown_command_text(std::string_view command);
// For an argument that is missing or that its reader refused.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

}  // namespace shell
