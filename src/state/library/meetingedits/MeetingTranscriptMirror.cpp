/*
 * Renders a manifest's transcript into its note, and supplies the microphone test and the
 * timestamp that the edit and reconciliation paths share.
 */
#include "state/library/meetingedits/MeetingTranscriptMirror.h"

#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/record/MessageCommit.h"
#include "library/status/TranscriptionStatusRules.h"
#include "meeting/RecoveredMeetingTranscript.h"
#include "meeting/store/MeetingTranscript.h"
#include "text/StatusPlaceholderTexts.h"

#include <cmath>

bool meetingHasMicrophoneTrack(const MeetingTranscript& transcript) {
    return transcript.hasMicTrack || transcript.micAudioURL.has_value();
}

void mirrorMeetingTranscript(Message& note, const MeetingTranscript& transcript, const Clock& clock) {
    const std::optional<RecoveredMeetingTranscript::NoteTexts> texts =
        meetingNoteTexts(transcript, meetingHasMicrophoneTrack(transcript));
    const QString text = texts ? texts->displayText : kNoSpeechDetectedText.text();
    const std::optional<QString> timedLines = texts ? std::optional<QString>(texts->timestampedText) : std::nullopt;
    // No replacement rules: the manifest's words are the note's, exactly.
    MessageCommit(clock, TranscriptionStatusRules::shared(), {})
        .applyTranscriptionResult(note, text, timedLines, QList<VocabularyReplacementRule>{});
    // Reconciliation skips a note whose revision is at or above its manifest's; without this step
    // the note would still count as behind and be mirrored again on the next run.
    note.setMeetingContentRevision(transcript.contentRevision);
    note.setTranslatedText(std::nullopt);
}

QDateTime meetingMirrorNow(const Clock& clock) {
    // Seconds are rounded to whole milliseconds, so 1.2346 becomes 1235; a NaN or infinite reading
    // gives the epoch, since llround has no defined result for it.
    const double seconds = clock.nowSeconds();
    return QDateTime::fromMSecsSinceEpoch(std::isfinite(seconds) ? qint64(std::llround(seconds * 1000.0)) : 0,
                                          Qt::UTC);
}
