// What recovery decides about interrupted sessions once they are inspected
// (the owed-a-note rule, the grouping by session, the track merge) and the
// final journal write of a recovered session, over a real store.

#include "meeting/store/MeetingSessionFinalisation.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingRecoveryRecords.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace session_finalisation_test {

using Journal = MeetingSessionJournal;
using State = Journal::TrackState;
using Record = Journal::TrackRecord;
using Window = Journal::LiveTranscriptionWindow;

// Tests count log lines by this prefix, so the path or error text that follows may vary: a failed
// journal write gives exactly one such line, a successful one gives none.
const QString kFinalizeFailed = u"[MeetingStorage] Could not finalize recovered session journal: "_s;
// The error a session ends with when its note has no text and its transcription had not failed
// before. An earlier failure keeps its own error instead.
const QString kNoTranscript = u"Recovered finalized meeting audio without a completed transcript"_s;

// Sets only the three fields that tell tracks apart. Sizes, durations, receipts and live windows
// stay at their defaults, so a test that adds them can see whose values survived a merge.
Record track(Journal::TrackRole role, const QString& file, State state) {
    Record record;
    record.role = role;
    record.relativePath = file;
    record.state = state;
    return record;
}

// An interrupted session as the inspection leaves it on disk: nothing
// readable recorded for its tracks yet.
Journal interruptedJournal() {
    Journal journal;
    // Both ids are new on each call, so two calls never describe the same session. A test that
    // needs the same session twice has to copy the journal or overwrite the id; the finaliser
    // refuses a journal whose ids differ from the recovered one.
    journal.sessionID = QUuid::createUuid();
    journal.messageID = QUuid::createUuid();
    journal.createdAt = meetingDate("2026-12-29T09:00:00Z");
    // Earlier than the fixture's now, so a finalised journal can be told by its new time.
    journal.updatedAt = meetingDate("2026-12-29T09:10:00Z");
    journal.appVersion = u"0.1.0"_s;
    journal.appName = u"Zoom"_s;
    journal.lifecycle = Journal::Lifecycle::needsAttention;
    journal.transcriptionState = Journal::TranscriptionState::live;
    // An error is present from the start, so that a successful finalisation has something to
    // clear.
    journal.lastError = u"Recovered interrupted system audio from crash-safe PCM"_s;
    journal.systemTrack = track(Journal::TrackRole::system, u"system.m4a"_s, State::writing);
    // The track still names system.m4a, while the recovered data lies in another file. Recovery
    // shows as relativePath moving from the first name to the second.
    journal.systemTrack.recoveryRelativePath = u"system-recovery.wav"_s;
    // One window that only the disk knows of. The merge tests rely on it: if a recovered record
    // replaced the disk's as a whole, this window would be lost.
    journal.systemTrack.liveTranscriptionWindows = QList<Window>{{0, 16000, 16000, Window::Terminal::speech}};
    return journal;
}

MeetingTrackCaptureReceipt recoveredReceipt() {
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"Zoom"_s);
    // The byte count 192044 and the length 6.0 repeat what recoveredSystemTrack() puts on the
    // record itself, so record and receipt agree. The receipt's state stays writing although the
    // record's is valid: the receipt carries its own state.
    receipt.file = MeetingTrackFileReceipt{MeetingTrackWriterState::writing, 192044, 96000, 16000.0, 6.0,
                                           MeetingTrackRecoverySource::systemRecoveryPCM};
    receipt.coverage = MeetingTrackCoverage::recovered;
    return receipt;
}

// The system track as recovery found it: the crash-safe copy, readable.
Record recoveredSystemTrack() {
    // Here relativePath and recoveryRelativePath name the same file, unlike in the interrupted
    // journal, and the state is valid. Both the valid state and the system role are needed for the
    // merge to accept this record.
    Record record = track(Journal::TrackRole::system, u"system-recovery.wav"_s, State::valid);
    record.recoveryRelativePath = u"system-recovery.wav"_s;
    record.byteCount = 192044;
    record.duration = 6.0;
    record.captureReceipt = recoveredReceipt();
    return record;
}

} // namespace session_finalisation_test

using namespace session_finalisation_test;

// --- The owed-a-note rule ------------------------------------------------------------

