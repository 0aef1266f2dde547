/*
 * Reads a note's speaker names and overrides into a snapshot and judges from that copy alone
 * whether the user has work to lose.
 */
#include "ui/detail/SpeakerRerunConfirmation.h"

#include "library/record/Message.h"
#include "ui/detail/DetailSpeakerTexts.h"

using namespace Qt::Literals::StringLiterals;

namespace SpeakerRerunConfirmation {

Snapshot snapshotOf(const Message& note) {
    return {note.speakerNames().value_or(QMap<QString, QString>()),
            note.speakerLabelOverrides().value_or(QList<SpeakerLabelOverride>())};
}

int typedNameCount(const Snapshot& snapshot) {
    int count = 0;
    // Iterating a QMap yields its values, so the names are counted and not their keys: "Ann" and "
    // " under two keys give 1.
    for (const QString& name : snapshot.names) {
        if (!name.trimmed().isEmpty())
            ++count;
    }
    return count;
}

bool hasUserSpeakerEdits(const Snapshot& snapshot) {
    return !snapshot.overrides.isEmpty() || typedNameCount(snapshot) > 0;
}

QString warningText(bool meetingLacksSentenceTimings) {
    QString text = DetailSpeakerTexts::kRerunNamesResetWarning.text();
    if (meetingLacksSentenceTimings)
        text += u"\n\n"_s + DetailSpeakerTexts::kRerunRetranscribeFirstHint.text();
    return text;
}

} // namespace SpeakerRerunConfirmation
