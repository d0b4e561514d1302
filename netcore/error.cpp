/*
 * Renders a CoreError for users and for debugging by visiting the variant with two function
 * objects, each with one overload per alternative. Io and Json pass on the text of the error they
 * wrap. IoError shows a system error through strerror_r and a non-system error, marked by an
 * os_code of 0, through its own text. signal_name supplies the signal part of CommandFailed
 * messages.
 */
#include "netcore/error.hpp"

#include <fmt/format.h>

#include <csignal>
#include <cstring>

#include "netcore/text.hpp"

namespace netcore {

IoError IoError::from_errno(int code) {
  // The text stays empty; message and debug derive everything from the code.
  return IoError{code, {}};
}

IoError IoError::other(std::string text) {
  return IoError{0, std::move(text)};
}

std::string IoError::message() const {
  if (os_code == 0) return text;
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in the buffer.
  const char* description = strerror_r(os_code, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", description, os_code);
}

std::string IoError::debug() const {
  // A text error shows as Custom { error: ... } and a system error as Os { code: 2, message: ...
  // }, with the texts passed through quoted.
  if (os_code == 0) return fmt::format("Custom {{ error: {} }}", quoted(text));
  char buffer[256];
  const char* description = strerror_r(os_code, buffer, sizeof buffer);
  return fmt::format("Os {{ code: {}, message: {} }}", os_code, quoted(description));
}

std::string signal_name(int signal) {
  // glibc's sigabbrev_np gives the name without its prefix, such as XFSZ, or null for a number it
  // does not name.
  if (const char* name = sigabbrev_np(signal)) return fmt::format("SIG{}", name);
  // Real-time signals get no name, so they are shown as offsets, with SIGRTMIN + 2 becoming
  // SIGRTMIN+2; any other number falls back to its digits, such as 200.
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
    return signal == SIGRTMIN ? "SIGRTMIN" : fmt::format("SIGRTMIN+{}", signal - SIGRTMIN);
  }
  return std::to_string(signal);
}

namespace {

std::string code_text(const std::optional<std::int32_t>& code) {
  // Shaped like an optional's debug text: Some(4) or None.
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

struct MessageOf {
  std::string operator()(const Invalid& e) const {
    return fmt::format("configuración inválida: {}", e.text);
  }
  std::string operator()(const Unsupported& e) const {
    return fmt::format("no soportado en esta plataforma: {}", e.text);
  }
  std::string operator()(const PermissionDenied&) const {
    return "permiso denegado o elevación cancelada";
  }
  std::string operator()(const CommandFailed& e) const {
    // An exit code alone says nothing: the signal's name is the reason, and
    // is followed by what the program said, if anything.
    if (e.signal) {
      return fmt::format("el comando `{}` falló (señal {}){}{}", e.cmd, signal_name(*e.signal),
                         e.stderr_text.empty() ? "" : ": ", e.stderr_text);
    }
    // Without a signal, the code is shown through code_text, as in código Some(4), and the stderr
    // text always follows a colon.
    return fmt::format("el comando `{}` falló (código {}): {}", e.cmd, code_text(e.code),
                       e.stderr_text);
  }
  std::string operator()(const Decrypt&) const { return "contraseña incorrecta o archivo dañado"; }
  std::string operator()(const AdapterNotFound& e) const {
    return fmt::format("adaptador no encontrado: {}", e.name);
  }
  // Io and Json show the wrapped error's own message unchanged.
  std::string operator()(const Io& e) const { return e.error.message(); }
  std::string operator()(const Json& e) const { return e.error.message(); }
};

struct DebugOf {
  std::string operator()(const Invalid& e) const {
    return fmt::format("Invalid({})", quoted(e.text));
  }
  std::string operator()(const Unsupported& e) const {
    return fmt::format("Unsupported({})", quoted(e.text));
  }
  std::string operator()(const PermissionDenied&) const { return "PermissionDenied"; }
  std::string operator()(const CommandFailed& e) const {
    return fmt::format("CommandFailed {{ cmd: {}, code: {}, stderr: {} }}", quoted(e.cmd),
                       code_text(e.code), quoted(e.stderr_text));
  }
  std::string operator()(const Decrypt&) const { return "Decrypt"; }
  std::string operator()(const AdapterNotFound& e) const {
    return fmt::format("AdapterNotFound({})", quoted(e.name));
  }
  std::string operator()(const Io& e) const { return fmt::format("Io({})", e.error.debug()); }
  std::string operator()(const Json& e) const { return fmt::format("Json({})", e.error.debug()); }
};

}  // namespace

std::string error_message(const CoreError& error) {
  return std::visit(MessageOf{}, error);
}

std::string fmt_error_debug(const CoreError& error) {
  return std::visit(DebugOf{}, error);
}

// No alternative keeps a cause, so every error yields nullopt.
std::optional<std::string> error_source(const CoreError&) {
  return std::nullopt;
}

}  // namespace netcore
