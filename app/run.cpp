#include "app/run.hpp"

#include <cstdio>

#include "app/logger.hpp"
#include "app/process_args.hpp"
#include "app/startup.hpp"
#include "netcore/apply_mode.hpp"
#include "ui/context/context.hpp"

namespace app {

int program_main(std::vector<std::string> args, const shell::Launcher& launcher) {
  // Nothing of the application — logger, shell, single instance — starts here.
  if (has_arg(args, "--apply")) return netcore::apply_main(args);
  return run(std::move(args), launcher);
}

int run(std::vector<std::string> args, const shell::Launcher& launcher) {
  set_process_args(args);
  init_logger();
  shell::Builder builder = make_builder();
  ui::Context context = ui::build_context_or_exit(ui::embedded_assets());
  auto app = launcher(std::move(builder), std::move(context), std::move(args));
  if (!app) {
    std::fprintf(stderr, "error al iniciar Brivola: %s\n", app.error().text.c_str());
    return 1;
  }
  return (*app)->run();
}

}  // namespace app
