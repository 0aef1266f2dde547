#pragma once

#include "platform/xcb/XcbConnection.h"
#include "support/TypingTargetProgram.h"

#include <QFile>

#include <optional>

// A Tk text field (Debian's wish) with the keyboard focus, writing what it
// holds into a file of the test's after every change. Tk names no process
// on its windows (no _NET_WM_PID), so the window list knows it by its window.
class TkTextWindow final : public TypingTargetProgram {
public:
    explicit TkTextWindow(const QString& display) : m_display(display) {
        const QString script = file(QStringLiteral("field.tcl"));
        QFile source(script);
        if (!source.open(QIODevice::WriteOnly))
            return;
        // The id of "." is written before "ready" is created, so that it is
        // whole once "ready" exists.
        source.write(QStringLiteral("text .t -width 40 -height 4\n"
                                    "pack .t\n"
                                    "proc save {} {\n"
                                    "    set out [open {%1} w]\n"
                                    "    puts -nonewline $out [.t get 1.0 {end -1c}]\n"
                                    "    close $out\n"
                                    "    .t edit modified 0\n"
                                    "}\n"
                                    "bind .t <<Modified>> save\n"
                                    "focus -force .t\n"
                                    "tkwait visibility .t\n"
                                    "set out [open {%2} w]\n"
                                    "puts -nonewline $out [winfo id .]\n"
                                    "close $out\n"
                                    "close [open {%3} w]\n")
                         .arg(file(QStringLiteral("typed")), file(QStringLiteral("window")),
                              file(QStringLiteral("ready")))
                         .toUtf8());
        source.close();
        start(display, QStringLiteral("wish"), {script});
    }

    // The top-level window the window manager manages and names as active:
    // Tk's wrapper, the X parent of the "." window the script reports once
    // ready. None before then.
    std::optional<quint32> clientWindow() const {
        QFile reported(file(QStringLiteral("window")));
        if (!reported.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        const quint32 inner = reported.readAll().trimmed().toUInt(&ok, 0);
        if (!ok || inner == XCB_WINDOW_NONE)
            return std::nullopt;
        const XcbConnection x(m_display);
        if (!x.isConnected())
            return std::nullopt;
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), inner), nullptr));
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root)
            return std::nullopt;
        return tree->parent;
    }

private:
    QString m_display;
};
