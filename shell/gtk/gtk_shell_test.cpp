// The GTK shell with a real web view: a test page drives the bridge and
// reports what it saw. Needs a display and a D-Bus session (the e2e harness).
#include "shell/gtk/gtk_shell.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "netcore/json/value.hpp"
#include "shell/gtk/test_app.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {
namespace {

using netcore::json::Value;

// Allocates the encoder's worst-case size, then shrinks the buffer to the length the encoder
// writes back through `size`.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

// The inline script sets `inlineRan`, and the test expects it never to run, while the module
// script loaded from /test.js does run.
constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>t</title>
<script>window.inlineRan = true;</script>
<script type="module" src="/test.js"></script>
</head><body>bridge test</body></html>)";

// Runs each bridge call in order and records its outcome in `out`, then sends `out` with the
// report command, whose handler ends the app. An error thrown anywhere lands in `out.error`
// instead of stopping the report.
constexpr std::string_view kScript = R"js(
const b = window.__BRIVOLA__;
const out = {};
const outcome = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
try {
  out.inlineRan = !!window.inlineRan;
  out.fetch = await fetch("/index.html").then(() => "loaded", () => "blocked");
  out.echo = await b.invoke("echo", { n: 1, s: "ñ\"" });
  out.unknown = await outcome(b.invoke("no_such"));
  out.slow = await b.invoke("slow");
  out.refused = await outcome(b.invoke("plugin:notification|notify", {}));
  out.badListen = await outcome(b.invoke("plugin:event|listen", { event: "a b", handler: 1 }));
  const event = new Promise((resolve) => {
    const handler = b.transformCallback((e) => resolve(e));
    b.invoke("plugin:event|listen", { event: "ping", target: { kind: "Any" }, handler })
      .then((id) => {
        out.listenId = id;
        return b.invoke("emit_ping");
      });
  });
  const e = await event;
  out.event = { event: e.event, payload: e.payload, sameId: e.id === out.listenId };
  out.unlisten = await b.invoke("plugin:event|unlisten", { event: "ping", eventId: out.listenId });
  // Sent at setup, long before the page listened: held for it until now.
  out.early = await new Promise((resolve) => {
    const seen = [];
    const handler = b.transformCallback((e) => {
      seen.push(e.payload);
      if (seen.length === 2) resolve(seen);
    });
    b.invoke("plugin:event|listen", { event: "early", target: { kind: "Any" }, handler });
    setTimeout(() => resolve(seen), 5000);
  });
} catch (e) {
  out.error = String(e);
}
await b.invoke("report", { result: out });
)js";

TEST(GtkBridge, BridgeCarriesCallsRepliesAndEventsBothWays) {
  static const auto page = brotli(kPage);
  static const auto script = brotli(kScript);
  static const ui::EmbeddedAsset files[] = {{"/index.html", page}, {"/test.js", script}};

  ui::Context context = test_context("com.quendaro.brivola.shelltest");
  context.config.windows[0].visible = true;
  // An empty hash list, so no inline script is allowed; the `inlineRan` check relies on this.
  context.assets = ui::AssetTable(files, ui::ScriptHashList{});

  // Written by handlers and worker threads; the workers are joined after `run` returns and before
  // any check reads these.
  std::optional<Value> report;
  std::atomic<bool> ran_on_main = false;
  std::atomic<bool> shown_from_thread = false;
  std::vector<std::thread> workers;

  Builder builder;
  // Returns true for each command it answers and false for the rest, which leaves `no_such` and
  // the plugin calls to the app.
  builder.invoke_handler([&](Invoke& call, AppHandle& app) {
    if (call.command == "echo") {
      call.responder.resolve(netcore::json::write_value(call.args));
      return true;
    }
    if (call.command == "slow") {
      // Answered later, from another thread, after window work carried to the main thread.
      workers.emplace_back([&app, responder = call.responder, &ran_on_main, &shown_from_thread] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The task must run on the main thread, and `on_main_thread` inside it records whether it
        // did.
        app.run_on_main_thread([&app, &ran_on_main] { ran_on_main = app.on_main_thread(); });
        auto window = app.get_window("main");
        // True only when `show`, called from the worker thread itself, succeeds and the window
        // then reports itself visible.
        shown_from_thread = window && window->show() && window->is_visible().value_or(false);
        responder.resolve("\"late\"");
      });
      return true;
    }
    if (call.command == "emit_ping") {
      // Emitted from a worker thread; the page's listener, registered just before, must still
      // receive it with the same id.
      workers.emplace_back([&app] { (void)app.emit("ping", "\"pong\""); });
      call.responder.resolve("null");
      return true;
    }
    if (call.command == "report") {
      if (const auto* result = call.args.find("result")) report = *result;
      call.responder.resolve("null");
      // Ends the run loop with code 0, which the test expects from `run`.
      app.exit(0);
      return true;
    }
    return false;
  });
  bool setup_on_main = false;
  Watchdog watchdog;
  builder.setup([&](AppHandle& app) -> std::expected<void, std::string> {
    // Setup must run on the main thread.
    setup_on_main = app.on_main_thread();
    (void)app.emit("early", "\"first\"");
    (void)app.emit("early", "\"second\"");
    // A page that never reports must not hang the test.
    watchdog.start(app);
    return {};
  });

  // No started web view is handed over.
  auto app = launcher()(std::move(builder), std::move(context), {"shell_gtk_tests"});
  ASSERT_TRUE(app) << app.error().text;
  EXPECT_EQ((*app)->run(), 0);
  watchdog.stop();
  // Joined before the flags and report are read, since the workers write them.
  for (auto& worker : workers) worker.join();

  EXPECT_TRUE(setup_on_main);
  EXPECT_TRUE(ran_on_main);
  EXPECT_TRUE(shown_from_thread);
  ASSERT_TRUE(report);
  const std::string text = netcore::json::write_value(*report);
  SCOPED_TRACE(text);
  EXPECT_EQ(report->find("error"), nullptr);
  EXPECT_EQ(*report->find("inlineRan"), Value(false));  // the policy forbids inline scripts
  EXPECT_EQ(*report->find("fetch"), Value("blocked"));  // and connections but to the bridge
  EXPECT_EQ(netcore::json::write_value(*report->find("echo")), R"({"n":1,"s":"ñ\""})");
  EXPECT_EQ(netcore::json::write_value(*report->find("unknown")),
            R"({"err":"command no_such not found"})");
  EXPECT_EQ(*report->find("slow"), Value("late"));
  // Only the presence and wording of the refusal are checked for the notify call, which the page
  // is not allowed to make.
  ASSERT_TRUE(report->find("refused")->find("err"));
  EXPECT_NE(report->find("refused")->find("err")->as_string().find("not allowed"),
            std::string::npos);
  // An event name containing a space is refused.
  ASSERT_TRUE(report->find("badListen")->find("err"));
  EXPECT_NE(netcore::json::write_value(*report->find("event")).find(R"("payload":"pong")"),
            std::string::npos);
  EXPECT_EQ(*report->find("event")->find("event"), Value("ping"));
  EXPECT_EQ(*report->find("event")->find("sameId"), Value(true));
  EXPECT_EQ(*report->find("unlisten"), Value(nullptr));
  EXPECT_EQ(netcore::json::write_value(*report->find("early")), R"(["first","second"])");
}

}  // namespace
}  // namespace shell::gtk
