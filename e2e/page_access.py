#!/usr/bin/python3
"""What a screen reader can reach on brivola's page, read over the
accessibility bus, for whole-program tests. Each command exits 1 with the
reason when the page falls short.

  page_access.py rows NAME...   the list box "Perfiles" holds one option per
                                NAME, in order, each followed by its buttons
                                "Editar {profile}" and "Aplicar {profile}" (or
                                "Reaplicar", "Aplicando") as push buttons
                                that lie wholly inside the list box and the page
  page_access.py centre NAME    prints "X Y", the screen point at the centre of
                                the push button named NAME
  page_access.py controls       every control of the page has a name of its own:
                                not empty, holding neither its placeholder nor
                                its value; prints "ROLE<TAB>NAME" for each
  page_access.py focused        prints "ROLE<TAB>NAME" of the node that has
                                the focus
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAX_DEPTH = 60
# Roles whose value is text the user types or picks.
VALUE_ROLES = {"entry", "password text", "combo box", "spin button"}
# Roles that hold the page rather than being controls on it.
FRAME_ROLES = {"document web", "scroll pane", "frame", "filler"}


class Shortfall(Exception):
    pass


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def walk(node, depth=0):
    yield node
    if depth < MAX_DEPTH:
        for child in children(node):
            yield from walk(child, depth + 1)


def document():
    desktop = Atspi.get_desktop(0)
    for application in children(desktop):
        if application.get_name() != "brivola":
            continue
        for node in walk(application):
            if node.get_role_name() == "document web":
                return node
    raise Shortfall("no page of brivola on the accessibility bus")


def has_state(node, state):
    return node.get_state_set().contains(state)


def extents(node):
    if "Component" not in node.get_interfaces():
        raise Shortfall(f"{describe(node)} has no place on the screen")
    return node.get_extents(Atspi.CoordType.SCREEN)


def inside(inner, outer):
    return (
        inner.x >= outer.x
        and inner.y >= outer.y
        and inner.x + inner.width <= outer.x + outer.width
        and inner.y + inner.height <= outer.y + outer.height
    )


def text_of(rect):
    return f"{rect.width}x{rect.height}+{rect.x}+{rect.y}"


def describe(node):
    return f"{node.get_role_name()} {node.get_name()!r}"


def value(node):
    """The text a field holds, or the item a choice list shows."""
    role = node.get_role_name()
    if role == "combo box":
        for item in walk(node):
            if item.get_role_name() == "menu item" and has_state(item, Atspi.StateType.SELECTED):
                return item.get_name()
        return ""
    if role in VALUE_ROLES and "Text" in node.get_interfaces():
        return Atspi.Text.get_text(node, 0, -1)
    return ""


def rows(names):
    page = document()
    lists = [n for n in walk(page) if n.get_role_name() == "list box" and n.get_name() == "Perfiles"]
    if len(lists) != 1:
        raise Shortfall(f"{len(lists)} list boxes named Perfiles")
    listbox = lists[0]
    box, page_box = extents(listbox), extents(page)
    nodes = list(walk(listbox))[1:]
    options = [n for n in nodes if n.get_role_name() == "list item"]
    if [o.get_name() for o in options] != names:
        raise Shortfall(f"the list's items are {[o.get_name() for o in options]}, not {names}")
    buttons = [n for n in nodes if n.get_role_name() == "push button"]
    for option in options:
        if not has_state(option, Atspi.StateType.FOCUSABLE):
            raise Shortfall(f"{describe(option)} cannot take the focus")
        profile = option.get_name().removesuffix(", activo")
        mine = [b for b in buttons if b.get_name().split(" ", 1)[-1] == profile]
        wanted = {"Editar", "Aplicar", "Reaplicar", "Aplicando"}
        verbs = [b.get_name().split(" ", 1)[0] for b in mine]
        if len(mine) != 2 or verbs[0] != "Editar" or verbs[1] not in wanted:
            raise Shortfall(f"the buttons of {profile!r} are {[b.get_name() for b in mine]}")
        for button in mine:
            place = extents(button)
            if not inside(place, box) or not inside(place, page_box):
                raise Shortfall(
                    f"{describe(button)} at {text_of(place)} leaves the list box at {text_of(box)}"
                    f" or the page at {text_of(page_box)}"
                )
            print(f"{describe(button)} at {text_of(place)}")


def centre(name):
    for node in walk(document()):
        if node.get_role_name() == "push button" and node.get_name() == name:
            place = extents(node)
            print(place.x + place.width // 2, place.y + place.height // 2)
            return
    raise Shortfall(f"no push button named {name!r}")


def controls():
    faults = []
    for node in walk(document()):
        if node.get_role_name() in FRAME_ROLES or not has_state(node, Atspi.StateType.FOCUSABLE):
            continue
        name = (node.get_name() or "").strip()
        placeholder = (node.get_attributes() or {}).get("placeholder-text", "")
        held = value(node)
        print(f"{node.get_role_name()}\t{name}")
        if not name:
            faults.append(f"{node.get_role_name()} without a name")
        elif placeholder and placeholder in name:
            faults.append(f"{describe(node)} is named by its placeholder {placeholder!r}")
        elif held and held in name:
            faults.append(f"{describe(node)} is named by its value {held!r}")
    if faults:
        raise Shortfall("; ".join(faults))


def focused():
    # The page itself counts as focused while anything in it is; the node
    # that has the focus is the innermost one.
    nodes = [n for n in walk(document()) if has_state(n, Atspi.StateType.FOCUSED)]
    if not nodes:
        raise Shortfall("nothing on the page has the focus")
    print(f"{nodes[-1].get_role_name()}\t{nodes[-1].get_name()}")


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "rows":
        rows(arguments)
    elif command == "centre":
        centre(arguments[0])
    elif command == "controls":
        controls()
    elif command == "focused":
        focused()
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    try:
        main()
    except Shortfall as shortfall:
        sys.exit(str(shortfall))
    except GLib.Error as error:
        sys.exit(error.message)
