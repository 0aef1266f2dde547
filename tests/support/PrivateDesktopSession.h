#pragma once

#include "support/HangBound.h"
#include "support/PrivateDBus.h"
#include "support/PrivateXvfb.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUuid>

#include <csignal>
#include <stdexcept>

#include <sys/prctl.h>

// The environment of a test's child program on the test's own X server and
// session bus, as a desktop session hands it to its programs: Qt on xcb, and
// no accessibility bus of the developer's.
inline QProcessEnvironment privateDesktopEnvironment(const PrivateXvfb& display, const PrivateDBus& bus) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    return environment;
}

// The session's accessibility bus: at-spi-bus-launcher on the test's own
// session bus and X server, started by the test and ended by its process id.
// The registry daemon that the accessibility bus starts for its first client
// leaves by itself when the session bus goes.
class PrivateAtspiBus {
public:
    PrivateAtspiBus(const PrivateXvfb& display, const PrivateDBus& bus) {
        m_launcher.setProcessEnvironment(privateDesktopEnvironment(display, bus));
        m_launcher.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
        m_launcher.setStandardOutputFile(QProcess::nullDevice());
        m_launcher.setStandardErrorFile(QProcess::nullDevice());
        // A test that crashes takes it along; it would outlive it otherwise.
        m_launcher.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_launcher.start();
        if (!m_launcher.waitForStarted(kHangBoundMs))
            throw std::runtime_error("at-spi-bus-launcher could not be started");
        // Until it owns its name, a question for it would start another one
        // through the bus's own activation.
        const QString connectionName = QUuid::createUuid().toString();
        bool owned = false;
        {
            QDBusConnection session = QDBusConnection::connectToBus(bus.address(), connectionName);
            owned = spinUntil([&] {
                return m_launcher.state() == QProcess::Running &&
                       session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
            });
        }
        QDBusConnection::disconnectFromBus(connectionName);
        if (!owned)
            throw std::runtime_error("at-spi-bus-launcher did not take its name on the session bus");
    }
    ~PrivateAtspiBus() {
        // Ended gently, so that it stops the accessibility bus it started.
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(kHangBoundMs)) {
            m_launcher.kill();
            m_launcher.waitForFinished(2000);
        }
    }
    PrivateAtspiBus(const PrivateAtspiBus&) = delete;
    PrivateAtspiBus& operator=(const PrivateAtspiBus&) = delete;

private:
    QProcess m_launcher;
};