TEST(MeetingSessionFinalisation, versionsCompareAsNumbersWhereBothHaveDigits) {
    struct Case {
        QStringView a;
        QStringView b;
        int expected;
    };
    // Runs of digits compare by value: 1.6.10 comes after 1.6.8 because 10 > 8, although as text
    // "1" sorts before "8", and 1.06 equals 1.6. A text that goes on after a common start comes
    // later, so 0.1.0-beta ranks above 0.1.0, not below it. The last row has a 20-digit number,
    // about 1.0e20, where an unsigned 64-bit integer ends near 1.8e19; parsing it into an integer
    // would overflow.
    const Case cases[] = {
        {u"1.6.10", u"1.6.8", 1},
        {u"1.6.7", u"1.6.8", -1},
        {u"0.1.0", u"0.1.0", 0},
        {u"0.10.0", u"0.9.9", 1},
        {u"10", u"9", 1},
        {u"1.06", u"1.6", 0},
        // A text that stops early comes first, as does the empty text.
        {u"0.1", u"0.1.0", -1},
        {u"", u"0.1.0", -1},
        {u"0.1.0-beta", u"0.1.0", 1},
        // Numbers longer than any integer type still order by value.
        {u"0.1.99999999999999999999", u"0.1.100000000000000000000", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.toString().toStdString() + " vs " + c.b.toString().toStdString());
        EXPECT_EQ(compareAppVersions(c.a, c.b), c.expected);
        // Swapping the sides must flip the sign, so each row covers both directions and an equal
        // pair has to give 0 both ways.
        EXPECT_EQ(compareAppVersions(c.b, c.a), -c.expected);
    }
}

