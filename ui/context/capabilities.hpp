// The table of shell commands ("plugin:module|command") that the page may call,
// and the check the shell makes before it runs one.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Who may call one command: windows whose label matches a pattern, and only
// from the page's own (local) content.
struct Capability {
  std::vector<std::string> windows;  // label patterns ("main")
  bool local = true;                 // the page's own content only
};

struct CapabilityTable {
  std::map<std::string, Capability, std::less<>> entries;  // keyed by "plugin:module|command"

  std::size_t size() const { return entries.size(); }
  // Whether a page in the window `window_label` may call `command`. The
  // application's own commands (no "plugin:" prefix) are always allowed; a
  // plugin command needs an entry naming the window.
  bool allows(std::string_view window_label, std::string_view command) const;
};

// The 94 entries: the shell core's default set plus the two file dialogs.
CapabilityTable capability_table();

}  // namespace ui
