// Test helper: a fake tool, a small shell script in a temporary folder that
// appends its arguments to a log (one call per line, arguments separated by
// "|") and ends with a chosen status and error text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace netcore::testing
