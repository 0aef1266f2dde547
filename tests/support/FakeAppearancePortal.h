/*
 * Plays the desktop's side of the colour scheme setting over a private bus, so the real
 * PortalDesktopAppearance can be tested against it. The fake holds one scheme, answers Read calls
 * with it in handleMessage and sends signals when the test changes it. AppearancePortalSession
 * ties bus, fake and client together; the client exists only after start(). Calls to the fake are
 * served by the event loop of its thread, so a waiting test must keep that loop running.
 */
#pragma once

#include "platform/appearance/PortalDesktopAppearance.h"
#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>

#include <memory>

// xdg-desktop-portal's Settings interface as a desktop serves it, on a bus
// of the test's own: answers Read("org.freedesktop.appearance",
// "color-scheme") with the scheme (wrapped twice, as the portal's first
// interface version does) and announces changes with SettingChanged.
class FakeAppearancePortal final : public QDBusVirtualObject {
public:
    FakeAppearancePortal(const QString& busAddress, uint scheme)
        : m_scheme(scheme), m_connection(QDBusConnection::connectToBus(busAddress, connectionName())) {
        // The object goes up before the name, so a client that sees the service appear finds the
        // path already answering.
        m_connection.registerVirtualObject(path(), this);
        m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeAppearancePortal() override {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_connection.unregisterObject(path());
        // Qt keeps connections by name for the whole process, and connectToBus returns the
        // existing one for a name in use; without this a later fake would get the old bus's
        // connection.
        QDBusConnection::disconnectFromBus(connectionName());
    }
    FakeAppearancePortal(const FakeAppearancePortal&) = delete;
    FakeAppearancePortal& operator=(const FakeAppearancePortal&) = delete;

    void setScheme(uint scheme) {
        // Stored before the signal goes out, so a Read prompted by the signal already gets the new
        // scheme.
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(path(), interfaceName(), QStringLiteral("SettingChanged"));
        // The signal wraps the value in one variant, unlike the Read reply with its two.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        m_connection.send(signal);
    }
    // A change of another setting, which must change nothing.
    void announceOtherSetting() {
        QDBusMessage signal = QDBusMessage::createSignal(path(), interfaceName(), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("accent-color")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
        m_connection.send(signal);
    }
    // Counts each Read that arrived, including those answered with an error.
    int reads() const { return m_reads; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False tells Qt that the message was not handled here, and it replies with an error
        // itself.
        if (message.interface() != interfaceName() || message.member() != QStringLiteral("Read"))
            return false;
        ++m_reads;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 2 || arguments[0].toString() != QStringLiteral("org.freedesktop.appearance") ||
            arguments[1].toString() != QStringLiteral("color-scheme")) {
            return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                            QStringLiteral("Requested setting not found")));
        }
        // For scheme 1 the reply is a variant holding a variant holding the uint 1, so the reader
        // has to unwrap twice.
        const QDBusVariant inner(QVariant::fromValue(m_scheme));
        return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
    }

private:
    static QString connectionName() { return QStringLiteral("fake-appearance-portal"); }
    static QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString interfaceName() { return QStringLiteral("org.freedesktop.portal.Settings"); }

    uint m_scheme;
    int m_reads = 0;
    QDBusConnection m_connection;
};

// A private session bus with the fake portal on it and the application's
// appearance reading it over a connection of its own.
class AppearancePortalSession {
public:
    explicit AppearancePortalSession(uint scheme) : portal(bus.address(), scheme) {}
    ~AppearancePortalSession() {
        // The client goes first, while its connection, the portal and the bus all still exist; the
        // members are destroyed only after this body.
        appearance.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("appearance-client"));
    }
    AppearancePortalSession(const AppearancePortalSession&) = delete;
    AppearancePortalSession& operator=(const AppearancePortalSession&) = delete;

    // Starts the appearance and waits for its first read to answer.
    bool start() {
        appearance = std::make_unique<PortalDesktopAppearance>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("appearance-client")));
        return spinUntil([this] { return appearance->hasSettled(); });
    }

    // Declaration order matters: the portal's constructor needs the address of a bus already
    // built, and destruction in reverse keeps the bus until the portal has left it.
    PrivateDBus bus;
    FakeAppearancePortal portal;
    std::unique_ptr<PortalDesktopAppearance> appearance;
};
