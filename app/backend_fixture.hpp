// Back-end tests: the application as `run` builds it, on the in-memory shell,
// with a private home, data folder and fake network tools. Setup has run
// (--minimized), so the state, the tray icon and the shortcuts exist.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/blocking_pool.hpp"
#include "app/process_args.hpp"
#include "app/startup.hpp"
#include "app/state.hpp"
#include "netcore/json/value.hpp"
#include "netcore/profile.hpp"
#include "netcore/store.hpp"
#include "netcore/testing/fake_tool.hpp"
#include "shell/fake/fake_shell.hpp"
#include "ui/context/context.hpp"

namespace app::testing {

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    tools_.networksetup(networksetup_.path());
    tools_.elevate(elevate_.path(), netcore::ElevationKind::pkexec);
  }
  void TearDown() override {
    // Jobs of the pool hold the application: let them end first.
    BlockingPool::instance().wait_until_idle();
  }

  // Builds and starts the application; profiles and settings written before
  // are what setup sees.
  shell::fake::FakeApp& start() {
    std::vector<std::string> args{"brivola", "--minimized"};
    set_process_args(args);
    app_ = std::make_shared<shell::fake::FakeApp>(
        make_builder(), ui::build_context(ui::embedded_assets()), std::move(args));
    EXPECT_TRUE(app_->start());
    return *app_;
  }

  std::filesystem::path data_dir() const {
    return home_.path() / ".local/share/com.Quendaro.Brivola";
  }
  void write_file(std::string_view name, std::string_view text) {
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / name) << text;
  }
  std::string read_file(std::string_view name) const {
    std::ifstream in(data_dir() / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void save(const std::vector<netcore::Profile>& profiles) {
    std::filesystem::create_directories(data_dir());
    ASSERT_TRUE(netcore::save_profiles(data_dir(), profiles));
  }
  AppState& state() { return *app_->try_state<AppState>(); }

  // Calls a command as the page does and returns its answer, once any job it
  // started has ended.
  shell::Reply call(std::string_view command, netcore::json::Object args = {}) {
    auto answer = app_->invoke(command, netcore::json::Value(std::move(args)));
    wait_for_jobs();
    EXPECT_TRUE(answer.answered()) << command;
    return answer.reply->value_or(shell::Reply{false, "<no answer>"});
  }
  static netcore::json::Value profile_value(const netcore::Profile& profile) {
    return netcore::json::parse_value(netcore::write_profile(profile)).value();
  }
  std::vector<std::string> stored_names() {
    std::vector<std::string> names;
    const auto profiles = netcore::load_profiles(data_dir()).value();
    for (const auto& p : profiles) names.push_back(p.name);
    return names;
  }
  void wait_for_jobs() { BlockingPool::instance().wait_until_idle(); }

  // A DHCP profile with automatic DNS on "Wi-Fi".
  static netcore::Profile profile(std::string name, std::string id_text) {
    netcore::Profile p;
    p.id = netcore::Uuid::parse(id_text).value();
    p.name = std::move(name);
    p.adapter = "Wi-Fi";
    p.ipv4 = netcore::Dhcp{};
    p.dns = netcore::Auto{};
    return p;
  }
  static netcore::Profile static_profile(std::string name, std::string id_text, std::string address,
                                         int prefix, std::optional<std::string> gateway) {
    netcore::Profile p = profile(std::move(name), std::move(id_text));
    netcore::Static fixed{.address = *netcore::parse_ipv4(address),
                          .prefix = static_cast<std::uint8_t>(prefix),
                          .gateway = std::nullopt};
    if (gateway) fixed.gateway = netcore::parse_ipv4(*gateway);
    p.ipv4 = fixed;
    return p;
  }

  netcore::testing::TempDir home_;
  netcore::testing::FakeTool networksetup_;
  netcore::testing::FakeTool elevate_;
  netcore::testing::ToolOverride tools_;
  std::shared_ptr<shell::fake::FakeApp> app_;
};

inline constexpr const char* kIdA = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kIdB = "22222222-2222-4222-8222-222222222222";
inline constexpr const char* kIdC = "33333333-3333-4333-8333-333333333333";

}  // namespace app::testing
