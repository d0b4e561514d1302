#!/usr/bin/python3
"""The accessible tree of brivola's windows, as the accessibility bus shows it
to screen readers, for whole-program tests: one node a line, indented by its
depth, "ROLE<TAB>NAME" and, for a node the page marks as the current one of a
set (aria-current), "<TAB>current=VALUE"; for a text field holding text,
"<TAB>text=TEXT".

  page_tree.py          prints the tree of the application named "brivola"
  page_tree.py NAME     prints the tree of the application named NAME (such as
                        "brivola-webview", the page's program, whose own
                        windows, its menus, are its children)

Exits 1 when no such application is on the bus.
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAX_DEPTH = 60


def lines(node, depth, out):
    if depth > MAX_DEPTH:
        return
    line = "  " * depth + f"{node.get_role_name()}\t{node.get_name()}"
    attributes = node.get_attributes() or {}
    if "current" in attributes:
        line += f"\tcurrent={attributes['current']}"
    if node.get_role_name() == "entry":
        text = node.get_text(0, -1)
        if text:
            line += f"\ttext={text}"
    out.append(line)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            lines(child, depth + 1, out)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else "brivola"
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        if application is not None and application.get_name() == wanted:
            out = []
            lines(application, 0, out)
            print("\n".join(out))
            return
    sys.exit(f"{wanted} is not on the accessibility bus")


if __name__ == "__main__":
    try:
        main()
    except GLib.Error as error:
        sys.exit(error.message)
