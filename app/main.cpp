// Process entry: the privileged apply mode when any argument is `--apply`,
// otherwise the window application, which lives in a module of its own.
#include <string>
#include <vector>

#include "app/app_module.hpp"
#include "app/entry.hpp"
#include "app/process_args.hpp"
#include "netcore/module.hpp"
#include "shell/display_session.hpp"

namespace {

int run_application(std::vector<std::string> args) {
#if BRIVOLA_GUI
  // WebKit takes longest to come up of all: a window shown at start has its
  // web view program started first, before the window application is even
  // opened. Should another instance run, the application ends it unused; on
  // failure the window's show tries again, and says why.
  std::optional<shell::StartedWebView> web_view;
  shell::use_x11_display();
  // Without a display the application says so itself, in one line; a web
  // view started meanwhile would only add its own. One named but gone (a
  // server that ended) counts as none.
  if (app::shows_window_at_start(args) && shell::x_display_reachable()) {
    shell::set_drawing_environment();
    if (auto started = shell::start_web_view_program()) web_view = *started;
  }
  auto entry = netcore::open_module_entry(app::kAppModuleFile, app::kAppModuleEntry);
  if (!entry) {
    if (web_view) shell::discard_web_view_program(*web_view);
    app::report_start_failure(entry.error());
    return 1;
  }
  return reinterpret_cast<app::AppModuleEntry>(*entry)(std::move(args), web_view);
#else
  (void)args;
  app::report_start_failure("this build has no window application (BRIVOLA_GUI=OFF)");
  return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  return app::program_main(std::vector<std::string>(argv, argv + argc), &run_application);
}
