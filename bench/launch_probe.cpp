// Times one launch of a program from outside, for the whole-process benchmark
// (process_bench.sh). It starts the program itself and measures from just
// before the start to the moment it waits for:
//
//   launch_probe --until-file PATH  [--log FILE] -- PROGRAM ARGS...
//       PATH exists and is not empty (the tray host writes it when an item
//       registers); prints "PID MILLISECONDS" and leaves the program running
//   launch_probe --until-painted TITLE [--log FILE] -- PROGRAM ARGS...
//       a viewable X window of the program named TITLE shows more than a few
//       colours (text on a background, which a blank view does not); prints
//       "PID MILLISECONDS"
//       and leaves the program running
//   launch_probe --until-exit [--log FILE] -- PROGRAM ARGS...
//       the program ended; prints "STATUS MILLISECONDS CPU_MILLISECONDS" (the
//       processor time it used, user and system, which a busy machine
//       stretches less than the time on the clock)
//
// The program's standard output and error go to FILE (default /dev/null), so
// that nothing waiting for the probe's output waits for the program too. Exits
// 1 when the moment does not come within 60 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(60);
// More distinct colours than a blank view or a bare window background has.
constexpr std::size_t kPaintedColours = 8;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t spawn(const std::vector<char*>& argv, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "launch_probe: cannot start %s: %s\n", argv[0], std::strerror(rc));
    return -1;
  }
  return pid;
}

bool file_has_content(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// The process that says it owns `window` (_NET_WM_PID), or 0.
pid_t window_pid(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_PID", True);
  if (property == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success) {
    return 0;
  }
  pid_t pid = 0;
  if (data != nullptr && format == 32 && count == 1) {
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// The first viewable window of process `pid` named `title` under `window`,
// depth first. Windows of other processes with the same name do not count.
Window find_window(Display* display, Window window, const std::string& title, pid_t pid) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 0;
  char* name = nullptr;
  if (attributes.map_state == IsViewable && XFetchName(display, window, &name) != 0 && name) {
    const bool match = title == name && window_pid(display, window) == pid;
    XFree(name);
    if (match) return window;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    found = find_window(display, children[i], title, pid);
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool window_painted(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::vector<unsigned long> seen;
  for (int y = 0; y < image->height && seen.size() <= kPaintedColours; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      bool known = false;
      for (const unsigned long colour : seen) known = known || colour == pixel;
      if (known) continue;
      seen.push_back(pixel);
      if (seen.size() > kPaintedColours) break;
    }
  }
  XDestroyImage(image);
  return seen.size() > kPaintedColours;
}

int usage() {
  std::fprintf(stderr,
               "usage: launch_probe (--until-file PATH | --until-painted TITLE | --until-exit) "
               "[--log FILE] -- PROGRAM ARGS...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode;
  std::string target;
  std::string log = "/dev/null";
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--until-exit") {
      mode = arg;
    } else if ((arg == "--until-file" || arg == "--until-painted") && i + 1 < argc) {
      mode = arg;
      target = argv[++i];
    } else if (arg == "--log" && i + 1 < argc) {
      log = argv[++i];
    } else {
      return usage();
    }
  }
  if (mode.empty() || i + 1 >= argc) return usage();
  std::vector<char*> program(argv + i + 1, argv + argc);
  program.push_back(nullptr);

  Display* display = nullptr;
  if (mode == "--until-painted") {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      std::fprintf(stderr, "launch_probe: cannot open the display\n");
      return 1;
    }
    XSetErrorHandler(&ignore_x_error);
  }

  const auto start = Clock::now();
  const pid_t pid = spawn(program, log);
  if (pid < 0) return 1;

  if (mode == "--until-exit") {
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0) return 1;
    const double elapsed = milliseconds_since(start);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    std::printf("%d %.3f %.3f\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                elapsed, ms(usage.ru_utime) + ms(usage.ru_stime));
    return 0;
  }

  Window window = 0;
  while (Clock::now() - start < kLimit) {
    if (mode == "--until-file") {
      if (file_has_content(target)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      continue;
    }
    if (window == 0) window = find_window(display, DefaultRootWindow(display), target, pid);
    if (window != 0 && window_painted(display, window)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double elapsed = milliseconds_since(start);
  if (display != nullptr) XCloseDisplay(display);
  if (Clock::now() - start >= kLimit) {
    std::fprintf(stderr, "launch_probe: %s %s did not come within 60 s\n", mode.c_str(),
                 target.c_str());
    return 1;
  }
  std::printf("%d %.3f\n", pid, elapsed);
  return 0;
}
