// Test helper: a fake tool, a small shell script in a temporary folder that
// appends its arguments to a log (one call per line, arguments separated by
// "|") and ends with a chosen status and error text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "netcore/tools.hpp"

namespace netcore::testing {

class FakeTool {
 public:
  // Exits with `status` after writing `error_text` to standard error; when
  // `fail_on_call` > 0 only that call (counted from 1) fails.
  explicit FakeTool(int status = 0, std::string error_text = {}, int fail_on_call = 0);
  ~FakeTool();
  FakeTool(const FakeTool&) = delete;
  FakeTool& operator=(const FakeTool&) = delete;

  std::string path() const { return (dir_ / "tool").string(); }
  std::filesystem::path dir() const { return dir_; }
  // Each call's arguments joined by "|".
  std::vector<std::string> calls() const;

 private:
  std::filesystem::path dir_;
};

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Replaces tools of the platform table while it lives; the table in force
// before comes back when it ends. Applies made meanwhile take their lock in a
// folder of the test's own, never root's one of this machine.
class ToolOverride {
 public:
  ToolOverride() : saved_(platform_tools()) {
    edit([&](ToolTable& t) { t.run_dir = (locks_.path() / "run").string(); });
  }
  ~ToolOverride() { override_platform_tools(saved_); }
  ToolOverride(const ToolOverride&) = delete;
  ToolOverride& operator=(const ToolOverride&) = delete;

  void networksetup(std::string path) {
    edit([&](ToolTable& t) { t.networksetup = path; });
  }
  void ping(std::string path) {
    edit([&](ToolTable& t) { t.ping = path; });
  }
  void ipconfig(std::string path) {
    edit([&](ToolTable& t) { t.ipconfig = path; });
  }
  void elevate(std::string path, ElevationKind kind) {
    edit([&](ToolTable& t) {
      t.elevate = path;
      t.elevation = kind;
    });
  }

 private:
  template <class Edit>
  void edit(Edit change) {
    ToolTable tools = platform_tools();
    change(tools);
    override_platform_tools(std::move(tools));
  }
  ToolTable saved_;
  TempDir locks_;
};

}  // namespace netcore::testing
