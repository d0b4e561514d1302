// The start of the web view program, brivola-webview, beside the executable,
// without any toolkit: the executable starts it itself when a window is to
// show at start, before it opens the window application, so that WebKit comes
// up while the application does (shell/gtk/page_process.hpp takes it over).
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kWebViewProgramFile = "brivola-webview";

// A running web view program: this process's end of the stream of framed
// messages (page_wire.hpp) and the program's process id, which is also the id
// of its process group (WebKit's processes join it). The program is a child of
// this process, which reaps it.
struct StartedWebView {
  int stream = -1;
  pid_t pid = 0;
};

// What the web view program draws with, set in this process's environment,
// which the program inherits: GDK without GL, and WebKit not asking GDK for GL
// compositing. A user's own choice wins. Call while the process has no other
// thread.
void set_drawing_environment();

// Starts the program found beside the executable, its end of a new stream on
// descriptor 3 and, of this process's descriptors, only the standard ones
// besides. The error names the program and why it did not start.
std::expected<StartedWebView, std::string> start_web_view_program();

// Ends a program started for a window that will not show it (another instance
// runs) and reaps it.
void discard_web_view_program(const StartedWebView& started);

}  // namespace shell
