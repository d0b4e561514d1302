/*
 * Keeps a copy of the command line behind a mutex for later readers, and answers flag questions
 * about an argument list.
 */
#include "app/process_args.hpp"

#include <algorithm>
#include <mutex>

namespace app {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_args;
}  // namespace

void set_process_args(std::vector<std::string> args) {
  std::lock_guard lock(g_mutex);
  g_args = std::move(args);
}

std::vector<std::string> process_args() {
  std::lock_guard lock(g_mutex);
  // Returns a copy, so no caller keeps the lock.
  return g_args;
}

bool has_arg(const std::vector<std::string>& args, std::string_view flag) {
  return std::ranges::any_of(args, [flag](const std::string& arg) { return arg == flag; });
}

bool shows_window_at_start(const std::vector<std::string>& args) {
  return !has_arg(args, "--minimized");
}

}  // namespace app
