#include "app/entry.hpp"

#include <cstdio>

#include "app/process_args.hpp"
#include "netcore/apply_mode.hpp"
#include "netcore/process_state.hpp"

namespace app {

int program_main(std::vector<std::string> args, const ApplicationMode& application) {
  // Nothing of the application — logger, shell, single instance — starts here.
  if (has_arg(args, "--apply")) {
    // pkexec or sudo hand down the invoker's state; who called them is read
    // before the environment that names them goes.
    const auto user = netcore::calling_user();
    const mode_t umask = netcore::reset_process_state();
    return netcore::apply_main(args, {umask, user});
  }
  return application(std::move(args));
}

void report_start_failure(std::string_view error) {
  std::fprintf(stderr, "error al iniciar Brivola: %.*s\n", static_cast<int>(error.size()),
               error.data());
}

}  // namespace app
