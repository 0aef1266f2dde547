#pragma once

#include "platform/windows/ScreenWindowList.h"
#include "support/HangBound.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// An xterm of the given window class at a fixed place, standing in for
// another application's window; killed with the object. On `display`, or
// where DISPLAY points when that is empty.
class XtermOfClass {
public:
    XtermOfClass(const QString& windowClass, const QString& geometry, const QString& display = {}) {
        if (!display.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), display);
            m_process.setProcessEnvironment(environment);
        }
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("xterm"), {QStringLiteral("-class"), windowClass, QStringLiteral("-geometry"),
                                                  geometry, QStringLiteral("-e"), QStringLiteral("cat")});
        m_process.waitForStarted(kHangBoundMs);
    }
    ~XtermOfClass() {
        m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }
    XtermOfClass(const XtermOfClass&) = delete;
    XtermOfClass& operator=(const XtermOfClass&) = delete;

private:
    QProcess m_process;
};

// The first window on screen that `owner` owns, as the list reads it now.
inline std::optional<ScreenWindow> windowOwnedBy(const ScreenWindowList& list, const QString& owner) {
    for (const ScreenWindow& window : list.onScreenWindows()) {
        if (window.ownerName == owner)
            return window;
    }
    return std::nullopt;
}
