#pragma once

#include "meeting/coordinator/MeetingTrackFinalization.h"
#include "meeting/store/MeetingSessionStore.h"

#include <QString>
#include <QUuid>

class QObject;

// Keeps the session's late microphone track away from re-attach until its
// writer closes, then lifts the quarantine on the GUI thread; nothing runs
// once `context` is gone. Returns at once.
void quarantinePendingMicrophoneWriter(const MeetingWriterQuarantine& quarantine, MeetingSessionStore& store,
                                       QObject& context);

// Takes the session out of the quarantine set first, because the re-attach
// refuses quarantined sessions, then re-attaches its microphone track and
// logs the result. GUI thread.
MeetingSessionStore::PendingMicrophoneReattachResult liftMicrophoneWriterQuarantine(MeetingSessionStore& store,
                                                                                   const QUuid& sessionID,
                                                                                   const QString& folder);
