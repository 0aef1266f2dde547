#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// power-profiles-daemon's profile interface on a private bus, under the
// interface name it is registered with: its ActiveProfile property, read
// through the bus's property interface, and the PropertiesChanged signal the
// daemon sends when the profile changes.
class FakePowerProfilesDaemon final {
public:
    // The older and the current name of the daemon.
    struct Name {
        QString service;
        QString path;
        QString interface;
    };
    static Name hadess() {
        return {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
                QStringLiteral("net.hadess.PowerProfiles")};
    }
    static Name upower() {
        return {QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
                QStringLiteral("/org/freedesktop/UPower/PowerProfiles"),
                QStringLiteral("org.freedesktop.UPower.PowerProfiles")};
    }

    FakePowerProfilesDaemon(QDBusConnection bus, Name name, QString profile)
        : m_bus(std::move(bus)), m_name(std::move(name)), m_profile(std::move(profile)) {}

    FakePowerProfilesDaemon(const FakePowerProfilesDaemon&) = delete;
    FakePowerProfilesDaemon& operator=(const FakePowerProfilesDaemon&) = delete;

    // Registers the object and takes the name: the daemon starts.
    bool appear() {
        return m_bus.registerVirtualObject(m_name.path, &m_relay) && m_bus.registerService(m_name.service);
    }
    void leave() {
        m_bus.unregisterService(m_name.service);
        m_bus.unregisterObject(m_name.path);
    }
    // Changes the profile and tells the bus, as the daemon does.
    void setProfile(const QString& profile) {
        m_profile = profile;
        QDBusMessage signal = QDBusMessage::createSignal(m_name.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << m_name.interface << QVariantMap{{QStringLiteral("ActiveProfile"), m_profile}} << QStringList{};
        m_bus.send(signal);
    }

private:
    // Answers org.freedesktop.DBus.Properties.Get of ActiveProfile under
    // the name's own interface.
    class Relay final : public QDBusVirtualObject {
    public:
        explicit Relay(FakePowerProfilesDaemon& daemon) : m_daemon(daemon) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            if (message.interface() != QStringLiteral("org.freedesktop.DBus.Properties") ||
                message.member() != QStringLiteral("Get"))
                return false;
            const QList<QVariant> arguments = message.arguments();
            if (arguments.size() != 2 || arguments[0].toString() != m_daemon.m_name.interface ||
                arguments[1].toString() != QStringLiteral("ActiveProfile")) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_daemon.m_profile))));
            return true;
        }

    private:
        FakePowerProfilesDaemon& m_daemon;
    };

    QDBusConnection m_bus;
    Name m_name;
    QString m_profile;
    Relay m_relay{*this};
};
