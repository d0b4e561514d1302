// A window of the application as the back end sees it, and the events the
// shell reports for it. Every operation may be called from any thread.
#pragma once

#include <string>

#include "shell/error.hpp"

namespace shell {

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Result<bool> is_visible() = 0;
};

class WindowEvent {
 public:
  enum class Kind { close_requested, focused, unfocused, destroyed };

  explicit WindowEvent(Kind kind) : kind_(kind) {}

  Kind kind() const { return kind_; }
  // Keeps the window open after a close request.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  Kind kind_;
  bool close_prevented_ = false;
};

}  // namespace shell
