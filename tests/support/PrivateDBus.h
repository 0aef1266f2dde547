#pragma once

#include <QByteArray>
#include "support/HangBound.h"
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

// A session bus of the test's own: dbus-daemon started for the test and
// stopped with it, so tests never meet the developer's desktop or each other.
// A standard bus starts the system's session services on demand, as a
// desktop's does; a bare one starts none.
class PrivateDBus {
public:
    enum class Services { onDemand, none };

    explicit PrivateDBus(Services services = Services::onDemand) {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        if (services == Services::onDemand) {
            // Its socket in the test's own folder, which goes with the test
            // even when the daemon is killed.
            if (!m_configFolder.isValid())
                throw std::runtime_error("no folder for the bus socket");
            m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                                   QStringLiteral("--address=unix:dir=") + m_configFolder.path(),
                                   QStringLiteral("--print-address=1")});
        } else {
            m_daemon.setArguments({QStringLiteral("--config-file=") + writeBareConfig(), QStringLiteral("--nofork"),
                                   QStringLiteral("--print-address=1")});
        }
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
    // The session configuration without its service folders.
    QString writeBareConfig() {
        if (!m_configFolder.isValid())
            throw std::runtime_error("no folder for the bus configuration");
        const QString path = m_configFolder.filePath(QStringLiteral("session.conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("the bus configuration could not be written");
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_configFolder.path())
                       .toUtf8());
        return path;
    }

    QTemporaryDir m_configFolder;
    QProcess m_daemon;
    QString m_address;
};
