/*
 * Makes the GTK launcher. Each call builds a GtkApp from the builder, context and arguments, all
 * sharing the same started web view. The app is returned only once `init` succeeds; otherwise
 * `init`'s error is passed on.
 */
#include "shell/gtk/gtk_shell.hpp"

#include "shell/gtk/app.hpp"

namespace shell::gtk {

Launcher launcher(std::optional<StartedWebView> started_web_view) {
  return [started_web_view](Builder builder, ui::Context context,
                            std::vector<std::string> args) -> Result<std::shared_ptr<App>> {
    auto app = std::make_shared<GtkApp>(std::move(builder), std::move(context), std::move(args),
                                        started_web_view);
    if (auto ready = app->init(); !ready) return std::unexpected(ready.error());
    return app;
  };
}

}  // namespace shell::gtk
