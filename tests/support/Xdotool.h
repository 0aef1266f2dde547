#pragma once

#include "support/HangBound.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// xdotool against one display: a user's keys through XTEST, and the
// windows as the X server (and a window manager, where one runs) has them.
class Xdotool {
public:
    explicit Xdotool(const QString& display) : m_display(display) {}

    // Its standard output, trimmed; empty when it found nothing or failed.
    QString run(const QStringList& arguments) const {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (!xdotool.waitForFinished(kHangBoundMs)) {
            xdotool.kill();
            xdotool.waitForFinished(1000);
            return {};
        }
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }

    // The mapped windows whose title is exactly `title`.
    QStringList visibleWindows(const QString& title) const {
        return run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + title + QStringLiteral("$")})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    QString focusedWindow() const { return run({QStringLiteral("getwindowfocus")}); }
    void focus(const QString& window) const { run({QStringLiteral("windowfocus"), window}); }
    // Asks the window manager to iconify the window; without one nothing
    // happens.
    void minimize(const QString& window) const { run({QStringLiteral("windowminimize"), window}); }
    // Keys as xdotool names them, separated by spaces ("Down Return").
    void key(const QString& keys) const {
        run(QStringList{QStringLiteral("key")} + keys.split(u' ', Qt::SkipEmptyParts));
    }

private:
    QString m_display;
};
