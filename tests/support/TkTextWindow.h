#pragma once

#include "support/TypingTargetProgram.h"

#include <QFile>

// A Tk text field (Debian's wish) with the keyboard focus, writing what it
// holds into a file of the test's after every change. Tk names no process
// on its windows (no _NET_WM_PID), so the window list knows it by its window.
class TkTextWindow final : public TypingTargetProgram {
public:
    explicit TkTextWindow(const QString& display) {
        const QString script = file(QStringLiteral("field.tcl"));
        QFile source(script);
        if (!source.open(QIODevice::WriteOnly))
            return;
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
                                    "close [open {%2} w]\n")
                         .arg(file(QStringLiteral("typed")), file(QStringLiteral("ready")))
                         .toUtf8());
        source.close();
        start(display, QStringLiteral("wish"), {script});
    }
};
