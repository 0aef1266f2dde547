/*
 * Delays the re-attach of a session's microphone track until its writer has closed. The first
 * function registers a callback with the writer's close, or runs it at once when there is no close
 * object or the waiter is not accepted. The callback only queues work on the application's event
 * loop, where the second function updates the store. Neither function adds the session to the
 * store's pending set.
 */
#include "meeting/coordinator/MicrophoneWriterQuarantine.h"

#include "core/Log.h"
#include "core/StoredJson.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace {

QString sessionText(const QUuid& id) {
    return StoredJson::uuidText(id);
}

} // namespace

void quarantinePendingMicrophoneWriter(const MeetingWriterQuarantine& quarantine, MeetingSessionStore& store,
                                       QObject& context) {
    logLine(u"MeetingCoordinator", QStringLiteral("mic.wav writer still open after Stop — session ") +
                                       sessionText(quarantine.sessionID) +
                                       QStringLiteral(" quarantined until it closes"));
    QPointer<QObject> guard(&context);
    // Held as a raw pointer while only `context` is checked, so the store must live at least as
    // long as `context`.
    MeetingSessionStore* target = &store;
    // The ID and folder are copied because the callback can run long after the `quarantine`
    // reference has gone.
    const QUuid sessionID = quarantine.sessionID;
    const QString folder = quarantine.folderURL;
    // Posted to the application object rather than called, so the lift never
    // runs on the writer's thread nor inside the call that registered it; the
    // context is only looked at on the GUI thread.
    auto lift = [guard, target, sessionID, folder] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, target, sessionID, folder] {
                if (guard)
                    liftMicrophoneWriterQuarantine(*target, sessionID, folder);
            },
            Qt::QueuedConnection);
    };
    // Even on this immediate path the lift is queued, so the store is unchanged when this function
    // returns.
    if (!quarantine.close || !quarantine.close->addWaiter(lift))
        lift();
}

MeetingSessionStore::PendingMicrophoneReattachResult liftMicrophoneWriterQuarantine(MeetingSessionStore& store,
                                                                                   const QUuid& sessionID,
                                                                                   const QString& folder) {
    store.removeWriterPendingSession(sessionID);
    const MeetingSessionStore::PendingMicrophoneReattachResult result = store.reattachPendingMicrophoneTrack(folder);
    logLine(u"MeetingCoordinator", QStringLiteral("mic.wav writer closed for ") + sessionText(sessionID) +
                                       QStringLiteral("; quarantine lifted, re-attach=") + rawText(result));
    return result;
}
