#pragma once

#include "library/record/SpeakerLabelOverride.h"

#include <QList>
#include <QMap>
#include <QString>

class Message;

// Whether a speaker identification run would throw away what the user made
// of the speakers, and what the confirmation says. Pure; GUI thread for the
// note.
namespace SpeakerRerunConfirmation {

// The names and corrections the user agreed to lose.
struct Snapshot {
    QMap<QString, QString> names;
    QList<SpeakerLabelOverride> overrides;

    bool operator==(const Snapshot&) const = default;
};

// The note's names and overrides, absent ones as empty.
Snapshot snapshotOf(const Message& note);
// The names that are not blank once trimmed.
int typedNameCount(const Snapshot& snapshot);
// Any override, or any name that is not blank.
bool hasUserSpeakerEdits(const Snapshot& snapshot);
// The alert's informative text; a meeting without sentence timings adds the
// hint to re-transcribe first, after a blank line.
QString warningText(bool meetingLacksSentenceTimings);

} // namespace SpeakerRerunConfirmation
