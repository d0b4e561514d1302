// Process entry: the privileged apply mode when any argument is `--apply`,
// otherwise the window application.
#include <cstdio>
#include <string>
#include <vector>


int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--apply") return 1;  // the privileged mode arrives next
  }
  std::fputs("brivola: la aplicación de ventana aún no está construida; solo funciona --apply\n",
             stderr);
  return 2;
}
