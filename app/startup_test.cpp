#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/entry.hpp"
#include "app/process_args.hpp"
#include "app/run.hpp"
#include "app/state.hpp"
#include "shell/fake/fake_shell.hpp"
#include "ui/context/context.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using shell::ActivationPolicy;
using shell::fake::FakeApp;

// A private home and data folder for each test.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("brivola-startup-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path data_dir() const { return root_ / "home/.local/share/com.Quendaro.Brivola"; }

  // The application as `run` builds it, started: windows created, setup run.
  std::unique_ptr<FakeApp> start(std::vector<std::string> args, int* status = nullptr) {
    set_process_args(args);
    auto app = std::make_unique<FakeApp>(make_builder(), ui::build_context(ui::embedded_assets()),
                                         std::move(args));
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

  EXPECT_EQ(app->policy_requests(),
            (std::vector{ActivationPolicy::accessory, ActivationPolicy::regular}));
  auto window = app->window("main");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->requests(), (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_TRUE(window->visible());
  EXPECT_TRUE(window->in_task_bar());
}

TEST_F(StartupTest, MinimizedStaysInTheBackgroundWhereverTheFlagStands) {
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
  EXPECT_TRUE(app->window("main")->visible());
}

TEST_F(StartupTest, StoredStartMinimizedSettingHasNoEffect) {
  fs::create_directories(data_dir());
  std::ofstream(data_dir() / "settings.json") << R"({"startMinimized": true})";
  auto app = start({"brivola"});
  EXPECT_TRUE(app->window("main")->visible());
  // The existing folder and its file are reused as they are.
  std::ifstream in(data_dir() / "settings.json");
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
  EXPECT_FALSE(app->exit_code());

  // A second launch brings it back, whatever its arguments.
  app->second_launch({"brivola", "--minimized"}, "/tmp");
  EXPECT_TRUE(window->visible());
  EXPECT_TRUE(window->focused());
  EXPECT_EQ(app->policy(), ActivationPolicy::regular);
}

TEST_F(StartupTest, ShowMainWindowUnminimisesAndIgnoresFailures) {
  auto app = start({"brivola", "--minimized"});
  auto window = app->window("main");
  window->set_minimized(true);
  show_main_window(*app);
  EXPECT_FALSE(window->minimized());
  EXPECT_TRUE(window->visible());

  window->fail_requests("no display");
  app->fail_activation_policy("no policy");
  show_main_window(*app);  // must neither throw nor stop early
  const auto requests = window->requests();
  EXPECT_EQ(std::vector<std::string>(requests.end() - 3, requests.end()),
            (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST_F(StartupTest, ShowMainWindowWithoutWindowOnlySetsThePolicy) {
  FakeApp bare(shell::Builder{}, ui::Context{}, {});
  show_main_window(bare);
  EXPECT_EQ(bare.policy_requests(), std::vector{ActivationPolicy::regular});
}

TEST_F(StartupTest, DataFolderThatCannotBeCreatedEndsStartUp) {
  std::ofstream(root_ / "file") << "x";
  ::setenv("XDG_DATA_HOME", (root_ / "file/sub").c_str(), 1);
  testing::internal::CaptureStderr();
  int status = 0;
  auto app = start({"brivola"}, &status);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err,
            "error al iniciar Brivola: fallo en la preparación de la aplicación: Not a directory "
            "(os error 20)\n");
  EXPECT_FALSE(app->try_state<AppState>());
  EXPECT_TRUE(app->policy_requests().empty());
}

// `run` with a launcher that lets the test keep the application.
class KeptApp : public shell::App {
 public:
  explicit KeptApp(FakeApp& app) : app_(app) {}
  shell::AppHandle& handle() override { return app_; }
  int run() override { return app_.run(); }

 private:
  FakeApp& app_;
};

TEST_F(StartupTest, RunBuildsWithThePluginsInOrderAndTheContext) {
  std::unique_ptr<FakeApp> kept;
  shell::Launcher launcher =
      [&](shell::Builder builder, ui::Context context,
          std::vector<std::string> args) -> shell::Result<std::unique_ptr<shell::App>> {
    kept = std::make_unique<FakeApp>(std::move(builder), std::move(context), std::move(args));
    return std::make_unique<KeptApp>(*kept);
  };
  EXPECT_EQ(run({"brivola", "--minimized"}, launcher), 0);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->context().config.identifier, "com.quendaro.brivola");
  const auto& plugins = kept->builder().plugins;
  ASSERT_EQ(plugins.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<shell::SingleInstancePlugin>(plugins[0]));
  ASSERT_TRUE(std::holds_alternative<shell::AutostartPlugin>(plugins[1]));
  EXPECT_EQ(std::get<shell::AutostartPlugin>(plugins[1]).args,
            std::vector<std::string>{"--minimized"});
  EXPECT_TRUE(std::holds_alternative<shell::NotificationPlugin>(plugins[2]));
  EXPECT_TRUE(std::holds_alternative<shell::DialogPlugin>(plugins[3]));
  ASSERT_TRUE(std::holds_alternative<shell::GlobalShortcutPlugin>(plugins[4]));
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
         std::vector<std::string>) -> shell::Result<std::unique_ptr<shell::App>> {
    return shell::shell_error("cannot open display: :99");
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"brivola"}, failing), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error al iniciar Brivola: cannot open display: :99\n");
}

TEST(ProgramMain, ApplyAnywhereSelectsThePrivilegedModeAndStartsNothing) {
  bool started = false;
  ApplicationMode application = [&](std::vector<std::string>) {
    started = true;
    return 3;
  };
  for (const auto& args :
       {std::vector<std::string>{"brivola", "--apply"}, std::vector<std::string>{"--apply"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(program_main(args, application), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("falta payload"), std::string::npos);
  }
  EXPECT_FALSE(started);
  EXPECT_EQ(program_main({"brivola", "--minimized"}, application), 3);
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace app
