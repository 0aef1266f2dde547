#pragma once

#include "platform/dialogs/PortalFileChooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// xdg-desktop-portal's FileChooser as a desktop serves it, on a bus of the
// test's own: OpenFile answers the request's object path at once (made from
// the caller's unique name and its handle_token, as the portal does) and
// leaves the choice open; the test ends it with choose() or cancel(), which
// send the Request's Response signal.
class FakeFileChooserPortal final : public QDBusVirtualObject {
public:
    struct Call {
        QString parentWindow;
        QString title;
        QString handleToken;
        bool multiple = false;
        QList<PortalFileFilter> filters;
        // The path's bytes with their terminating zero; empty when not asked.
        QByteArray currentFolder;
        QString requestPath;
    };

    explicit FakeFileChooserPortal(const QString& busAddress)
        : m_connection(QDBusConnection::connectToBus(busAddress, connectionName())) {
        registerPortalFileFilterTypes();
        m_connection.registerVirtualObject(portalPath(), this);
        m_registered = m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeFileChooserPortal() override { leaveBus(); }
    FakeFileChooserPortal(const FakeFileChooserPortal&) = delete;
    FakeFileChooserPortal& operator=(const FakeFileChooserPortal&) = delete;

    bool isOnBus() const { return m_registered; }
    const QList<Call>& calls() const { return m_calls; }
    QString uniqueName() const { return m_connection.baseService(); }

    // Ends the latest choice with these URIs, as the user's Open does.
    void choose(const QStringList& uris) { respond(0, {{QStringLiteral("uris"), uris}}); }
    // Ends the latest choice as the user's Cancel does.
    void cancel() { respond(1, {}); }
    // Ends it the way a failing portal does.
    void fail() { respond(2, {}); }
    // The portal goes away, its choices unanswered.
    void leaveBus() {
        if (m_left)
            return;
        m_left = true;
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_connection.unregisterObject(portalPath());
        QDBusConnection::disconnectFromBus(connectionName());
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.portal.FileChooser") ||
            message.member() != QStringLiteral("OpenFile"))
            return false;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 3) {
            return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                            QStringLiteral("OpenFile takes three arguments")));
        }
        Call call;
        call.parentWindow = arguments[0].toString();
        call.title = arguments[1].toString();
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments[2]);
        call.handleToken = options.value(QStringLiteral("handle_token")).toString();
        call.multiple = options.value(QStringLiteral("multiple")).toBool();
        call.currentFolder = options.value(QStringLiteral("current_folder")).toByteArray();
        if (options.contains(QStringLiteral("filters")))
            call.filters = qdbus_cast<QList<PortalFileFilter>>(options.value(QStringLiteral("filters")));
        call.requestPath = PortalFileChooser::requestPathFor(message.service(), call.handleToken);
        m_calls.append(call);
        return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(call.requestPath))));
    }

    // A Response to `requestPath` sent by another connection than the portal's.
    static void forgeResponse(const QDBusConnection& from, const QString& requestPath, const QStringList& uris) {
        QDBusMessage signal = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << 0u << QVariantMap{{QStringLiteral("uris"), uris}};
        from.send(signal);
    }

private:
    static QString connectionName() { return QStringLiteral("fake-file-chooser-portal"); }
    static QString portalPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }

    void respond(uint code, const QVariantMap& results) {
        if (m_calls.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(m_calls.constLast().requestPath,
                                                         QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << code << results;
        m_connection.send(signal);
    }

    QDBusConnection m_connection;
    QList<Call> m_calls;
    bool m_registered = false;
    bool m_left = false;
};
