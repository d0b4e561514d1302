/*
 * Starts the window application in order: store the arguments, start logging, then build and
 * launch. A launch failure is reported and exits with status 1.
 */
#include "app/run.hpp"

#include "app/entry.hpp"
#include "app/logger.hpp"
#include "app/process_args.hpp"
#include "app/startup.hpp"
#include "ui/context/context.hpp"

namespace app {

int run(std::vector<std::string> args, const shell::Launcher& launcher) {
  set_process_args(args);
  init_logger();
  shell::Builder builder = make_builder();
  builder.windows_shown_at_start = shows_window_at_start(args);
  ui::Context context = ui::build_context_or_exit(ui::embedded_assets());
  auto app = launcher(std::move(builder), std::move(context), std::move(args));
  if (!app) {
    report_start_failure(app.error().text);
    return 1;
  }
  return (*app)->run();
}

}  // namespace app
