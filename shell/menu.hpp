// A menu as the back end describes it, free of any toolkit: items in order,
// each with the id its handler receives. The shell turns it into a menu of its
// platform; a menu is never edited in place, only replaced whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/shortcut.hpp"

namespace shell {

struct MenuItem {
  enum class Kind { normal, check, separator };

  Kind kind = Kind::normal;
  std::string id;  // what the menu handler receives; "" for a separator
  std::string text;
  bool enabled = true;
  bool checked = false;                 // check items only
  std::optional<Shortcut> accelerator;  // shown beside the text

  static MenuItem normal(std::string id, std::string text, bool enabled = true,
                         std::optional<Shortcut> accelerator = std::nullopt) {
    return MenuItem{Kind::normal, std::move(id), std::move(text), enabled, false, accelerator};
  }
  static MenuItem check(std::string id, std::string text, bool enabled, bool checked,
                        std::optional<Shortcut> accelerator = std::nullopt) {
    return MenuItem{Kind::check, std::move(id), std::move(text), enabled, checked, accelerator};
  }
  static MenuItem separator() { return MenuItem{Kind::separator, {}, {}, true, false, {}}; }

  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::vector<MenuItem> items;

  bool operator==(const Menu&) const = default;
};

}  // namespace shell
