// Process entry: the privileged apply mode when any argument is `--apply`,
// otherwise the window application.
#include <cstdio>
#include <string>
#include <vector>

#include "netcore/apply_mode.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--apply") return netcore::apply_main(args);
  }
  std::fputs("brivola: la aplicación de ventana aún no está construida; solo funciona --apply\n",
             stderr);
  return 2;
}
