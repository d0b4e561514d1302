/*
 * Tests start-up and quitting. StartupTest builds a FakeApp from make_builder in a private HOME
 * and runs it, then checks what setup left: the state, the activation policies asked for, the
 * window requests, and how the tray host decides what a close does. It also checks the exit codes
 * and stderr of run and program_main. QuitTest runs the whole program on a main thread of its own,
 * with shell-script tools that block until a go file appears. This lets it check that quitting
 * waits for an apply in flight, and that a watcher thread's copy of the handle keeps the
 * application alive.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/backend_fixture.hpp"
#include "app/entry.hpp"
#include "app/process_args.hpp"
#include "app/run.hpp"
#include "app/state.hpp"
#include "app/watcher.hpp"
#include "netcore/history.hpp"
#include "shell/fake/fake_shell.hpp"
#include "ui/context/context.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using shell::ActivationPolicy;
using shell::fake::FakeApp;
using testing::kIdA;

// A private home and data folder for each test.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep runs and tests from sharing a folder.
    root_ = fs::temp_directory_path() /
            ("brivola-startup-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same pid and name may have left.
    fs::remove_all(root_);
    // With HOME pointed here and XDG_DATA_HOME unset, setup's data folder lands under
    // home/.local/share, which data_dir() mirrors.
    fs::create_directories(root_ / "home");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path data_dir() const { return root_ / "home/.local/share/com.Quendaro.Brivola"; }

  // The application as `run` builds it, started: windows created, setup run.
  std::shared_ptr<FakeApp> start(std::vector<std::string> args, int* status = nullptr,
                                 bool tray_host = true) {
    // setup reads process_args() for --minimized, not the FakeApp's own arguments, so they are set
    // before the app runs.
    set_process_args(args);
    auto app = std::make_shared<FakeApp>(make_builder(), ui::build_context(ui::embedded_assets()),
                                         std::move(args));
    // Set before run because setup asks has_host while it runs.
    app->fake_tray().set_host(tray_host);
    // The app is returned even when setup failed, so tests can look at what it left behind.
    const int code = app->run();
    if (status != nullptr) *status = code;
    return app;
  }

  fs::path root_;
};

TEST_F(StartupTest, ShowsTheMainWindowInFront) {
  auto app = start({"/usr/bin/brivola"});
  auto state = app->try_state<AppState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->data_dir, data_dir());
  EXPECT_TRUE(fs::is_directory(data_dir()));
  EXPECT_FALSE(state->apply_lock.is_poisoned());
  EXPECT_FALSE(state->current_ssid.lock()->has_value());
  EXPECT_TRUE(state->hotkeys.lock()->empty());

  // accessory comes from setup and regular from show_main_window, in that order.
  EXPECT_EQ(app->policy_requests(),
            (std::vector{ActivationPolicy::accessory, ActivationPolicy::regular}));
  auto window = app->window("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->requests(), (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_TRUE(window->visible());
  EXPECT_TRUE(window->in_task_bar());
}

TEST_F(StartupTest, MinimizedStaysInTheBackgroundWhereverTheFlagStands) {
  // The flag counts after the program name and also as the only argument.
  for (const auto& args : {std::vector<std::string>{"brivola", "--minimized"},
                           std::vector<std::string>{"--minimized"}}) {
    auto app = start(args);
    ASSERT_TRUE(app->try_state<AppState>());
    EXPECT_EQ(app->policy_requests(), std::vector{ActivationPolicy::accessory});
    EXPECT_FALSE(app->window("main")->visible());
    EXPECT_FALSE(app->window("main")->in_task_bar());
  }
  // Only the exact text counts.
  auto app = start({"brivola", "--Minimized", "--minimized=1"});
  // Neither near-miss matches, so setup shows the window.
  EXPECT_TRUE(app->window("main")->visible());
}

TEST_F(StartupTest, StoredStartMinimizedSettingHasNoEffect) {
  fs::create_directories(data_dir());
  // A stored start-minimized setting that setup never reads.
  std::ofstream(data_dir() / "settings.json") << R"({"startMinimized": true})";
  auto app = start({"brivola"});
  EXPECT_TRUE(app->window("main")->visible());
  // The existing folder and its file are reused as they are.
  std::ifstream in(data_dir() / "settings.json");
  // Reading the file back unchanged shows that create_data_dir left the existing folder and its
  // file alone.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, R"({"startMinimized": true})");
}

TEST_F(StartupTest, CloseRequestHidesAndReturnsToTheBackground) {
  auto app = start({"brivola"});
  EXPECT_TRUE(app->request_close("main"));
  auto window = app->window("main");
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->visible());
  EXPECT_EQ(app->policy(), ActivationPolicy::accessory);
  // No exit was asked for: on_window_event hid the window instead.
  EXPECT_FALSE(app->exit_code());

  // A second launch brings it back, whatever its arguments.
  app->second_launch({"brivola", "--minimized"}, "/tmp");
  // on_second_instance ignores the arguments and always shows the window.
  EXPECT_TRUE(window->visible());
  EXPECT_TRUE(window->focused());
  EXPECT_EQ(app->policy(), ActivationPolicy::regular);
}

// With no tray host the icon cannot be reached: a hidden window could never
// be shown again, nor the program ended.
TEST_F(StartupTest, WithoutATrayHostTheWindowShowsAndClosingItEndsTheProgram) {
  for (const auto& args :
       {std::vector<std::string>{"brivola", "--minimized"}, std::vector<std::string>{"brivola"}}) {
    // Tells the two runs apart: 2 arguments with --minimized, 1 without.
    SCOPED_TRACE(args.size());
    auto app = start(args, nullptr, /*tray_host=*/false);
    // The tray icon is still made; only the window's handling depends on the host.
    ASSERT_TRUE(app->fake_tray().icon("main"));
    EXPECT_TRUE(app->window("main")->visible());
    // regular, because show_main_window ran even with --minimized.
    EXPECT_EQ(app->policy(), ActivationPolicy::regular);

    EXPECT_FALSE(app->request_close("main"));
    EXPECT_EQ(app->exit_code(), 0);
    app->wait_for_exit();
  }

  // A host that appears later brings the usual close back.
  auto app = start({"brivola", "--minimized"}, nullptr, /*tray_host=*/false);
  // on_window_event asks has_host at each close, so a host that turns up later counts.
  app->fake_tray().set_host(true);
  EXPECT_TRUE(app->request_close("main"));
  EXPECT_FALSE(app->window("main")->visible());
  EXPECT_FALSE(app->exit_code());
}

