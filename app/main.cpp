// Process entry: the privileged apply mode when any argument is `--apply`,
// otherwise the window application.
#include <string>
#include <vector>

#include "app/run.hpp"
#include "ui/context/context.hpp"

#if BRIVOLA_GUI
#include "shell/gtk/gtk_shell.hpp"
#endif

namespace {

shell::Launcher platform_launcher() {
#if BRIVOLA_GUI
  return shell::gtk::launcher();
#else
  return [](shell::Builder, ui::Context,
            std::vector<std::string>) -> shell::Result<std::unique_ptr<shell::App> > {
    return shell::shell_error("this build has no window application (BRIVOLA_GUI=OFF)");
  };
#endif
}

}  // namespace

int main(int argc, char** argv) {
  return app::program_main(std::vector<std::string>(argv, argv + argc), platform_launcher());
}
