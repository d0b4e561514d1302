/*
 * Checks the display-session helpers: the Wayland verdict over a table of environment
 * combinations, the text shown when no display opens, the reading of DISPLAY into socket
 * addresses, and reachability against a Unix socket the test binds itself. The reachability test
 * rewrites the process's DISPLAY through a scoped guard, so it relies on no other thread reading
 * the environment meanwhile.
 */
#include "shell/display_session.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {
namespace {

// The XWayland flag wins over everything, then a non-empty session type decides, and only when
// that is unset or empty does a non-empty Wayland display count: {"wayland-0", "x11", false} is
// false because the session type is set, while {nullptr, "", false} falls through to the unset
// Wayland display and is false too.
TEST(WaylandSession, FollowsTheXServerThenTheSessionThenTheWaylandDisplay) {
  struct Case {
    const char* wayland_display;
    const char* session_type;
    bool xwayland;
    bool wayland;
  } cases[] = {
      {nullptr, nullptr, false, false},
      {"wayland-0", nullptr, false, true},  // GNOME, KDE Plasma, weston
      {"", nullptr, false, false},          // set but empty names nothing
      {nullptr, "wayland", false, true},    // a launcher that dropped WAYLAND_DISPLAY
      {"wayland-0", "x11", false, false},   // a nested compositor in an X11 session
      {nullptr, "x11", false, false},
      {nullptr, "tty", false, false},
      {nullptr, "", false, false},
      {nullptr, nullptr, true, true},  // XWayland says so whatever the environment
      {"wayland-1", "x11", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wayland_session(c.wayland_display, c.session_type, c.xwayland), c.wayland)
        << (c.wayland_display ? c.wayland_display : "(unset)") << " / "
        << (c.session_type ? c.session_type : "(unset)") << " / " << c.xwayland;
  }
}

// A non-empty DISPLAY always picks the first text, even with a Wayland display set; an empty
// string counts as unset for both variables.
TEST(NoDisplayText, SaysWhichDisplayIsMissing) {
  EXPECT_EQ(no_display_text(":7", nullptr), "no se puede abrir la pantalla X11 «:7»");
  EXPECT_EQ(no_display_text(":7", "wayland-0"), "no se puede abrir la pantalla X11 «:7»");
  EXPECT_EQ(no_display_text(nullptr, "wayland-0"),
            "no hay pantalla X11 (DISPLAY no está definida): en una sesión Wayland Brivola "
            "necesita XWayland");
  EXPECT_EQ(no_display_text("", nullptr), "no hay pantalla (DISPLAY no está definida)");
  EXPECT_EQ(no_display_text(nullptr, ""), "no hay pantalla (DISPLAY no está definida)");
}

TEST(XServerSockets, ReadsTheLocalFormsAndLeavesTheRestToTheToolkit) {
  using Sockets = std::optional<std::vector<std::string>>;
  // The two addresses expected for display number n, in the order they are tried: the abstract
  // name with its leading NUL, then the socket file.
  const auto local = [](const std::string& n) {
    return Sockets(std::vector<std::string>{std::string(1, '\0') + "/tmp/.X11-unix/X" + n,
                                            "/tmp/.X11-unix/X" + n});
  };
  // An engaged but empty list, meaning a local form that names no server, as opposed to nullopt,
  // which leaves the verdict to the toolkit.
  const Sockets none(std::vector<std::string>{});
  // A path form gains its second, shortened entry only when the text after its last dot is all
  // digits and holds no slash, so "org.x:0.1" also yields "org.x:0", while "x.d/sock" yields
  // itself alone.
  struct Case {
    const char* display;
    Sockets sockets;
  } cases[] = {
      {":0", local("0")},
      {":999", local("999")},
      {":12.3", local("12")},
      {"unix:4", local("4")},
      {"unix:4.0", local("4")},
      {"/run/x/org.x:0", Sockets({"/run/x/org.x:0"})},
      {"/run/x/org.x:0.1", Sockets({"/run/x/org.x:0.1", "/run/x/org.x:0"})},
      {"/run/x.d/sock", Sockets({"/run/x.d/sock"})},  // a dot in a folder is no screen
      {":", none},
      {":x", none},
      {":1.", none},
      {":1.x", none},
      {"unix:", none},
      {"localhost:10.0", std::nullopt},  // forwarded over ssh: TCP
      {"host.example:0", std::nullopt},
      {"[::1]:0", std::nullopt},
      {"tcp/localhost:1", std::nullopt},
      {"nonsense", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(x_server_sockets(c.display), c.sockets) << c.display;
}

// DISPLAY set for the span of a test, then as it was.
class DisplayIs {
 public:
  // The old value is saved before it is overwritten; a null value unsets the variable.
  explicit DisplayIs(const char* value) {
    if (const char* old = std::getenv("DISPLAY")) old_ = old;
    value ? ::setenv("DISPLAY", value, 1) : ::unsetenv("DISPLAY");
  }
  ~DisplayIs() { old_ ? ::setenv("DISPLAY", old_->c_str(), 1) : ::unsetenv("DISPLAY"); }

 private:
  // Nullopt when DISPLAY was unset at construction, so the destructor unsets it again.
  std::optional<std::string> old_;
};

TEST(XDisplayReachable, ConnectsToTheServersSocket) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("display_session_test." + std::to_string(::getpid()));
  // Clears a socket file left by an earlier run with the same process id, which would make bind
  // fail.
  std::filesystem::remove(path);
  {
    DisplayIs display(path.c_str());
    EXPECT_FALSE(x_display_reachable()) << "nothing listens yet";
  }
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than sun_path holds, so the zeroed last byte always ends the
  // name.
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
  // A backlog of one suffices: the probe connects and closes at once, and nothing is ever
  // accepted.
  ASSERT_EQ(::listen(server, 1), 0);
  {
    DisplayIs display(path.c_str());
    EXPECT_TRUE(x_display_reachable());
    // The inner guard is destroyed first and restores the bare path, then the outer one restores
    // the original DISPLAY.
    DisplayIs screen((path.string() + ".1").c_str());
    // With ".1" appended, the full name is tried first and does not exist, then the name without
    // the suffix, which is the bound socket.
    EXPECT_TRUE(x_display_reachable());
  }
  ::close(server);
  {
    DisplayIs display(path.c_str());
    // Closing the listener leaves its file behind, but a connect to it is refused, so the probe
    // reports false.
    EXPECT_FALSE(x_display_reachable()) << "a socket file left by a server that is gone";
  }
  std::filesystem::remove(path);
  // Unset and empty DISPLAY are false before any probe, ":x" gives an empty list with nothing to
  // try, and a TCP form is true without connecting.
  struct Case {
    const char* display;
    bool reachable;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {":x", false},
      {"localhost:10.0", true},  // left to the toolkit
  };
  for (const auto& c : cases) {
    DisplayIs display(c.display);
    EXPECT_EQ(x_display_reachable(), c.reachable) << (c.display ? c.display : "(unset)");
  }
}

}  // namespace
}  // namespace shell
