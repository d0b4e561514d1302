/*
 * Formats the Spanish start-up failure line that names the product and the setup error.
 */
#include "shell/builder.hpp"

#include <fmt/format.h>

namespace shell {

std::string setup_failure_text(std::string_view product_name, std::string_view error) {
  return fmt::format("error al iniciar {}: fallo en la preparación de la aplicación: {}",
                     product_name, error);
}

}  // namespace shell
