#include "shell/web_view_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "netcore/tools.hpp"

extern char** environ;

namespace shell {
namespace {

constexpr int kStreamFd = 3;

}  // namespace

void set_drawing_environment() {
  // GDK asks the GL driver about its visuals when it opens the display; with
  // software GL that loads LLVM, tens of MB that nothing here draws with (the
  // page is drawn on the processor, the tray and windows with cairo). WebKit
  // would still ask GDK for GL to composite, and warn when it gets none.
  ::setenv("GDK_GL", "disable", 0);
  ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

std::expected<StartedWebView, std::string> start_web_view_program() {
  const std::string dir = netcore::executable_dir();
  if (dir.empty()) {
    return std::unexpected("cannot start the web view: the executable's folder is unknown");
  }
  // An absolute path: nothing on the search path stands in for it.
  const std::string path = dir + "/" + std::string(kWebViewProgramFile);
  auto failed = [&path](int error) {
    return std::unexpected("cannot start the web view " + path + ": " + std::strerror(error));
  };
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return failed(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Equal descriptors lose their close-on-exec flag too.
  posix_spawn_file_actions_adddup2(&actions, ends[1], kStreamFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kStreamFd + 1);
  // A process group of its own, which WebKit's processes join: the program
  // and all it started can be killed at once, should it not end when told.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    return failed(spawned);
  }
  return StartedWebView{.stream = ends[0], .pid = pid};
}

void discard_web_view_program(const StartedWebView& started) {
  // Still unreaped, the id is this child's alone, and its group's.
  ::kill(-started.pid, SIGKILL);
  ::close(started.stream);
  while (::waitpid(started.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace shell
