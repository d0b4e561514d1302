#!/usr/bin/python3
"""The desktop's side of the session bus, for whole-program tests.

  desktop_bus.py serve DIR       a tray host (StatusNotifierWatcher) and a
                                 notification server; writes DIR/items (one
                                 "BUS_NAME OBJECT_PATH" line per registered
                                 tray item) and DIR/notifications (one JSON
                                 object per line: app_name, app_icon,
                                 summary, body)
  desktop_bus.py menu DIR        prints the first tray item's exported menu,
                                 one line per item: id, type, label, enabled,
                                 toggle-type, toggle-state, shortcut (tabs)
  desktop_bus.py click DIR LABEL sends "clicked" to the item with that label
  desktop_bus.py activate DIR    asks the tray item for its secondary
                                 activation, as a host does on a middle click
  desktop_bus.py title DIR       prints the tray item's title
  desktop_bus.py notified DIR BODY
                                 succeeds when a notification with that body
                                 arrived

The three querying commands exit 1 with a message when there is no tray item
or no such menu item.
"""

import json
import os
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""

ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"


def serve(folder):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    items = []  # "bus_name object_path"
    next_id = [0]

    def append(name, line):
        with open(os.path.join(folder, name), "a", encoding="utf-8") as out:
            out.write(line + "\n")

    def watcher_call(conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (where,) = params.unpack()
            # An item names its object path (its bus name is the sender) or
            # its bus name (its path is the standard one).
            if where.startswith("/"):
                item = f"{sender} {where}"
            else:
                item = f"{where} /StatusNotifierItem"
            if item not in items:
                items.append(item)
                append("items", item)
                conn.emit_signal(None, "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher",
                                 "StatusNotifierItemRegistered",
                                 GLib.Variant("(s)", (item,)))
        invocation.return_value(None)

    def watcher_property(conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def notifications_call(conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app_name, _replaces, app_icon, summary, body, _actions, _hints, _timeout = \
                params.unpack()
            append("notifications", json.dumps(
                {"app_name": app_name, "app_icon": app_icon, "summary": summary, "body": body},
                ensure_ascii=False))
            next_id[0] += 1
            invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("e2e", "brivola", "1", "1.2")))
        else:
            invocation.return_value(None)

    watcher = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    notifications = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML).interfaces[0]
    bus.register_object("/StatusNotifierWatcher", watcher, watcher_call, watcher_property, None)
    bus.register_object("/org/freedesktop/Notifications", notifications, notifications_call,
                        None, None)
    for name in ("org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"):
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            sys.exit(f"cannot own {name}")
    open(os.path.join(folder, "ready"), "w").close()
    GLib.MainLoop().run()


def first_item(folder):
    try:
        with open(os.path.join(folder, "items"), encoding="utf-8") as lines:
            first = lines.readline().split()
    except FileNotFoundError:
        first = []
    if len(first) != 2:
        sys.exit("no tray item is registered")
    return first


def item_property(bus, item, name):
    reply = bus.call_sync(item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (ITEM_INTERFACE, name)), GLib.VariantType("(v)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def shown_label(label):
    """A dbusmenu label as the host shows it: "_" marks the next character as
    the mnemonic, "__" is an underscore."""
    shown, i = "", 0
    while i < len(label):
        if label[i] == "_":
            i += 1
            if i == len(label):
                break
        shown += label[i]
        i += 1
    return shown


def menu_items(bus, item):
    menu_path = item_property(bus, item, "Menu")
    reply = bus.call_sync(item[0], menu_path, MENU_INTERFACE, "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE,
                          5000, None)
    _revision, (_root, _props, children) = reply.unpack()
    found = []
    for child_id, props, _grandchildren in children:
        shortcut = "+".join("+".join(keys) for keys in props.get("shortcut", []))
        found.append({
            "id": child_id,
            "type": props.get("type", "standard"),
            "label": shown_label(props.get("label", "")),
            "enabled": props.get("enabled", True),
            "toggle-type": props.get("toggle-type", ""),
            "toggle-state": props.get("toggle-state", -1),
            "shortcut": shortcut,
            "visible": props.get("visible", True),
        })
    return menu_path, [entry for entry in found if entry["visible"]]


def print_menu(folder):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    _path, entries = menu_items(bus, first_item(folder))
    for e in entries:
        print("\t".join(str(v) for v in (e["id"], e["type"], e["label"], str(e["enabled"]).lower(),
                                         e["toggle-type"], e["toggle-state"], e["shortcut"])))


def click(folder, label):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    item = first_item(folder)
    path, entries = menu_items(bus, item)
    matches = [e for e in entries if e["label"] == label]
    if not matches:
        sys.exit(f"no menu item labelled {label!r}")
    bus.call_sync(item[0], path, MENU_INTERFACE, "Event",
                  GLib.Variant("(isvu)", (matches[0]["id"], "clicked", GLib.Variant("i", 0), 0)),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


def activate(folder):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    item = first_item(folder)
    bus.call_sync(item[0], item[1], ITEM_INTERFACE, "SecondaryActivate",
                  GLib.Variant("(ii)", (0, 0)), None, Gio.DBusCallFlags.NONE, 5000, None)


def title(folder):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    print(item_property(bus, first_item(folder), "Title"))


def notified(folder, body):
    try:
        with open(os.path.join(folder, "notifications"), encoding="utf-8") as lines:
            if any(json.loads(line)["body"] == body for line in lines):
                return
    except FileNotFoundError:
        pass
    sys.exit(1)


def main(argv):
    commands = {"serve": (serve, 1), "menu": (print_menu, 1), "click": (click, 2),
                "activate": (activate, 1), "title": (title, 1), "notified": (notified, 2)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.exit(__doc__)
    command, _count = commands[argv[1]]
    try:
        command(*argv[2:])
    except GLib.Error as error:
        sys.exit(error.message)


if __name__ == "__main__":
    main(sys.argv)
