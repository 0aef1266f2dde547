/*
 * Gives each microphone re-attach result a fixed text. The switch has no default, so compilers
 * that warn about unhandled enumerators can point out a new one.
 */
#include "meeting/store/MeetingSessionStore.h"

QString rawText(MeetingSessionStore::PendingMicrophoneReattachResult result) {
    switch (result) {
    case MeetingSessionStore::PendingMicrophoneReattachResult::notPending:
        return QStringLiteral("notPending");
    case MeetingSessionStore::PendingMicrophoneReattachResult::stillQuarantined:
        return QStringLiteral("stillQuarantined");
    case MeetingSessionStore::PendingMicrophoneReattachResult::reattached:
        return QStringLiteral("reattached");
    case MeetingSessionStore::PendingMicrophoneReattachResult::unreadable:
        return QStringLiteral("unreadable");
    }
    // Reached for a value that matches no enumerator.
    return {};
}
