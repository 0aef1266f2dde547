#!/usr/bin/python3
# Test-only program: the window of two text fields of the Qt test program,
# made with GTK 3, whose accessibility bridge offers the AT-SPI collection
# interface and accessible ids ("firstField", "secondField"). Same commands
# and lines: "ready" once the first field has the focus; "focus <name>" ->
# "focused <name>"; "where <name>" -> "<name> at <x> <y> <width> <height>"
# in screen coordinates; "text <name> <hex>" after each change of a field's
# text (UTF-8 as hexadecimal digits).
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

NAMES = ("first", "second")


def print_line(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def print_when_focused(field, line):
    if field.has_focus():
        print_line(line)
        return

    def on_focus(widget, _spec):
        if widget.has_focus():
            widget.disconnect(handler)
            print_line(line)

    handler = field.connect("notify::has-focus", on_focus)


def main():
    window = Gtk.Window(title="Focused fields")
    window.move(100, 120)
    window.set_default_size(400, 160)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
    window.add(box)
    fields = {}
    for name in NAMES:
        field = Gtk.Entry()
        field.get_accessible().set_name(name + " field")
        field.get_accessible().set_accessible_id(name + "Field")
        field.connect("changed", lambda entry, name=name: print_line(
            "text %s %s" % (name, entry.get_text().encode().hex())))
        box.pack_start(field, False, False, 0)
        fields[name] = field
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    fields["first"].grab_focus()
    # Without a window manager nobody gives the window the input focus.
    window.get_window().focus(0)
    print_when_focused(fields["first"], "ready")

    pending = [b""]

    def on_input(_channel, condition):
        data = os.read(sys.stdin.fileno(), 4096) if condition & GLib.IO_IN else b""
        if not data:
            Gtk.main_quit()
            return False
        pending[0] += data
        while b"\n" in pending[0]:
            raw, pending[0] = pending[0].split(b"\n", 1)
            verb, _, name = raw.decode().partition(" ")
            field = fields.get(name)
            if field is None:
                continue
            if verb == "focus":
                field.grab_focus()
                print_when_focused(field, "focused " + name)
            elif verb == "where":
                _, origin_x, origin_y = window.get_window().get_origin()
                x, y = field.translate_coordinates(window, 0, 0)
                allocation = field.get_allocation()
                print_line("%s at %d %d %d %d" % (name, origin_x + x, origin_y + y,
                                                  allocation.width, allocation.height))
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IO_IN | GLib.IO_HUP, on_input)
    Gtk.main()


main()
