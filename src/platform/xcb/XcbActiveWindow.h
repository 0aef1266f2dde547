#pragma once

// The window manager's active window as the X11 layers read it: the
// activation watcher and the meeting evidence's frontmost application take
// it from here, so both name the same application. Shows xcb's types: only
// the X11 implementations' .cpp files include it.

#include "platform/xcb/XcbConnection.h"

#include <optional>

class XcbActiveWindow {
public:
    struct Active {
        xcb_window_t window = XCB_WINDOW_NONE;
        // The window's _NET_WM_PID; none where it names no process.
        std::optional<qint32> processID;
    };

    // Reads over a connection the caller owns and keeps open.
    explicit XcbActiveWindow(const XcbConnection& x);

    // False where the server could not make the atoms.
    bool isUsable() const;
    // _NET_ACTIVE_WINDOW, whose changes on the root tell of a new one.
    xcb_atom_t activeWindowAtom() const { return m_activeWindow; }
    // _NET_WM_PID.
    xcb_atom_t processIDAtom() const { return m_processID; }

    // _NET_ACTIVE_WINDOW of the root window; none when no window is active
    // (or no window manager keeps the property).
    std::optional<Active> read() const;

private:
    const XcbConnection& m_x;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_processID = XCB_ATOM_NONE;
};

// A _NET_WM_PID value as a process id: none for 0 and for values no process
// id can have.
std::optional<qint32> xcbProcessIDFromCardinal(std::optional<quint32> value);
