// Test support: another client of the X server, holding a key grab as another
// program would. Kept apart from the tests because Xlib's macros clash with
// their names.
#pragma once

namespace shell::gtk {

class OtherXClient {
 public:
  // Connects to $DISPLAY and grabs Control+Alt plus the key of `keysym`
  // (an X keysym name such as "2") on the root window.
  explicit OtherXClient(const char* keysym);
  ~OtherXClient();
  OtherXClient(const OtherXClient&) = delete;
  OtherXClient& operator=(const OtherXClient&) = delete;

  bool connected() const { return display_ != nullptr; }

 private:
  void* display_ = nullptr;
};

}  // namespace shell::gtk