TEST_F(StartupTest, ShowMainWindowUnminimisesAndIgnoresFailures) {
  auto app = start({"brivola", "--minimized"});
  auto window = app->window("main");
  // Minimized first, so that the unminimize request has an effect to show.
  window->set_minimized(true);
  show_main_window(*app);
  EXPECT_FALSE(window->minimized());
  EXPECT_TRUE(window->visible());

  window->fail_requests("no display");
  // Every window request and the policy change now fail. show_main_window discards each result, so
  // all three requests are still made.
  app->fail_activation_policy("no policy");
  show_main_window(*app);  // must neither throw nor stop early
  const auto requests = window->requests();
  // Only the last three requests are compared, since the earlier call is logged too.
  EXPECT_EQ(std::vector<std::string>(requests.end() - 3, requests.end()),
            (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST_F(StartupTest, ShowMainWindowWithoutWindowOnlySetsThePolicy) {
  // A bare builder and an empty context give no "main" window, so show_main_window returns right
  // after setting the policy.
  FakeApp bare(shell::Builder{}, ui::Context{}, {});
  show_main_window(bare);
  EXPECT_EQ(bare.policy_requests(), std::vector{ActivationPolicy::regular});
}

TEST_F(StartupTest, DataFolderThatCannotBeCreatedEndsStartUp) {
  // A plain file at root/file means root/file/sub cannot be created, and create_data_dir fails
  // with the error quoted below.
  std::ofstream(root_ / "file") << "x";
  ::setenv("XDG_DATA_HOME", (root_ / "file/sub").c_str(), 1);
  ::testing::internal::CaptureStderr();
  int status = 0;
  auto app = start({"brivola"}, &status);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  // run prefixes setup's error twice, once with the start message and once with the setup failure.
  EXPECT_EQ(err,
            "error al iniciar Brivola: fallo en la preparación de la aplicación: Not a directory "
            "(os error 20)\n");
  // setup returned before manage, so there is no state and no policy was asked for.
  EXPECT_FALSE(app->try_state<AppState>());
  EXPECT_TRUE(app->policy_requests().empty());
}

TEST_F(StartupTest, RunBuildsWithThePluginsInOrderAndTheContext) {
  std::shared_ptr<FakeApp> kept;
  // Captures the app that run builds, so its builder, context and arguments can be inspected
  // afterwards.
  shell::Launcher launcher =
      [&](shell::Builder builder, ui::Context context,
          std::vector<std::string> args) -> shell::Result<std::shared_ptr<shell::App>> {
    kept = std::make_shared<FakeApp>(std::move(builder), std::move(context), std::move(args));
    return kept;
  };
  EXPECT_EQ(run({"brivola", "--minimized"}, launcher), 0);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->context().config.identifier, "com.quendaro.brivola");
  const auto& plugins = kept->builder().plugins;
  // Five plugins, in the order make_builder adds them.
  ASSERT_EQ(plugins.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<shell::SingleInstancePlugin>(plugins[0]));
  ASSERT_TRUE(std::holds_alternative<shell::AutostartPlugin>(plugins[1]));
  EXPECT_EQ(std::get<shell::AutostartPlugin>(plugins[1]).args,
            std::vector<std::string>{"--minimized"});
  EXPECT_TRUE(std::holds_alternative<shell::NotificationPlugin>(plugins[2]));
  EXPECT_TRUE(std::holds_alternative<shell::DialogPlugin>(plugins[3]));
  ASSERT_TRUE(std::holds_alternative<shell::GlobalShortcutPlugin>(plugins[4]));
  // The handler is on_hotkey, set by make_builder.
  EXPECT_TRUE(std::get<shell::GlobalShortcutPlugin>(plugins[4]).handler);
  // Setup made the tray icon, with its tooltip and menu.
  auto tray = kept->fake_tray().icon("main");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip(), "Brivola");
  EXPECT_TRUE(tray->spec().icon_is_template);
  EXPECT_TRUE(kept->try_state<AppState>());
  EXPECT_EQ(kept->args(), (std::vector<std::string>{"brivola", "--minimized"}));
}

TEST_F(StartupTest, FailedBuildEndsWithTheStartMessage) {
  shell::Launcher failing =
      [](shell::Builder, ui::Context,
         std::vector<std::string>) -> shell::Result<std::shared_ptr<shell::App>> {
    // A launcher error makes run end with status 1 and the start-message prefix.
    return shell::shell_error("cannot open display: :99");
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run({"brivola"}, failing), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error al iniciar Brivola: cannot open display: :99\n");
}

// --apply anywhere without a payload makes program_main fail with 1 and never reach the
// application mode. Any other arguments go to that mode, whose code is returned.
TEST(ProgramMain, ApplyAnywhereSelectsThePrivilegedModeAndStartsNothing) {
  bool started = false;
  ApplicationMode application = [&](std::vector<std::string>) {
    started = true;
    // 3 sets the mode's code apart from program_main's own 0 and 1.
    return 3;
  };
  for (const auto& args :
       {std::vector<std::string>{"brivola", "--apply"}, std::vector<std::string>{"--apply"}}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(program_main(args, application), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("falta payload"), std::string::npos);
  }
  EXPECT_FALSE(started);
  EXPECT_EQ(program_main({"brivola", "--minimized"}, application), 3);
  EXPECT_TRUE(started);
}

// The whole program as `run` runs it, with an event loop on a main thread of
// its own that the test drives as the user would; network tools of the test's
// own that wait, like a slow network or an administrator prompt, until told.
class QuitTest : public testing::BackendTest {
 protected:
  // Both threads are joined first, since they use this fixture's scratch files. Then a starter
  // that runs no body is installed, so the watcher test's override does not carry over.
  void TearDown() override {
    if (main_.joinable()) main_.join();
    if (watcher_.joinable()) watcher_.join();
    override_watcher_thread_starter([](std::function<void()>) { return true; });
    testing::BackendTest::TearDown();
  }

  // A tool that logs its arguments, and when its first argument is `wait_on`
  // (or always, for "*") marks that it runs and waits up to 30 s for `go()`.
  std::string tool(std::string_view name, std::string_view wait_on, int status,
                   std::string_view output = {}) {
    const fs::path path = scratch_.path() / name;
    // The script appends "$*" to the log. If $1 matches the wait_on pattern it touches the started
    // file and polls for the go file up to 300 times at 0.1 s. It then prints the output through
    // printf, so \n escapes work, and exits with the status.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" << log_path().string()
                        << "'\ncase \"$1\" in " << wait_on << ") touch '" << started_path().string()
                        << "'; i=0; while [ $i -lt 300 ] && [ ! -f '" << go_path().string()
                        << "' ]; do sleep 0.1; i=$((i+1)); done;; esac\nprintf '" << output
                        << "'\nexit " << status << "\n";
    // Owner-only read, write and execute, so the tool can be run.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  fs::path log_path() const { return scratch_.path() / "calls"; }
  fs::path started_path() const { return scratch_.path() / "started"; }
  fs::path go_path() const { return scratch_.path() / "go"; }
  // One empty go file releases every tool that is waiting.
  void go() { std::ofstream(go_path()).flush(); }
  std::string calls() const {
    std::ifstream in(log_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static bool wait_until(const std::function<bool()>& done) {
    // 3000 polls of 10 ms, about the same 30 s the tools wait.
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Runs the program until its tray icon exists.
  void launch() {
    std::promise<std::shared_ptr<FakeApp>> made;
    auto app = made.get_future();
    // run blocks on this thread. The promise hands the FakeApp back as soon as the launcher makes
    // it, so the test can drive it while run goes on.
    main_ = std::thread([this, made = std::move(made)]() mutable {
      status_ =
          run({"brivola", "--minimized"},
              [&made](shell::Builder builder, ui::Context context,
                      std::vector<std::string> args) -> shell::Result<std::shared_ptr<shell::App>> {
                auto app = std::make_shared<FakeApp>(std::move(builder), std::move(context),
                                                     std::move(args));
                app->set_event_loop(true);
                made.set_value(app);
                return app;
              });
      // Atomic because the test thread reads it while main_ runs.
      ended_ = true;
    });
    app_ = app.get();
    // The icon existing means setup got at least as far as create_tray.
    ASSERT_TRUE(wait_until([this] { return app_->fake_tray().icon("main") != nullptr; }));
  }

  // The user chooses an item of the tray menu; the shell runs it on the main thread.
  void choose(std::string item) {
    app_->run_on_main_thread([app = app_.get(), item] { app->choose_tray_item(item); });
  }

  std::vector<netcore::HistoryEntry> history() {
    // A missing or unreadable history counts as empty.
    return netcore::load_history(data_dir()).value_or(std::vector<netcore::HistoryEntry>{});
  }

  netcore::testing::TempDir scratch_;
  std::thread main_;
  std::thread watcher_;
  int status_ = -1;
  std::atomic<bool> ended_ = false;
};

TEST_F(QuitTest, SalirLetsTheApplyInFlightFinishFirst) {
  save({profile("Casa", kIdA)});
  // Only the "-setdhcp" call waits; the later "-setdnsservers" call does not match.
  tools_.networksetup(tool("networksetup", "-setdhcp", 0));
  launch();
  choose(std::string("profile:") + kIdA);
  // The started file means the apply is inside the tool and holds apply_lock.
  ASSERT_TRUE(wait_until([this] { return fs::exists(started_path()); }));

  // before_exit cancels ending, then blocks on apply_lock until the apply lets go. 300 ms is time
  // enough to see the program has not ended.
  choose("quit");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(ended_) << "the program ended in the middle of an apply";
  go();
  main_.join();

  EXPECT_EQ(status_, 0);
  // Both commands of the apply ran to the end despite the quit.
  EXPECT_EQ(calls(), "-setdhcp Wi-Fi\n-setdnsservers Wi-Fi Empty\n");
  const auto entries = history();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].trigger, "tray");
  EXPECT_TRUE(entries[0].ok);
  // settle_settings recorded the profile as active because the apply succeeded.
  EXPECT_EQ(netcore::load_settings(data_dir())->active_profile, entries[0].profile_id);
}

// The watcher's thread may be in the middle of a cycle when the program ends:
// its copy of the handle keeps the application alive until the cycle is done,
// and then the thread ends; the network it found is applied no more.
TEST_F(QuitTest, AWatcherCycleOutlivesTheApplicationItWatched) {
  auto casa = profile("Casa", kIdA);
  casa.rules = {netcore::WifiSsid{"CasaNet"}};
  casa.auto_apply = true;
  save({casa});
  // "none" matches no argument, so networksetup never waits. ipconfig waits on getsummary and then
  // reports CasaNet, which matches the auto-apply rule.
  tools_.networksetup(tool("networksetup", "none", 0));
  tools_.ipconfig(tool("ipconfig", "getsummary", 0, "SSID : CasaNet\\n"));
  // The watcher's body runs on a thread the test owns, so the test can join it.
  override_watcher_thread_starter([this](std::function<void()> body) {
    watcher_ = std::thread(std::move(body));
    return true;
  });
  launch();
  // The watcher cycle is now blocked inside ipconfig.
  ASSERT_TRUE(wait_until([this] { return fs::exists(started_path()); }));

  choose("quit");
  main_.join();
  EXPECT_EQ(status_, 0);
  std::weak_ptr<FakeApp> left = app_;
  app_.reset();
  // Still alive after run ended and the test dropped its pointer: only the watcher's copy holds
  // it.
  EXPECT_FALSE(left.expired());

  go();
  watcher_.join();
  wait_for_jobs();
  EXPECT_TRUE(left.expired());
  // Only the summary ran: ending was set, so the CasaNet profile was never applied.
  EXPECT_EQ(calls(), "getsummary en0\n");
  EXPECT_TRUE(history().empty());
}

}  // namespace
}  // namespace app
