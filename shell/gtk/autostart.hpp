// Start at login: not on this desktop yet. Until the XDG autostart entry is
// written here, every request answers an error. (The page's file dialogs have
// no service of their own: the bridge refuses their commands until they come.)
#pragma once

#include "shell/services.hpp"

namespace shell::gtk {

class PendingAutostart : public AutostartService {
 public:
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;
};

}  // namespace shell::gtk
