#!/usr/bin/python3
"""A stand-in for the desktop's file chooser portal (org.freedesktop.portal.Desktop,
interface org.freedesktop.portal.FileChooser) on a private session bus.

Each OpenFile or SaveFile request is written to LOG as one line of tab-separated
fields: the method, the title, and the "current_name" option (empty when absent).
Half a second later the request is answered, to the caller alone as the real
portal does, with the next URI of the command line ("cancelled" when none is left).

    fake-portal.py LOG URI...
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
log = open(sys.argv[1], "a", buffering=1)
answers = list(sys.argv[2:])
requests = [0]


def answer(handle, sender, uri):
    message = dbus.lowlevel.SignalMessage(handle, "org.freedesktop.portal.Request", "Response")
    message.set_destination(sender)
    if uri is None:
        message.append(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
    else:
        message.append(dbus.UInt32(0),
                       dbus.Dictionary({"uris": dbus.Array([uri], signature="s")}, signature="sv"))
    bus.send_message(message)
    return False


class FileChooser(dbus.service.Object):
    def request(self, method, title, options, sender):
        requests[0] += 1
        handle = "/org/freedesktop/portal/desktop/request/fake/%d" % requests[0]
        log.write("%s\t%s\t%s\n" % (method, title, options.get("current_name", "")))
        uri = answers.pop(0) if answers else None
        GLib.timeout_add(500, answer, handle, sender, uri)
        return dbus.ObjectPath(handle)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.request("OpenFile", title, options, sender)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.request("SaveFile", title, options, sender)


name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
FileChooser(bus, "/org/freedesktop/portal/desktop")
log.write("ready\n")
GLib.MainLoop().run()
