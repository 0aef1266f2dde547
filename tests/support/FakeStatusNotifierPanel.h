#pragma once

// A desktop panel's two sides of the StatusNotifierItem protocol, played by
// a test on a private session bus: the watcher that items register with,
// and the host that reads an item's properties and opens its dbusmenu.
// The watcher answers from the test's event loop, so a test keeps that
// loop running (spinUntil) while a program it serves starts or quits: Qt
// asks the watcher synchronously when the program makes its first tray icon.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace StatusNotifierNames {
inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
inline const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
inline const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
} // namespace StatusNotifierNames

// The watcher a desktop's panel runs: items register with it, and it tells
// whether a host shows them (IsStatusNotifierHostRegistered).
class FakeStatusNotifierWatcher final : public QDBusVirtualObject {
public:
    FakeStatusNotifierWatcher(const QString& busAddress, bool hostRegistered)
        : m_hostRegistered(hostRegistered), m_connection(QDBusConnection::connectToBus(busAddress, kConnectionName)) {
        m_connection.registerVirtualObject(StatusNotifierNames::kWatcherPath, this);
        m_connection.registerService(StatusNotifierNames::kWatcherService);
    }
    ~FakeStatusNotifierWatcher() override {
        m_connection.unregisterService(StatusNotifierNames::kWatcherService);
        m_connection.unregisterObject(StatusNotifierNames::kWatcherPath);
        QDBusConnection::disconnectFromBus(kConnectionName);
    }
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // The bus names items registered under, in order.
    QStringList items;

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const bool properties = message.interface() == QStringLiteral("org.freedesktop.DBus.Properties");
        if (properties && member == QStringLiteral("Get")) {
            const QString name = message.arguments().value(1).toString();
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(property(name)))));
        }
        if (properties && member == QStringLiteral("GetAll")) {
            QVariantMap all;
            for (const QString& name : {QStringLiteral("RegisteredStatusNotifierItems"),
                                        QStringLiteral("IsStatusNotifierHostRegistered"),
                                        QStringLiteral("ProtocolVersion")})
                all.insert(name, property(name));
            return connection.send(message.createReply(all));
        }
        if (member == QStringLiteral("RegisterStatusNotifierItem")) {
            // An item may give a bus name or, as some do, only its path.
            const QString given = message.arguments().value(0).toString();
            items.append(given.startsWith(u'/') ? message.service() : given);
            return connection.send(message.createReply());
        }
        if (member == QStringLiteral("RegisterStatusNotifierHost"))
            return connection.send(message.createReply());
        return false;
    }

private:
    static inline const QString kConnectionName = QStringLiteral("fake-sni-watcher");

    QVariant property(const QString& name) const {
        if (name == QStringLiteral("IsStatusNotifierHostRegistered"))
            return m_hostRegistered;
        if (name == QStringLiteral("ProtocolVersion"))
            return 0;
        return items;
    }

    bool m_hostRegistered;
    QDBusConnection m_connection;
};

// One row of a dbusmenu layout as the host reads it.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool isSeparator() const { return properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator"); }
    // Rows are enabled unless they say otherwise.
    bool isEnabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool isChecked() const {
        return properties.value(QStringLiteral("toggle-type")).toString() == QStringLiteral("checkmark") &&
               properties.value(QStringLiteral("toggle-state")).toInt() == 1;
    }
    const MenuNode* child(const QString& label) const {
        for (const MenuNode& node : children) {
            if (node.label() == label)
                return &node;
        }
        return nullptr;
    }
};

inline MenuNode readMenuNode(const QDBusArgument& argument) {
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(readMenuNode(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// dbusmenu's "shortcut": key names per chord.
inline QList<QStringList> readShortcut(const QVariant& value) {
    QList<QStringList> chords;
    if (!value.isValid())
        return chords;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    argument.beginArray();
    while (!argument.atEnd()) {
        QStringList keys;
        argument >> keys;
        chords.append(keys);
    }
    argument.endArray();
    return chords;
}

// Counts a D-Bus signal it is connected to.
class DBusSignalCounter final : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void onSignal() { ++count; }
};

// The host's side: the item's properties and its menu, over a connection of
// its own.
class StatusNotifierHost {
public:
    StatusNotifierHost(const QString& busAddress, const QString& itemService)
        : m_service(itemService), m_connection(QDBusConnection::connectToBus(busAddress, kConnectionName)) {}
    ~StatusNotifierHost() { QDBusConnection::disconnectFromBus(kConnectionName); }
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    QVariant itemProperty(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(m_service, StatusNotifierNames::kItemPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << StatusNotifierNames::kItemInterface << name;
        const QDBusMessage reply = m_connection.call(get);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    }
    QString menuPath() { return qvariant_cast<QDBusObjectPath>(itemProperty(QStringLiteral("Menu"))).path(); }

    QDBusMessage callMenu(const QString& member, const QVariantList& arguments) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(m_service, menuPath(), StatusNotifierNames::kMenuInterface, member);
        call.setArguments(arguments);
        return m_connection.call(call);
    }
    bool aboutToShow(int id) {
        return callMenu(QStringLiteral("AboutToShow"), {id}).type() == QDBusMessage::ReplyMessage;
    }
    MenuNode layout() {
        const QDBusMessage reply = callMenu(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {};
        return readMenuNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)));
    }
    // The menu as it opens now: the opening rebuilds it before it is read.
    MenuNode open() { return aboutToShow(0) ? layout() : MenuNode{}; }
    bool click(int id) {
        return callMenu(QStringLiteral("Event"), {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                   .type() == QDBusMessage::ReplyMessage;
    }
    bool connectNewIcon(DBusSignalCounter& counter) {
        return m_connection.connect(m_service, StatusNotifierNames::kItemPath, StatusNotifierNames::kItemInterface,
                                    QStringLiteral("NewIcon"), &counter, SLOT(onSignal()));
    }

private:
    static inline const QString kConnectionName = QStringLiteral("fake-sni-host");

    QString m_service;
    QDBusConnection m_connection;
};
