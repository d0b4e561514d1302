/*
 * Tests FakeApp as a back end sees it. Each test builds a FakeApp from a Builder and a context
 * with one window, then calls start, or run when the printed fatal message matters. They check
 * that windows exist hidden before the setup hook runs, that setup failure makes run print and
 * return 1, that main-thread work runs at once on the building thread and waits in a queue
 * elsewhere, that only listening pages get event scripts, and how unserved commands and close
 * requests are handled.
 */
#include "shell/fake/fake_shell.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace shell::fake {
namespace {

using netcore::json::Object;
using netcore::json::Value;

// The product name set here appears in the fatal message the setup-failure test expects, and the
// one window is the one the tests reach as "main".
ui::Context context_with_main_window() {
  ui::Context context;
  context.config.product_name = "Brivola";
  context.config.windows = {ui::main_window_options()};
  context.capabilities = ui::capability_table();
  return context;
}

TEST(FakeApp, CreatesTheWindowsHiddenBeforeSetup) {
  bool window_existed_hidden = false;
  Builder builder;
  // The hook runs inside start, so the flag holds the window's state at setup time once start
  // returns.
  builder.setup([&](AppHandle& app) -> std::expected<void, std::string> {
    auto window = app.get_window("main");
    window_existed_hidden = window && !*window->is_visible();
    return {};
  });
  FakeApp app(std::move(builder), context_with_main_window(), {});
  ASSERT_TRUE(app.start());
  EXPECT_TRUE(window_existed_hidden);
}

TEST(FakeApp, SetupFailureEndsRunWithTheFatalMessage) {
  Builder builder;
  builder.setup([](AppHandle&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("sin carpeta"));
  });
  FakeApp app(std::move(builder), context_with_main_window(), {});
  // Unlike start, run prints the setup failure to stderr, so stderr is captured.
  testing::internal::CaptureStderr();
  EXPECT_EQ(app.run(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error al iniciar Brivola: fallo en la preparación de la aplicación: sin carpeta\n");
}

TEST(FakeApp, MainThreadWorkRunsAtOnceThereAndQueuesElsewhere) {
  FakeApp app(Builder{}, context_with_main_window(), {});
  int ran = 0;
  // The building thread counts as the main thread, so the work runs before the call returns, with
  // no run_queued.
  app.run_on_main_thread([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  // From another thread the work is only queued: ran stays 1 until run_queued runs the single
  // item, adding 10 to make 11.
  std::thread other([&] { app.run_on_main_thread([&] { ran += 10; }); });
  other.join();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(app.run_queued(), 1u);
  EXPECT_EQ(ran, 11);
}

TEST(FakeApp, EventsReachListeningPagesOnly) {
  FakeApp app(Builder{}, context_with_main_window(), {});
  ASSERT_TRUE(app.start());
  // Only "navigate" gets a listener, so only that event yields a page script.
  auto listen = app.post_message(
      R"({"cmd":"plugin:event|listen","args":{"event":"navigate","target":{"kind":"Any"},"handler":3}})");
  ASSERT_TRUE(listen.answered() && (*listen.reply)->ok);
  ASSERT_TRUE(app.emit("navigate", R"("diagnostics")"));
  ASSERT_TRUE(app.emit("ssid-changed", "null"));
  // A name with a space is rejected and not recorded, leaving two events.
  EXPECT_FALSE(app.emit("bad name", "null"));
  EXPECT_EQ(app.events().size(), 2u);
  const auto scripts = app.page_scripts("main");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(R"("payload":"diagnostics")"), std::string::npos);
}

TEST(FakeApp, UnservedCommandIsRejectedByTheShell) {
  FakeApp app(Builder{}, context_with_main_window(), {});
  ASSERT_TRUE(app.start());
  // The empty Builder serves no commands, so the shell answers itself.
  auto call = app.invoke("list_profiles", Object{});
  ASSERT_TRUE(call.answered());
  EXPECT_EQ((*call.reply)->body, "command list_profiles not found");
}

TEST(FakeApp, CloseWithoutHandlerDestroysTheWindow) {
  FakeApp app(Builder{}, context_with_main_window(), {});
  ASSERT_TRUE(app.start());
  // Without a close handler the window does not stay open and is gone afterwards.
  EXPECT_FALSE(app.request_close("main"));
  EXPECT_EQ(app.get_window("main"), nullptr);
}

}  // namespace
}  // namespace shell::fake
