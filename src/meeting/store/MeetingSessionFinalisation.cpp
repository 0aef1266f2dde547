/*
 * Decides which interrupted sessions still earn a note and brings a recovered session's journal to
 * its final state on disk. The version comparison feeds the note decision, and the track merge
 * feeds the journal update; these helpers work on their arguments alone.
 * finalizeRecoveredSessionJournal is the part that touches files: it reads the journal afresh,
 * checks whose it is, applies the recovered facts and writes through the store. It marks the note
 * as committed, so it must run after the note is in the library.
 */
#include "meeting/store/MeetingSessionFinalisation.h"

#include "core/Error.h"
#include "core/Log.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoreFiles.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace session_finalisation {

using Journal = MeetingSessionJournal;

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The digits of the run starting at `at`, leading zeros left out, and the
// index just past the run.
std::pair<QStringView, qsizetype> digitRun(QStringView text, qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && isAsciiDigit(text[end]))
        ++end;
    // Dropping leading zeros makes "007" give "7" with the index 3. A run of zeros gives an empty
    // text, so "0" and "00" compare equal.
    qsizetype first = at;
    while (first < end && text[first] == u'0')
        ++first;
    return {text.sliced(first, end - first), end};
}

bool isUnreadable(Journal::TrackState state) {
    return state == Journal::TrackState::unavailable || state == Journal::TrackState::invalid ||
           state == Journal::TrackState::missing;
}

} // namespace session_finalisation

// "1.6.10" against "1.6.8" matches up to the last dot, then "10" has more digits than "8" and
// wins.
int compareAppVersions(QStringView a, QStringView b) {
    using session_finalisation::digitRun;
    using session_finalisation::isAsciiDigit;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // Compared as text without leading zeros, so any number of
            // digits compares without overflow.
            const auto [left, afterLeft] = digitRun(a, i);
            const auto [right, afterRight] = digitRun(b, j);
            if (left.size() != right.size())
                return left.size() < right.size() ? -1 : 1;
            // Runs of equal length order the same way as text and as numbers.
            if (const int digits = left.compare(right); digits != 0)
                return digits < 0 ? -1 : 1;
            // Each side skips its own run, since the lengths may differ: "1.06" and "1.6" stay in
            // step and come out equal.
            i = afterLeft;
            j = afterRight;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one text is used up here, so whatever remains decides: "1.6" comes before "1.6.0".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

bool isOwedUnreadableNote(const MeetingSessionJournal& journal, bool manifestHasSpokenText) {
    using session_finalisation::isUnreadable;
    if (!isUnreadable(journal.systemTrack.state))
        return false;
    // A session without a microphone record is judged on its system track alone.
    if (journal.microphoneTrack && !isUnreadable(journal.microphoneTrack->state))
        return false;
    if (manifestHasSpokenText)
        return true;
    // A journal without a version counts as too old. "0.0.9" is too old as well: its second number
    // strips to an empty run, shorter than "1".
    if (!journal.appVersion || compareAppVersions(*journal.appVersion, kFirstVersionOwingUnreadableNotes) < 0)
        return false;
    return journal.interruptedWhileRecording.value_or(false) || journal.stopTrigger.has_value();
}

// Duplicates are kept rather than resolved, so a list longer than one tells the caller that
// several folders claim the session.
QMap<QUuid, QList<MeetingJournalInFolder>> groupJournalsBySession(const QList<MeetingJournalInFolder>& found) {
    QMap<QUuid, QList<MeetingJournalInFolder>> groups;
    for (const MeetingJournalInFolder& entry : found)
        groups[entry.journal.sessionID].append(entry);
    return groups;
}

MeetingSessionJournal::TrackRecord
mergeRecoveredTrackRecord(const std::optional<MeetingSessionJournal::TrackRecord>& recovered,
                          const MeetingSessionJournal::TrackRecord& onDisk) {
    using Journal = MeetingSessionJournal;
    if (!recovered || recovered->state != Journal::TrackState::valid || recovered->role != onDisk.role)
        return onDisk;
    // The disk record already describes this valid file, so its own facts win over the recovered
    // ones.
    if (onDisk.state == Journal::TrackState::valid && onDisk.relativePath == recovered->relativePath)
        return onDisk;
    // Starting from the disk record preserves the fields that are not assigned below.
    Journal::TrackRecord merged = onDisk;
    merged.relativePath = recovered->relativePath;
    merged.recoveryRelativePath = recovered->recoveryRelativePath;
    merged.byteCount = recovered->byteCount;
    merged.duration = recovered->duration;
    merged.captureReceipt = recovered->captureReceipt;
    merged.state = Journal::TrackState::valid;
    return merged;
}

bool finalizeRecoveredSessionJournal(MeetingSessionStore& store, FileOps& files, const QString& folder,
                                     const MeetingSessionJournal& recovered, bool hasText,
                                     const std::optional<MeetingEchoSuppressionReceipt>& echoSuppression,
                                     const QDateTime& now) {
    using Journal = MeetingSessionJournal;
    Journal journal;
    try {
        journal = readMeetingSessionJournal(folder, files);
    } catch (const MeetingStoreError&) {
        return false;
    }
    // The folder may have been given to another session or note since the
    // scan; its journal is not ours to finish.
    if (journal.sessionID != recovered.sessionID || journal.messageID != recovered.messageID)
        return false;

    // This copy is compared after the edits to tell whether a write is needed.
    const Journal stored = journal;
    journal.lifecycle = Journal::Lifecycle::messageCommitted;
    if (echoSuppression)
        journal.echoSuppression = echoSuppression;
    journal.systemTrack = mergeRecoveredTrackRecord(recovered.systemTrack, journal.systemTrack);
    // A microphone track known on disk is merged like the system track. One known only to recovery
    // is adopted whole, and only when valid, so an unreadable find adds no track.
    if (journal.microphoneTrack)
        journal.microphoneTrack = mergeRecoveredTrackRecord(recovered.microphoneTrack, *journal.microphoneTrack);
    else if (recovered.microphoneTrack && recovered.microphoneTrack->state == Journal::TrackState::valid)
        journal.microphoneTrack = recovered.microphoneTrack;
    // An earlier failure is left alone even when the note has text, which keeps its recorded
    // error.
    if (journal.transcriptionState != Journal::TranscriptionState::failed) {
        if (hasText) {
            journal.transcriptionState = Journal::TranscriptionState::complete;
            journal.lastError.reset();
        } else {
            journal.transcriptionState = Journal::TranscriptionState::failed;
            journal.lastError = u"Recovered finalized meeting audio without a completed transcript"_s;
        }
    }
    // The time stamp is set after this comparison; set before it, a repeated run would differ by
    // the stamp alone and rewrite the journal.
    if (journal == stored)
        return true;
    journal.updatedAt = now;

    try {
        return store.performIfCurrentPathGeneration(journal, folder, store.nextPathGeneration(folder));
    } catch (const Error& error) {
        logLine(u"MeetingStorage", u"Could not finalize recovered session journal: "_s + error.logDetail());
        return false;
    }
}
