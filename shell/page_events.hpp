// The events on their way to one window's page while the page starts. The page
// loads its whole state when it starts and then listens to one event after
// another, each listener a call of its own; an event sent between the moment
// its window began to show and the one its listener came would be lost. So
// while the page starts, an event it has no listener for yet is held, and a
// held event reaches the page — in the order the events were sent — as soon as
// the page listens to it. Once the page has started, what it did not listen
// to is dropped, as a page that does not listen drops it. Main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "shell/bridge.hpp"

namespace shell {

class PageEvents {
 public:
  // At most this many events are held; beyond it the oldest go.
  static constexpr std::size_t kHeldLimit = 256;

  // `bridge` (its listeners) outlives this object.
  explicit PageEvents(const Bridge& bridge) : bridge_(bridge) {}

  // The script that delivers `event` to the page now, or "" — and then, while
  // the page starts, the event is held.
  std::string send(std::string_view event, std::string_view payload_json);
  // Called after the page added a listener: the script that delivers the held
  // events the page now listens to, in the order they were sent ("" for none).
  std::string release();
  // The page has started: held events are dropped and none is held any more.
  void finish_start();

  bool starting() const { return starting_; }
  std::size_t held() const { return held_.size(); }

 private:
  struct Held {
    std::string event;
    std::string payload_json;
  };

  const Bridge& bridge_;
  bool starting_ = true;
  std::deque<Held> held_;
};

}  // namespace shell
