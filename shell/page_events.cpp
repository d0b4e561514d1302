/*
 * Turns each event into a delivering script through the bridge; while the page starts, an event
 * with no script yet is queued, and release retries the queue in send order.
 */
#include "shell/page_events.hpp"

namespace shell {

std::string PageEvents::send(std::string_view event, std::string_view payload_json) {
  std::string script = bridge_.event_script(event, payload_json);
  if (!script.empty() || !starting_) return script;
  // A full queue loses its oldest event: with 256 held, the next send drops the first.
  if (held_.size() == kHeldLimit) held_.pop_front();
  held_.push_back(Held{std::string(event), std::string(payload_json)});
  return {};
}

std::string PageEvents::release() {
  std::string script;
  std::deque<Held> waiting;
  for (Held& held : held_) {
    std::string delivery = bridge_.event_script(held.event, held.payload_json);
    if (delivery.empty()) {
      waiting.push_back(std::move(held));
    } else {
      script += delivery;
    }
  }
  held_ = std::move(waiting);
  return script;
}

void PageEvents::finish_start() {
  starting_ = false;
  held_.clear();
}

}  // namespace shell
