// Process entry: the privileged apply mode when any argument is `--apply`,
// otherwise the window application, which lives in a module of its own.
#include <string>
#include <vector>

#include "app/app_module.hpp"
#include "app/entry.hpp"
#include "netcore/module.hpp"

namespace {

int run_application(std::vector<std::string> args) {
#if BRIVOLA_GUI
  auto entry = netcore::open_module_entry(app::kAppModuleFile, app::kAppModuleEntry);
  if (!entry) {
    app::report_start_failure(entry.error());
    return 1;
  }
  return reinterpret_cast<app::AppModuleEntry>(*entry)(std::move(args));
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
