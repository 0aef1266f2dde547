#pragma once

#include <QByteArray>
#include "support/HangBound.h"
#include <QProcess>
#include <QString>

#include <stdexcept>

// A session bus of the test's own: dbus-daemon started for the test and
// stopped with it, so tests never meet the developer's desktop or each other.
class PrivateDBus {
public:
    PrivateDBus() {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        m_daemon.start();
        // A minute only tells a hang: a loaded machine starts it late, not never.
        if (!m_daemon.waitForStarted(kHangBoundMs))
            throw std::runtime_error("dbus-daemon could not be started");
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(kHangBoundMs))
                throw std::runtime_error("dbus-daemon printed no address");
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateDBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
