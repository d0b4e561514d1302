/*
 * Drives PageEvents against a real Bridge, registering listeners as the page would, and checks
 * holding, release order, single delivery, the bound on held events and the end of holding after
 * finish_start.
 */
#include "shell/page_events.hpp"

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.hpp"
#include "ui/context/capabilities.hpp"

namespace shell {
namespace {

using netcore::json::Object;
using netcore::json::Value;

class PageEventsTest : public ::testing::Test {
 protected:
  // The page listens to `event` with its callback number `handler`.
  void listen(std::string event, int handler) {
    // The reply to the listen request is ignored; only the listener it registers in the bridge
    // matters here.
    Responder responder([](Reply) {});
    bridge.handle(PageMessage{"plugin:event|listen",
                              Object{{"event", Value(std::move(event))},
                                     {"target", Value(Object{{"kind", Value("Any")}})},
                                     {"handler", Value(static_cast<std::uint64_t>(handler))}}},
                  /*local=*/true, std::move(responder), InvokeHandler{}, app);
  }

  // The callback numbers and payloads a script calls, in its order.
  static std::string calls(const std::string& script) {
    std::string out;
    // Each runCallback( call adds "handler=payload ": the handler runs from just after the 12
    // characters of runCallback( to the next comma, the payload from just after the 10 characters
    // of "payload": up to the next });.
    for (std::size_t at = script.find("runCallback("); at != std::string::npos;
         at = script.find("runCallback(", at + 1)) {
      const auto comma = script.find(',', at);
      const auto payload = script.find("\"payload\":", at) + 10;
      const auto end = script.find("});", payload);
      out += script.substr(at + 12, comma - at - 12) + "=" + script.substr(payload, end - payload) +
             " ";
    }
    return out;
  }

  ui::CapabilityTable capabilities = ui::capability_table();
  Bridge bridge{capabilities, "main"};
  fake::FakeApp app{Builder{}, ui::Context{}, {}};
  PageEvents events{bridge};
};

TEST_F(PageEventsTest, AnEventSentBeforeItsListenerReachesThePageWhenItListens) {
  EXPECT_EQ(events.send("navigate", "\"diagnostics\""), "");
  listen("ssid-changed", 1);
  // The page listens to something else first: navigate stays held.
  EXPECT_EQ(events.release(), "");
  // release kept navigate because the only listener so far is for ssid-changed.
  EXPECT_EQ(events.held(), 1u);
  listen("navigate", 2);
  EXPECT_EQ(calls(events.release()), "2=\"diagnostics\" ");
  EXPECT_EQ(events.held(), 0u);
  // Delivered once only.
  EXPECT_EQ(events.release(), "");
}

TEST_F(PageEventsTest, HeldEventsGoInTheOrderTheyWereSent) {
  events.send("navigate", "\"history\"");
  events.send("apply-started", "\"a\"");
  events.send("navigate", "\"diagnostics\"");
  events.send("apply-finished", "{\"ok\":true}");
  listen("apply-started", 1);
  listen("navigate", 2);
  // The held order was navigate, apply-started, navigate, apply-finished; the first three now have
  // listeners 2, 1 and 2 and go in that order.
  EXPECT_EQ(calls(events.release()), "2=\"history\" 1=\"a\" 2=\"diagnostics\" ");
  // apply-finished waits for its own listener.
  EXPECT_EQ(events.held(), 1u);
  listen("apply-finished", 3);
  EXPECT_EQ(calls(events.release()), "3={\"ok\":true} ");
}

TEST_F(PageEventsTest, AnEventWithAListenerGoesAtOnce) {
  listen("navigate", 2);
  // With a listener already there, send returns the delivering script itself and holds nothing.
  EXPECT_EQ(calls(events.send("navigate", "\"settings\"")), "2=\"settings\" ");
  EXPECT_EQ(events.held(), 0u);
}

TEST_F(PageEventsTest, OnceThePageHasStartedNothingIsHeld) {
  events.send("navigate", "\"diagnostics\"");
  events.finish_start();
  EXPECT_FALSE(events.starting());
  EXPECT_EQ(events.held(), 0u);
  EXPECT_EQ(events.send("profile-suggested", "\"x\""), "");
  listen("navigate", 2);
  listen("profile-suggested", 4);
  // Nothing was held after finish_start, so the new listeners find nothing to release and the
  // later send was dropped.
  EXPECT_EQ(events.release(), "");
}

TEST_F(PageEventsTest, HoldsABoundedNumberKeepingTheNewest) {
  for (std::size_t i = 0; i < PageEvents::kHeldLimit + 2; ++i) {
    events.send("navigate", std::to_string(i));
  }
  EXPECT_EQ(events.held(), PageEvents::kHeldLimit);
  listen("navigate", 2);
  const std::string delivered = calls(events.release());
  // Sending 258 into a bound of 256 dropped payloads 0 and 1, so delivery runs from 2 to 257.
  EXPECT_TRUE(delivered.starts_with("2=2 2=3 ")) << delivered.substr(0, 40);
  EXPECT_TRUE(delivered.ends_with("2=" + std::to_string(PageEvents::kHeldLimit + 1) + " "));
}

}  // namespace
}  // namespace shell
