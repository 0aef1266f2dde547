#pragma once

#include "platform/instance/SingleInstance.h"

#include <QDBusConnection>
#include <QString>

// The single instance over the session bus. The primary owns the service
// name and serves org.freedesktop.Application at the object path; a second
// launch calls it there. GUI thread, except forwardToPrimary, which a second
// launch may call from any thread (it blocks for at most a few seconds).
class DBusSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    static QString defaultServiceName() { return QStringLiteral("app.murmurscribe.Murmurscribe"); }
    static QString defaultObjectPath() { return QStringLiteral("/app/murmurscribe/Murmurscribe"); }

    // On the session bus.
    explicit DBusSingleInstance(QObject* parent = nullptr);
    DBusSingleInstance(const QDBusConnection& connection, const QString& serviceName, const QString& objectPath,
                       QObject* parent = nullptr);
    ~DBusSingleInstance() override;

    bool claim() override;
    bool forwardToPrimary(const QStringList& fileURIs) override;
    // Through org.freedesktop.Application.ActivateAction.
    bool forwardActionToPrimary(const QString& actionId) override;
    // app.murmurscribe.Murmurscribe.Actions beside org.freedesktop.Application
    // on the same object; once.
    void serveDesktopActions(DesktopActionRunner runner) override;

private:
    // The reason a call to the primary failed; empty once it was answered.
    QString callPrimary(const QDBusMessage& call);

    QDBusConnection m_connection;
    QString m_serviceName;
    QString m_objectPath;
    bool m_claimed = false;
    bool m_objectRegistered = false;
    bool m_servesActions = false;
};
