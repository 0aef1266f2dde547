#pragma once

#include "meeting/RecoveredMeetingTranscript.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The meeting store's commit of an interrupted session: it moves live times
// onto the session clock, applies echo suppression when asked and commits
// the manifest, changing the transcript it is given. The caller binds the
// store's storage context into it and keeps the store's result itself.
using MeetingSessionRecovery = std::function<void(RecoveredMeetingTranscript& transcript, const QUuid& sessionID,
                                                  bool applyEchoSuppression, bool passThrough)>;

// The two texts a recovered meeting's note stores.
struct RecoveredMeetingTexts {
    QString displayText;
    QString timestampedText;
    bool operator==(const RecoveredMeetingTexts&) const = default;
};

// Commits the session through `recover` (echo suppression is asked for only
// for a meeting with a microphone track that has none applied yet), then
// builds the texts from the committed transcript: with a microphone track
// the speaker-attributed text, else the spoken segments' texts separated by
// a blank line; the timestamped lines "[start --> end]  text" of the spoken
// segments. None when nothing was spoken. GUI thread.
std::optional<RecoveredMeetingTexts> makeRecoveredMeetingTexts(RecoveredMeetingTranscript& transcript,
                                                               const QUuid& sessionID, bool hasMicrophoneTrack,
                                                               bool passThrough,
                                                               const MeetingSessionRecovery& recover);