// Nothing readable and nothing said: only a journal of this program that
// records an interruption or a stop still proves a recording.
TEST(MeetingSessionFinalisation, aSessionWithoutReadableAudioIsOwedANoteOnlyWithTextOrAProvenInterruption) {
    struct Case {
        const char* name;
        State system;
        // Empty means that the journal has no microphone track at all, which differs from a track
        // whose state is missing. Neither stands in the way of a note.
        std::optional<State> microphone;
        bool spokenText;
        std::optional<QString> appVersion;
        // Three values are possible. Both an empty value and false fail to prove a recording; only
        // true does.
        std::optional<bool> interruptedWhileRecording;
        std::optional<MeetingStopTrigger> stopTrigger;
        bool owed;
    };
    const std::optional<State> noMicrophone;
    const auto stop = std::optional<MeetingStopTrigger>(MeetingStopTrigger::userButton);
    // A note is owed if no track may still hold audio and there is either spoken text or proof.
    // Proof needs a version of at least 0.1.0 together with an interruption or a stop trigger:
    // 0.0.9 with an interruption is refused, and so is an absent version with both. Text needs no
    // version. The last four rows have text, version, interruption and stop all at once and still
    // give false, because one track is writing, valid or closed.
    const Case cases[] = {
        {"both missing, 1.6.10, interrupted", State::missing, State::missing, false, u"1.6.10"_s, true, {}, true},
        {"this program's first release, interrupted", State::missing, noMicrophone, false, u"0.1.0"_s, true, {},
         true},
        {"this program's first release, stop asked", State::unavailable, State::missing, false, u"0.1.0"_s, {},
         stop, true},
        {"a later release, interrupted", State::invalid, noMicrophone, false, u"0.2.3"_s, true, {}, true},
        // The threshold is this program's first release: a journal written
        // by it must be able to prove a recording.
        {"1.6.7 is after it", State::missing, State::missing, false, u"1.6.7"_s, true, {}, true},
        {"before the first release", State::missing, State::missing, false, u"0.0.9"_s, true, {}, false},
        {"no version", State::missing, State::missing, false, std::nullopt, true, stop, false},
        {"neither interrupted nor stopped", State::missing, noMicrophone, false, u"0.1.0"_s, {}, {}, false},
        {"not interrupted", State::missing, noMicrophone, false, u"0.1.0"_s, false, {}, false},
        {"spoken text without a version", State::invalid, State::invalid, true, std::nullopt, {}, {}, true},
        {"a system track still writing", State::writing, noMicrophone, true, u"0.1.0"_s, true, stop, false},
        {"a valid system track", State::valid, State::missing, true, u"0.1.0"_s, true, stop, false},
        {"a valid microphone track", State::missing, State::valid, true, u"0.1.0"_s, true, stop, false},
        {"a closed microphone track", State::missing, State::closed, true, u"0.1.0"_s, true, stop, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal = interruptedJournal();
        // The helper's journal has a system track in the writing state, which alone would rule out
        // a note, so every row has to set its own state.
        journal.systemTrack.state = c.system;
        if (c.microphone)
            journal.microphoneTrack = track(Journal::TrackRole::microphone, u"mic.wav"_s, *c.microphone);
        journal.appVersion = c.appVersion;
        journal.interruptedWhileRecording = c.interruptedWhileRecording;
        journal.stopTrigger = c.stopTrigger;
        EXPECT_EQ(isOwedUnreadableNote(journal, c.spokenText), c.owed);
    }
}

// --- Grouping and the track merge ----------------------------------------------------

TEST(MeetingSessionFinalisation, journalsAreGroupedBySessionInTheOrderFound) {
    const Journal first = interruptedJournal();
    const Journal other = interruptedJournal();
    Journal copy = interruptedJournal();
    // Only the session id is shared; the copy keeps a message id of its own. Grouping therefore
    // cannot depend on the note.
    copy.sessionID = first.sessionID;
    const QList<MeetingJournalInFolder> found{
        {u"/m/2026-12-29/zoom-b"_s, first}, {u"/m/2026-12-29/zoom-c"_s, other}, {u"/m/2026-12-30/zoom-a"_s, copy}};

    // A QMap is ordered by key, here by random ids, so the order of the groups says nothing. The
    // order found holds inside each list only, and the checks look groups up by id.
    const QMap<QUuid, QList<MeetingJournalInFolder>> groups = groupJournalsBySession(found);
    ASSERT_EQ(groups.size(), 2);
    // The two folders of one session stay together and in order, although they lie under different
    // days and another session was found between them.
    EXPECT_EQ(groups.value(first.sessionID), (QList<MeetingJournalInFolder>{found[0], found[2]}));
    EXPECT_EQ(groups.value(other.sessionID), QList<MeetingJournalInFolder>{found[1]});
    EXPECT_TRUE(groupJournalsBySession({}).isEmpty());
}

TEST(MeetingSessionFinalisation, aRecoveredTrackReplacesTheDiskRecordOnlyWithAValidFileOfItsOwnRole) {
    const Record onDisk = interruptedJournal().systemTrack;
    // Already valid and already naming the recovered file. Its receipt is removed on purpose: if
    // the merge ran anyway, the recovered receipt would turn up in the result and the comparison
    // would fail.
    Record validOnDisk = recoveredSystemTrack();
    validOnDisk.liveTranscriptionWindows = onDisk.liveTranscriptionWindows;
    validOnDisk.captureReceipt.reset();

    // What a successful merge gives: file, size, duration, state and receipt from recovery, live
    // windows from the disk.
    Record merged = recoveredSystemTrack();
    merged.liveTranscriptionWindows = onDisk.liveTranscriptionWindows;

    Record invalid = recoveredSystemTrack();
    invalid.state = State::invalid;
    // Valid and naming the expected file; the role is the one thing that makes the merge refuse
    // it.
    Record otherRole = recoveredSystemTrack();
    otherRole.role = Journal::TrackRole::microphone;
    Record recoveredWithWindows = recoveredSystemTrack();
    // An empty list would wipe the disk's one window if the merge took windows from the recovered
    // record.
    recoveredWithWindows.liveTranscriptionWindows = QList<Window>{};
    // Valid, but naming system.m4a. A valid state on disk is not enough to keep the record; it
    // must also name the file that was recovered.
    Record onDiskValidElsewhere = onDisk;
    onDiskValidElsewhere.state = State::valid;

    struct Case {
        const char* name;
        std::optional<Record> recovered;
        Record onDisk;
        Record expected;
    };
    const Case cases[] = {
        {"nothing recovered", std::nullopt, onDisk, onDisk},
        {"an invalid recovery", invalid, onDisk, onDisk},
        {"a record of the other track", otherRole, onDisk, onDisk},
        {"the disk already names the valid file", recoveredSystemTrack(), validOnDisk, validOnDisk},
        // The disk's role and live windows stay, whatever the recovered
        // record says of them.
        {"the crash-safe copy replaces a writing track", recoveredSystemTrack(), onDisk, merged},
        {"recovered windows do not replace the disk's", recoveredWithWindows, onDisk, merged},
        {"a valid record of another file is replaced", recoveredSystemTrack(), onDiskValidElsewhere, merged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recovered record comes first, the disk's second. Both have related types, but only
        // the first may be empty; the disk record is what is returned whenever recovery has
        // nothing usable.
        EXPECT_EQ(mergeRecoveredTrackRecord(c.recovered, c.onDisk), c.expected);
    }
}

// --- The records -----------------------------------------------------------------------

TEST(MeetingRecoveryRecords, anUnreadableSessionHasTwoSidesWhenAMicrophoneRecordedBesideARequestedSystemTrack) {
    struct Case {
        const char* name;
        State system;
        bool microphone;
        bool dual;
    };
    // Of the system states tried here, unavailable is the one that leaves a single side even with
    // a microphone track. A missing or invalid system file still counts as a side, and without a
    // microphone track there is only one side whatever the system state.
    const Case cases[] = {
        {"both tracks, system missing", State::missing, true, true},
        {"both tracks, system invalid", State::invalid, true, true},
        {"system unavailable", State::unavailable, true, false},
        {"no microphone", State::missing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnreadableMeetingSession session;
        session.journal = interruptedJournal();
        session.journal.systemTrack.state = c.system;
        // The microphone's own file is missing too: the record's presence is what counts, not
        // whether its audio can be read.
        if (c.microphone)
            session.journal.microphoneTrack = track(Journal::TrackRole::microphone, u"mic.wav"_s, State::missing);
        EXPECT_EQ(session.isDualTrack(), c.dual);
    }
}

TEST(MeetingRecoveryRecords, aSessionsDurationIsTheLongestKnownPositiveLength) {
    // Both values need explicit filtering. Each comparison with NaN is false, so a plain maximum
    // could depend on the order of its arguments, and an infinite length would win over every real
    // one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::optional<double> system;
        // Two levels: an empty outer value means no microphone track, an empty inner one a track
        // of unknown duration. std::nullopt in the table gives the first, std::optional<double>()
        // the second.
        std::optional<std::optional<double>> microphone;
        std::optional<qint64> transcriptSeconds;
        std::optional<double> expected;
    };
    // The lengths are alternatives, not parts of a sum: 12.5 and 30.0 give 30.0, and a 45 second
    // transcript beats both. Zero, negative, NaN and infinite values are skipped, and if nothing
    // else remains the result is empty instead of 0.
    const Case cases[] = {
        {"two tracks", 12.5, std::optional<double>(30.0), std::nullopt, 30.0},
        {"the transcript is longest", 12.5, std::optional<double>(30.0), 45, 45.0},
        {"nothing known", std::nullopt, std::optional<double>(), std::nullopt, std::nullopt},
        {"nothing positive and finite", 0.0, std::optional<double>(nan), 0, std::nullopt},
        {"an endless track is no length", infinity, std::nullopt, -5, std::nullopt},
        {"a microphone alone", std::nullopt, std::optional<double>(7.25), std::nullopt, 7.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal = interruptedJournal();
        journal.systemTrack.duration = c.system;
        if (c.microphone) {
            journal.microphoneTrack = track(Journal::TrackRole::microphone, u"mic.wav"_s, State::valid);
            journal.microphoneTrack->duration = *c.microphone;
        }
        MeetingTranscript transcript;
        // The transcript's length is the distance from its start to its end. Without an end there
        // is none, and the row with -5 puts the end before the start, which must not count either.
        transcript.startDate = journal.createdAt;
        if (c.transcriptSeconds)
            transcript.endDate = journal.createdAt.addSecs(*c.transcriptSeconds);
        const std::optional<double> duration = recoverableMeetingSessionDuration(journal, transcript);
        // Stops the test on a mismatch, so that below a present duration also means a present
        // expected value to dereference.
        ASSERT_EQ(duration.has_value(), c.expected.has_value());
        if (duration) {
            EXPECT_DOUBLE_EQ(*duration, *c.expected);
        }
    }
}

// --- The final journal update --------------------------------------------------------------

namespace session_finalisation_test {

// Runs the finaliser against a real store in a temporary folder. The store and the finaliser share
// one ops object, so injected faults and operation counts cover the reading, the writing and the
// syncs of both.
class MeetingSessionFinalisationTest : public ::testing::Test {
protected:
    MeetingSessionFinalisationTest() { QDir().mkpath(folder); }

    // The journal on disk, as the store writes it.
    void putOnDisk(const Journal& journal) { store.writeSessionJournal(journal, folder); }
    // Reads through ops, so an armed fault on open would hit this read as well. Tests clear their
    // faults before they call it; bytesOnDisk() is not given ops and can be used for plain before
    // and after comparisons.
    Journal onDisk() { return readMeetingSessionJournal(folder, ops); }
    QByteArray bytesOnDisk() const { return readFileBytes(folder + u"/session.json"_s); }

    // True means that the journal on disk is final afterwards, whether this call wrote it or an
    // earlier one did. False means that it was left as it was, either because it is not this
    // session's or because the write failed.
    bool finalize(const Journal& recovered, bool hasText,
                  const std::optional<MeetingEchoSuppressionReceipt>& echo = std::nullopt) {
        return finalizeRecoveredSessionJournal(store, ops, folder, recovered, hasText, echo, now);
    }

    // The order of these members matters, since they are built from top to bottom: folder needs
    // root, and store is built from root, ops and generations. Destruction runs the other way, so
    // the store goes before the objects it was given.
    TempDir root;
    const QString folder = root.file(u"2026-12-29/zoom-2026-12-29-09-00-00"_s);
    FaultInjectingFileOps ops;
    MeetingPathGenerations generations;
    MeetingTranscriptStorage store{meetingStoreOverFolder(root.path(), ops, &generations)};
    const QDateTime now = meetingDate("2026-12-30T08:00:00Z");
    LogCapture log;
};

} // namespace session_finalisation_test

TEST_F(MeetingSessionFinalisationTest, aRecoveredSessionIsCommittedWithItsRecoveredTracksAndEchoReceipt) {
    const Journal stored = interruptedJournal();
    putOnDisk(stored);
    // Starting from a copy keeps both ids equal to the stored ones; with other ids the finaliser
    // would leave the journal alone.
    Journal recovered = stored;
    recovered.systemTrack = recoveredSystemTrack();
    MeetingEchoSuppressionReceipt echo;
    echo.pass = MeetingEchoSuppressionPass::recovery;
    echo.recordedAt = now;

    ASSERT_TRUE(finalize(recovered, true, echo));
    const Journal written = onDisk();
    EXPECT_EQ(written.lifecycle, Journal::Lifecycle::messageCommitted);
    EXPECT_EQ(written.transcriptionState, Journal::TranscriptionState::complete);
    EXPECT_EQ(written.lastError, std::nullopt);
    EXPECT_EQ(written.echoSuppression, echo);
    EXPECT_EQ(written.updatedAt, now);
    // The crash-safe copy with its receipt, the live windows of the disk.
    Record expectedSystem = recoveredSystemTrack();
    expectedSystem.liveTranscriptionWindows = stored.systemTrack.liveTranscriptionWindows;
    EXPECT_EQ(written.systemTrack, expectedSystem);
    // With no microphone record on either side, none is invented.
    EXPECT_EQ(written.microphoneTrack, std::nullopt);
    // Everything else as it was.
    Journal rest = written;
    // The fields that may change are put back to their stored values, and then the journals are
    // compared as a whole. A change to any other field that the comparison covers fails here
    // without being listed.
    rest.lifecycle = stored.lifecycle;
    rest.transcriptionState = stored.transcriptionState;
    rest.lastError = stored.lastError;
    rest.echoSuppression = stored.echoSuppression;
    rest.updatedAt = stored.updatedAt;
    rest.systemTrack = stored.systemTrack;
    EXPECT_EQ(rest, stored);
    EXPECT_FALSE(log.countStartingWith(kFinalizeFailed));
}

TEST_F(MeetingSessionFinalisationTest, theTranscriptionStateFollowsTheNotesTextUnlessItHadFailed) {
    struct Case {
        const char* name;
        Journal::TranscriptionState before;
        std::optional<QString> errorBefore;
        bool hasText;
        Journal::TranscriptionState after;
        std::optional<QString> errorAfter;
    };
    const QString earlier = u"Failed to commit manifest: disk full"_s;
    // A failed state sticks: text found later neither turns it into complete nor clears its error.
    // From live or pending the text decides: with it the state is complete and the earlier error
    // goes, without it the state is failed with the fixed message. The lifecycle becomes
    // messageCommitted in all four rows.
    const Case cases[] = {
        {"text", Journal::TranscriptionState::live, earlier, true, Journal::TranscriptionState::complete,
         std::nullopt},
        {"no text", Journal::TranscriptionState::pending, std::nullopt, false, Journal::TranscriptionState::failed,
         kNoTranscript},
        {"failed before, text now", Journal::TranscriptionState::failed, earlier, true,
         Journal::TranscriptionState::failed, earlier},
        {"failed before, no text", Journal::TranscriptionState::failed, earlier, false,
         Journal::TranscriptionState::failed, earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal stored = interruptedJournal();
        stored.transcriptionState = c.before;
        stored.lastError = c.errorBefore;
        putOnDisk(stored);
        // The stored journal also serves as the recovered one. Its system track is still writing,
        // so no track is merged and the rows differ by text and state alone.
        ASSERT_TRUE(finalize(stored, c.hasText));
        const Journal written = onDisk();
        EXPECT_EQ(written.lifecycle, Journal::Lifecycle::messageCommitted);
        EXPECT_EQ(written.transcriptionState, c.after);
        EXPECT_EQ(written.lastError, c.errorAfter);
    }
}

TEST_F(MeetingSessionFinalisationTest, theMicrophoneRecordIsTakenOrMergedOnlyWhenRecoveryFoundItValid) {
    const Record writingOnDisk = track(Journal::TrackRole::microphone, u"mic.wav"_s, State::writing);
    Record validMicrophone = track(Journal::TrackRole::microphone, u"mic.wav"_s, State::valid);
    // The size and duration are absent from the disk's record, so the result shows which of the
    // two was used.
    validMicrophone.byteCount = 384044;
    validMicrophone.duration = 6.0;
    Record invalidMicrophone = validMicrophone;
    invalidMicrophone.state = State::invalid;
    struct Case {
        const char* name;
        std::optional<Record> disk;
        std::optional<Record> recovered;
        std::optional<Record> expected;
    };
    // A valid recovered record is adopted even when the disk has none. An invalid one changes
    // nothing: it is neither added where no record exists nor put over the one that is still
    // writing.
    const Case cases[] = {
        {"none on disk, a valid one recovered", std::nullopt, validMicrophone, validMicrophone},
        {"none on disk, an invalid one recovered", std::nullopt, invalidMicrophone, std::nullopt},
        {"none on disk, none recovered", std::nullopt, std::nullopt, std::nullopt},
        {"one on disk, a valid one recovered", writingOnDisk, validMicrophone, validMicrophone},
        {"one on disk, an invalid one recovered", writingOnDisk, invalidMicrophone, writingOnDisk},
        {"one on disk, none recovered", writingOnDisk, std::nullopt, writingOnDisk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal stored = interruptedJournal();
        stored.microphoneTrack = c.disk;
        putOnDisk(stored);
        Journal recovered = stored;
        // In the last row this removes the track from the recovered journal while the disk still
        // has it. The absence must not be read as an instruction to delete the disk's record.
        recovered.microphoneTrack = c.recovered;
        ASSERT_TRUE(finalize(recovered, true));
        EXPECT_EQ(onDisk().microphoneTrack, c.expected);
    }
}

// A folder that no longer holds this session's journal for this note is
// left as it is, without a word.
TEST_F(MeetingSessionFinalisationTest, aForeignOrUnreadableJournalIsLeftUntouched) {
    const Journal stored = interruptedJournal();
    // Each of these two journals differs from the stored one by a single id, which shows that a
    // matching session does not make up for another note, or the other way round.
    Journal otherNote = stored;
    otherNote.messageID = QUuid::createUuid();
    Journal otherSession = stored;
    otherSession.sessionID = QUuid::createUuid();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"another note", otherNote.encoded()},
        {"another session", otherSession.encoded()},
        {"a truncated journal", stored.encoded().left(40)},
        {"not a journal", QByteArray("{}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(folder + u"/session.json"_s, c.bytes);
        // A new journal takes its place by a rename, so an unchanged count shows that nothing was
        // rewritten, which equal bytes alone would not. The count runs on across rows, hence the
        // comparison with its value just before the call.
        const int renames = ops.count(FileOps::Op::rename);
        EXPECT_FALSE(finalize(stored, true));
        EXPECT_EQ(bytesOnDisk(), c.bytes);
        EXPECT_EQ(ops.count(FileOps::Op::rename), renames);
    }
    // A journal that is gone is not created anew from the recovered one.
    QFile::remove(folder + u"/session.json"_s);
    EXPECT_FALSE(finalize(stored, true));
    EXPECT_FALSE(QFile::exists(folder + u"/session.json"_s));
    // Covers the whole test: none of the rows, nor the missing file, may log a line.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// A write that fails keeps the journal as it was, so the next load, which
// finds the note already there, finalises it then.
TEST_F(MeetingSessionFinalisationTest, aFailedWriteIsLoggedAndKeepsTheJournalForTheNextLoad) {
    struct Case {
        const char* name;
        FileOps::Op op;
        // How many calls of this operation succeed before one fails. For fsync, 0 hits the
        // temporary file and 1 the folder, which is synced after the rename.
        int skip;
        bool written;
    };
    const Case cases[] = {
        // The first open is the read of the journal; the second, the
        // temporary file beside it.
        {"the temporary file cannot be made", FileOps::Op::open, 1, false},
        {"write fails", FileOps::Op::write, 0, false},
        {"file sync fails", FileOps::Op::fsync, 0, false},
        {"rename fails", FileOps::Op::rename, 0, false},
        // Once renamed the new journal is what every reader sees.
        {"folder sync fails", FileOps::Op::fsync, 1, true},
    };
    const Journal stored = interruptedJournal();
    Journal recovered = stored;
    recovered.systemTrack = recoveredSystemTrack();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the fault is armed, because the store writes through the same ops and
        // would use the fault up. It also undoes the finalisation that the previous row ended
        // with.
        putOnDisk(stored);
        const QByteArray before = bytesOnDisk();
        log.clear();
        ops.failNext(c.op, ENOSPC, c.skip);
        EXPECT_EQ(finalize(recovered, true), c.written);
        // Before anything reads or writes again, since both onDisk() and the second attempt go
        // through ops.
        ops.clearFaults();
        if (c.written) {
            EXPECT_EQ(onDisk().lifecycle, Journal::Lifecycle::messageCommitted);
            EXPECT_EQ(log.countStartingWith(kFinalizeFailed), 0);
            // The old journal is gone in this row, so the checks below, for a kept journal and a
            // second attempt, do not apply.
            continue;
        }
        EXPECT_EQ(bytesOnDisk(), before);
        EXPECT_EQ(log.countStartingWith(kFinalizeFailed), 1) << log.lines().join(u'\n').toStdString();
        // Not retried by itself; the next call finishes it.
        ASSERT_TRUE(finalize(recovered, true));
        EXPECT_EQ(onDisk().lifecycle, Journal::Lifecycle::messageCommitted);
        // The second attempt still merges the recovered track, so the failed one lost nothing.
        EXPECT_EQ(onDisk().systemTrack.relativePath, u"system-recovery.wav"_s);
    }
}

TEST_F(MeetingSessionFinalisationTest, aJournalAlreadyFinalisedIsNotWrittenAgain) {
    const Journal stored = interruptedJournal();
    putOnDisk(stored);
    Journal recovered = stored;
    recovered.systemTrack = recoveredSystemTrack();
    ASSERT_TRUE(finalize(recovered, true));
    const QByteArray finalised = bytesOnDisk();
    const int renames = ops.count(FileOps::Op::rename);

    const QDateTime later = now.addSecs(3600);
    // Called directly, because the fixture's finalize() always passes now. With a time one hour
    // later a rewrite would change updatedAt and so the bytes. The call still returns true: being
    // final already counts as success.
    EXPECT_TRUE(finalizeRecoveredSessionJournal(store, ops, folder, recovered, true, std::nullopt, later));
    EXPECT_EQ(ops.count(FileOps::Op::rename), renames);
    EXPECT_EQ(bytesOnDisk(), finalised);
}

// The write goes through the folder's generations: a checkpoint token taken
// before it can no longer land on top of the committed journal.
TEST_F(MeetingSessionFinalisationTest, theWriteOutdatesEveryEarlierGenerationOfTheFolder) {
    const Journal stored = interruptedJournal();
    putOnDisk(stored);
    // Taken after the journal was put on disk, so that nothing but the finalisation comes between
    // this token and its use.
    const std::int64_t earlier = store.nextPathGeneration(folder);
    ASSERT_TRUE(finalize(stored, true));
    // The outdated token is refused and the interrupted journal is not written back over the
    // committed one.
    EXPECT_FALSE(store.performIfCurrentPathGeneration(stored, folder, earlier));
    EXPECT_EQ(onDisk().lifecycle, Journal::Lifecycle::messageCommitted);
}
