#pragma once

#include "platform/instance/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

// app.murmurscribe.Murmurscribe.Actions on the program's object: the five
// desktop actions for scripts and desktop tools on the session bus. Every
// reply is delayed until the action has ended, which for Stop Recording
// can take up to a quarter of an hour (callers pass a longer time-out than
// the bus's 25 s); a failure is the error
// "app.murmurscribe.Murmurscribe.Error.Failed" with the user's text.
//
// No caller check is needed: a session bus accepts connections from its own
// user only.
class DesktopActionsAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.murmurscribe.Murmurscribe.Actions")
public:
    static QString failedErrorName() { return QStringLiteral("app.murmurscribe.Murmurscribe.Error.Failed"); }

    // `object` is the registered object the interface is served on;
    // `connection` the bus the replies go out on.
    DesktopActionsAdaptor(QObject* object, QDBusConnection connection, DesktopActionRunner runner);

public Q_SLOTS:
    void StartRecording(const QDBusMessage& message);
    QString StopRecording(const QDBusMessage& message);
    void StartMeetingRecording(const QDBusMessage& message);
    void StopMeetingRecording(const QDBusMessage& message);
    QString GetLatestTranscript(const QDBusMessage& message);

private:
    void run(DesktopAction action, const QDBusMessage& message, bool repliesWithText);

    QDBusConnection m_connection;
    DesktopActionRunner m_runner;
};
