#include "shell/display_session.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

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

TEST(NoDisplayText, SaysWhichDisplayIsMissing) {
  EXPECT_EQ(no_display_text(":7", nullptr), "no se puede abrir la pantalla X11 «:7»");
  EXPECT_EQ(no_display_text(":7", "wayland-0"), "no se puede abrir la pantalla X11 «:7»");
  EXPECT_EQ(no_display_text(nullptr, "wayland-0"),
            "no hay pantalla X11 (DISPLAY no está definida): en una sesión Wayland Brivola "
            "necesita XWayland");
  EXPECT_EQ(no_display_text("", nullptr), "no hay pantalla (DISPLAY no está definida)");
  EXPECT_EQ(no_display_text(nullptr, ""), "no hay pantalla (DISPLAY no está definida)");
}

}  // namespace
}  // namespace shell
