// The entry of the window-application module (app_module.hpp).
#include "app/app_module.hpp"

#include <type_traits>

#include "app/run.hpp"
#include "shell/gtk/gtk_shell.hpp"

// Exported unmangled with default visibility, so the executable can find this entry in the loaded
// module by the plain name kAppModuleEntry.
extern "C" __attribute__((visibility("default"))) int brivola_app_main(
    std::vector<std::string> args, std::optional<shell::StartedWebView> web_view) {
  // Fails the build unless this function's type is exactly AppModuleEntry.
  static_assert(std::is_same_v<decltype(&brivola_app_main), app::AppModuleEntry>);
  return app::run(std::move(args), shell::gtk::launcher(web_view));
}
