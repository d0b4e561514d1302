/*
 * Every copy of a Responder shares one Call. The atomic `done` flag lets only the first of
 * resolve, reject or the Call's destruction send a Reply, whichever thread gets there first; the
 * rest send nothing.
 */
#include "shell/invoke.hpp"

#include <fmt/format.h>

namespace shell {

struct Responder::Call {
  explicit Call(Send s) : send(std::move(s)) {}
  // The destructor runs when the last copy is gone; an unanswered call is then rejected so the
  // page does not wait for ever.
  ~Call() {
    if (!done.exchange(true)) send(Reply{false, "the command ended without an answer"});
  }
  void answer(Reply reply) {
    if (!done.exchange(true)) send(std::move(reply));
  }

  Send send;
  std::atomic<bool> done = false;
};

Responder::Responder(Send send) : call_(std::make_shared<Call>(std::move(send))) {}

void Responder::resolve(std::string json) const {
  call_->answer(Reply{true, std::move(json)});
}

void Responder::reject(std::string text) const {
  call_->answer(Reply{false, std::move(text)});
}

bool Responder::answered() const {
  return call_->done.load();
}

std::string unknown_command_text(std::string_view command) {
  return fmt::format("command {} not found", command);
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

}  // namespace shell
