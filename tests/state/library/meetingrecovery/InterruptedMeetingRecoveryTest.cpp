// Interrupted meeting sessions turned into notes: the real app-wide state
// over a real library store, the real meeting store over the library's
// meetings folder, and session records built as the scan hands them over,
// each over a session folder whose journal and manifest the store wrote.

#include "state/library/meetingrecovery/InterruptedMeetingRecoveryFixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace interrupted_meeting_recovery;

// An empty hand-over must leave no trace in the library, the log or the notice. The write count is
// checked beside the bytes, because a save that wrote an identical index would pass the byte
// comparison alone.
TEST_F(InterruptedMeetingRecoveryTest, nothingToRecoverSavesNothingAndSaysNothing) {
    const QByteArray before = indexBytes();
    const int writes = indexWrites();

    recover({});

    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_EQ(indexWrites(), writes);
    EXPECT_EQ(indexBytes(), before);
    EXPECT_EQ(meetingLines(), QStringList());
    EXPECT_FALSE(noticeArmed());
}

// Every field of the note of a readable session, one-sided and two-sided,
// and the journal committed with a complete transcript after the save.
TEST_F(InterruptedMeetingRecoveryTest, aReadableSessionBecomesOneMeetingNoteAndItsJournalIsCommitted) {
    // The expected text depends on the number of sides. One side gives bare paragraphs split by a
    // blank line. Two sides give one line per segment with its start and speaker, so a start of
    // 4.0 s reads as [00:04].
    struct Case {
        const char* name;
        bool twoTrack;
        QString text;
    };
    const Case cases[] = {
        {"one side", false, u"First thought.\n\nSecond thought."_s},
        {"two sides", true, u"[00:01] Me: First thought.\n[00:04] Others: Second thought."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so the library, the notice and the log are reset before
        // each. Without this the second case would see the first note, an armed notice and an old
        // summary line.
        loadLibrary({});
        state->meetings().meetingRecoveryNotice.pending = false;
        log.clear();
        const MeetingOnDisk meeting = writeMeeting(QString::fromUtf8(c.name), spokenSegments(c.twoTrack), c.twoTrack);

        // The first list holds the sessions with readable audio, the second the unreadable ones.
        // They take different paths to a note, so the order matters.
        recover({{readable(meeting)}, {}});

        // This has to stop the test on failure, because constFirst() on an empty list is
        // undefined.
        ASSERT_EQ(state->messages().size(), 1);
        const std::shared_ptr<Message> note = state->messages().constFirst();
        // The ids are those the journal already holds, not new ones. That is what lets a later run
        // recognise the note as its own instead of making another.
        EXPECT_EQ(note->id(), meeting.journal.messageID);
        EXPECT_EQ(note->sourceType(), MessageSourceType::meeting);
        EXPECT_EQ(note->meetingSessionID(), meeting.journal.sessionID);
        EXPECT_EQ(note->text(), c.text);
        EXPECT_EQ(note->rawText(), c.text);
        // The timed form carries no speaker, so both cases share one expected value. It has hours
        // and milliseconds: a segment from 4.0 s to 6.5 s becomes [00:00:04.000 --> 00:00:06.500].
        const QString timed = u"[00:00:01.000 --> 00:00:03.250]  First thought.\n"
                              u"[00:00:04.000 --> 00:00:06.500]  Second thought."_s;
        EXPECT_EQ(note->timestampedText(), timed);
        EXPECT_EQ(note->rawTimestampedText(), timed);
        EXPECT_EQ(note->timestamp(), localMinuteText(recordingStarted()));
        EXPECT_EQ(note->originalFilename(), u"Zoom - "_s + localMinuteText(recordingStarted()));
        EXPECT_DOUBLE_EQ(note->createdAt(), double(recordingStarted().toSecsSinceEpoch()));
        // The note plays the system track even when the meeting has both. The URL is kept as a
        // string, so the encoding has to match character for character.
        EXPECT_EQ(note->audioFileURLString(),
                  QUrl::fromLocalFile(meeting.folder + u"/system.m4a"_s).toString(QUrl::FullyEncoded));
        EXPECT_EQ(note->meetingContentRevision(), 3);
        EXPECT_EQ(note->title(), u"Weekly sync"_s);
        EXPECT_EQ(note->cachedAudioDuration(), 61.5);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        EXPECT_FALSE(note->isDeleted());
        EXPECT_EQ(note->originalVideoURLString(), std::nullopt);

        EXPECT_EQ(idsOnDisk(), QList<QUuid>{meeting.journal.messageID});
        // The expected journal is the written one with three fields changed. Comparing whole
        // journals also proves that the commit left the other fields alone.
        Journal expected = meeting.journal;
        expected.lifecycle = Journal::Lifecycle::messageCommitted;
        expected.transcriptionState = Journal::TranscriptionState::complete;
        expected.updatedAt = finalizedAt();
        EXPECT_EQ(journalOnDisk(meeting), expected);
        EXPECT_EQ(meetingLines(), QStringList{summaryLine(1, 0, 0)});
        EXPECT_TRUE(noticeArmed());
    }
}

// The echo pass of a recovery runs once, only for a meeting with both sides
// that was never cleaned; what it removes leaves the note and the manifest.
TEST_F(InterruptedMeetingRecoveryTest, theEchoPassRunsOnlyForBothSidesNeverCleanedBefore) {
    // Drops every microphone segment and says so in its record.
    struct DroppingMicrophoneEcho final : MeetingEchoSuppression {
        // Each call is noted here, so the test can check both how often the suppressor ran and
        // which pass it was given.
        QList<MeetingEchoSuppressionPass> passes;
        MeetingEchoSuppressionOutcome apply(const QList<TranscriptSegment>& segments,
                                            MeetingEchoSuppressionPass pass) override {
            passes.append(pass);
            MeetingEchoSuppressionOutcome outcome;
            // A fixed time keeps the receipt and the record independent of the real clock.
            const QDateTime now = QDateTime::fromSecsSinceEpoch(1'798'538'400, QTimeZone::utc());
            outcome.receipt.pass = pass;
            outcome.receipt.recordedAt = now;
            MeetingEchoSuppressionRecord record;
            record.pass = pass;
            record.appliedAt = now;
            // Each segment ends up in exactly one place: those of the microphone side go into the
            // record with their times and text, the rest go on unchanged and in order. The
            // two-sided meeting of this test therefore gives one suppressed and one remaining
            // segment.
            for (const TranscriptSegment& segment : segments) {
                if (segment.speaker == SpeakerLabel::me())
                    record.suppressed.append({segment.id, segment.startTime, segment.endTime, segment.text,
                                              {segment.text}, std::nullopt});
                else
                    outcome.segments.append(segment);
            }
            // The record is set on every call, even if nothing was dropped. Its presence tells
            // that the pass ran, not that it removed something.
            outcome.record = record;
            return outcome;
        }
    };
    // Here passes is the number of calls expected, and it also selects the manifest checks at the
    // end of the loop.
    struct Case {
        const char* name;
        bool twoTrack;
        bool cleanedBefore;
        int passes;
        QString text;
    };
    // Only the middle row meets both conditions. There the "Me" line vanishes from the text; in
    // the last row both lines stay, because the earlier record keeps the suppressor from being
    // called.
    const Case cases[] = {
        {"one side", false, false, 0, u"First thought.\n\nSecond thought."_s},
        {"both sides", true, false, 1, u"[00:04] Others: Second thought."_s},
        {"both sides, cleaned at the stop", true, true, 0,
         u"[00:01] Me: First thought.\n[00:04] Others: Second thought."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadLibrary({});
        MeetingOnDisk meeting = writeMeeting(QString::fromUtf8(c.name), spokenSegments(c.twoTrack), c.twoTrack);
        // The earlier cleaning is put into the meeting in memory and into its saved manifest
        // before the session is built, so that the two agree.
        if (c.cleanedBefore) {
            meeting.transcript->echoSuppression = MeetingEchoSuppressionRecord{MeetingEchoSuppressionPass::stop,
                                                                               recordingStarted(), {}};
            store.saveManifest(*meeting.transcript, meeting.folder);
        }
        DroppingMicrophoneEcho echo;

        // This calls the function directly, since the suppressor has to be handed in as its last
        // argument.
        recoverInterruptedMeetingSessions(*state, store, {{readable(meeting)}, {}}, &echo);

        EXPECT_EQ(echo.passes.size(), c.passes);
        for (MeetingEchoSuppressionPass pass : echo.passes)
            EXPECT_EQ(pass, MeetingEchoSuppressionPass::recovery);
        ASSERT_EQ(state->messages().size(), 1);
        EXPECT_EQ(state->messages().constFirst()->text(), c.text);
        // The manifest is read back from the folder, so the checks cover what was stored and not
        // just the note in memory. After a pass it holds one segment of the two, and its record
        // names the recovery pass.
        const MeetingTranscript committed = store.loadManifest(meeting.folder, meeting.journal.sessionID);
        EXPECT_EQ(committed.segments.size(), c.passes == 1 ? 1 : 2);
        if (c.passes == 1) {
            ASSERT_TRUE(committed.echoSuppression.has_value());
            EXPECT_EQ(committed.echoSuppression->pass, MeetingEchoSuppressionPass::recovery);
        }
    }
}

// The live times move onto the session clock by the lead of the track the
// note plays: the system track's, or the microphone's when only it is readable.
TEST_F(InterruptedMeetingRecoveryTest, theLiveTimesMoveByTheLeadOfTheTrackTheNotePlays) {
    struct Case {
        const char* name;
        bool playsMicrophone;
        double firstStart;
    };
    // The first live segment starts at 1.0 s. The system track's lead is 8'000 / 16'000 = 0.5 s,
    // which gives 1.5; the microphone's is 16'000 / 16'000 = 1.0 s, which gives 2.0. Different
    // leads are needed here, or choosing the wrong track would go unnoticed.
    const Case cases[] = {{"system track", false, 1.5}, {"microphone only", true, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadLibrary({});
        // One-sided segments over a meeting with two tracks: the same live times serve both rows,
        // and only the track being played differs.
        MeetingOnDisk meeting = writeMeeting(QString::fromUtf8(c.name), spokenSegments(false), true);
        // The lead starts out as not yet applied. It is set before the session is built and also
        // written to the folder, so the record and the journal on disk carry the same values.
        meeting.journal.timelineLead = Journal::TimelineLead{8'000, 16'000, 16'000, false, std::nullopt};
        store.writeSessionJournal(meeting.journal, meeting.folder);
        RecoverableMeetingSession session = readable(meeting);
        // A session with only the microphone readable has that file as its primary audio and no
        // separate microphone file, so both fields must change together.
        if (c.playsMicrophone) {
            session.primaryAudioURL = meeting.folder + u"/mic.wav"_s;
            session.microphoneAudioURL.reset();
        }

        recoverInterruptedMeetingSessions(*state, store, {{session}, {}}, nullptr);

        const MeetingTranscript committed = store.loadManifest(meeting.folder, meeting.journal.sessionID);
        // The start value is far above any real time. If the manifest came back without segments
        // it would stay at 1e9 and the comparison would fail.
        double firstStart = 1e9;
        for (const TranscriptSegment& segment : committed.segments)
            firstStart = std::min(firstStart, segment.startTime);
        EXPECT_DOUBLE_EQ(firstStart, c.firstStart);
        const Journal journal = journalOnDisk(meeting);
        ASSERT_TRUE(journal.timelineLead.has_value());
        // The shift and this flag belong together: the manifest now holds moved times, and the
        // flag records it, so that the lead need not be added a second time.
        EXPECT_TRUE(journal.timelineLead->appliedToManifest);
        EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::messageCommitted);
    }
}

// Readable audio without any words still becomes a note. The placeholder fills both text fields,
// while the timed fields stay unset rather than empty.
TEST_F(InterruptedMeetingRecoveryTest, aSessionWithOnlySilenceGetsThePlaceholderAndAFailedTranscript) {
    const MeetingOnDisk meeting = writeMeeting(u"silent"_s, silentSegments());

    recover({{readable(meeting)}, {}});

    ASSERT_EQ(state->messages().size(), 1);
    const std::shared_ptr<Message> note = state->messages().constFirst();
    EXPECT_EQ(note->text(), u"(Recovered) No transcript available"_s);
    EXPECT_EQ(note->rawText(), u"(Recovered) No transcript available"_s);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->timestampedText(), std::nullopt);
    EXPECT_EQ(note->rawTimestampedText(), std::nullopt);
    const Journal journal = journalOnDisk(meeting);
    // The two journal states are independent. The session is committed because its note is saved,
    // while the transcript counts as failed, with the reason kept in lastError. The placeholder
    // text does not make it complete.
    EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::messageCommitted);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::failed);
    EXPECT_EQ(journal.lastError, u"Recovered finalized meeting audio without a completed transcript"_s);
    // The audio was recovered, so the notice still tells of it.
    EXPECT_EQ(meetingLines(), QStringList{summaryLine(1, 0, 0)});
    EXPECT_TRUE(noticeArmed());
}

// Two readable sessions claim one note id in the same run. The first in the list gets the note;
// the second is skipped, so neither its note nor its journal changes.
TEST_F(InterruptedMeetingRecoveryTest, aSecondSessionNamingTheSameNoteIsHeldBack) {
    const MeetingOnDisk first = writeMeeting(u"first"_s, spokenSegments());
    MeetingOnDisk second = writeMeeting(u"second"_s, spokenSegments());
    // The clash is put into both the meeting and its journal on disk. The bytes to compare are
    // read after that write, otherwise they would differ for a reason unrelated to the recovery.
    second.journal.messageID = first.journal.messageID;
    store.writeSessionJournal(second.journal, second.folder);
    const QByteArray secondJournal = journalBytes(second);

    recover({{readable(first), readable(second)}, {}});

    EXPECT_EQ(listedIDs(), QList<QUuid>{first.journal.messageID});
    EXPECT_EQ(state->messages().constFirst()->meetingSessionID(), first.journal.sessionID);
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{first.journal.messageID});
    EXPECT_EQ(journalBytes(second), secondJournal);
    EXPECT_EQ(journalOnDisk(first).lifecycle, Journal::Lifecycle::messageCommitted);
    // The conflict is logged before the summary, and the session held back is not counted: 1, not
    // 2. The extra parentheses are needed because the preprocessor would split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(meetingLines(), (QStringList{kStableIDConflict, summaryLine(1, 0, 0)}));
}

// A note already in the library decides: the session's own note (even in the
// Recycle Bin) only has the journal finished; any other claim on the id or
// the session holds the session back untouched. None of it saves the index.
TEST_F(InterruptedMeetingRecoveryTest, aNoteAlreadyInTheLibraryIsFinishedOrHoldsTheSessionBack) {
    // The values cover the ways a note can match on id, type and session: all three, the id alone,
    // id and type without the session, and type and session without the id.
    enum class Existing { ownerInRecycleBin, plainRecordingWithTheID, meetingOfAnotherSessionWithTheID,
                          meetingWithAnotherIDOwningTheSession };
    // The lines are the whole expected log, so an empty list means that the session is finished
    // silently. The finalized flag tells whether the journal may change at all.
    struct Case {
        const char* name;
        Existing existing;
        QStringList lines;
        bool finalized;
    };
    const Case cases[] = {
        {"own note in the Recycle Bin", Existing::ownerInRecycleBin, {}, true},
        {"plain recording with the id", Existing::plainRecordingWithTheID, {kStableIDConflict}, false},
        {"meeting note of another session with the id", Existing::meetingOfAnotherSessionWithTheID,
         {kStableIDConflict}, false},
        {"meeting note with another id owning the session", Existing::meetingWithAnotherIDOwningTheSession,
         {kSessionOwnerConflict}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The meeting is written first, because the existing note borrows its message id or
        // session id.
        const MeetingOnDisk meeting = writeMeeting(QString::fromUtf8(c.name), spokenSegments());
        std::shared_ptr<Message> note;
        switch (c.existing) {
        case Existing::ownerInRecycleBin:
            note = existingNote(meeting.journal.messageID, MessageSourceType::meeting, meeting.journal.sessionID);
            // Being deleted must not make the note look absent. If it did, the recovery would
            // bring back a meeting the user threw away.
            note->setIsDeleted(true);
            note->setDeletedAt(1'798'538'400.0);
            break;
        case Existing::plainRecordingWithTheID:
            note = existingNote(meeting.journal.messageID, MessageSourceType::recorded, std::nullopt);
            break;
        case Existing::meetingOfAnotherSessionWithTheID:
            // A fresh session id makes the type and the note id match while the owner differs, so
            // a check of the id and type alone is not enough.
            note = existingNote(meeting.journal.messageID, MessageSourceType::meeting, QUuid::createUuid());
            break;
        case Existing::meetingWithAnotherIDOwningTheSession:
            // The reverse clash: the journal's note id is free, but the session already has a
            // note. Looking up the id alone would add a second note for one meeting.
            note = existingNote(QUuid::createUuid(), MessageSourceType::meeting, meeting.journal.sessionID);
            break;
        }
        loadLibrary({note});
        state->meetings().meetingRecoveryNotice.pending = false;
        log.clear();
        // These baselines are taken after the library has been loaded with the note, so that only
        // the recovery itself can make a difference.
        const QByteArray index = indexBytes();
        const int writes = indexWrites();
        const QByteArray journal = journalBytes(meeting);

        recover({{readable(meeting)}, {}});

        ASSERT_EQ(state->messages().size(), 1);
        const std::shared_ptr<Message> kept = state->messages().constFirst();
        EXPECT_EQ(kept->id(), note->id());
        EXPECT_EQ(kept->text(), u"kept as it is"_s);
        // The note stays in the Recycle Bin if it was there, and no other case puts it there.
        EXPECT_EQ(kept->isDeleted(), c.existing == Existing::ownerInRecycleBin);
        EXPECT_EQ(indexWrites(), writes);
        EXPECT_EQ(indexBytes(), index);
        EXPECT_EQ(meetingLines(), c.lines);
        EXPECT_FALSE(noticeArmed());
        if (c.finalized) {
            const Journal finalized = journalOnDisk(meeting);
            EXPECT_EQ(finalized.lifecycle, Journal::Lifecycle::messageCommitted);
            // The state follows the session's own transcript, which has spoken text, and not the
            // text of the note, which is left as it was.
            EXPECT_EQ(finalized.transcriptionState, Journal::TranscriptionState::complete);
        } else {
            // Comparing bytes shows that a session held back does not even get a new update time.
            EXPECT_EQ(journalBytes(meeting), journal);
        }
    }
}

// The summary counts the notes made for readable sessions, for unreadable
// ones and the unreadable ones that still had text; only recovered audio or
// text arms the notice.
TEST_F(InterruptedMeetingRecoveryTest, theSummaryCountsEachKindAndOnlyAudioOrTextArmsTheNotice) {
    struct Case {
        const char* name;
        bool withReadable;
        bool unreadableHasTranscript;
        QString summary;
        bool armed;
    };
    const Case cases[] = {
        {"readable and unreadable without a transcript", true, false, summaryLine(1, 1, 0), true},
        {"unreadable without text only", false, false, summaryLine(0, 1, 0), false},
        {"unreadable with live text only", false, true, summaryLine(0, 1, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadLibrary({});
        state->meetings().meetingRecoveryNotice.pending = false;
        log.clear();
        const QString name = QString::fromUtf8(c.name);
        // The folder's manifest has spoken text in every row. What varies is the flag given to
        // unreadable(), which sets whether the session is handed over as having a transcript.
        const MeetingOnDisk lost = writeMeeting(name + u" lost"_s, spokenSegments());
        InterruptedMeetingSessions sessions;
        sessions.unreadable = {unreadable(lost, c.unreadableHasTranscript)};
        // Only the first row has a readable meeting, so its absence also drives the expected ids
        // and the last journal check.
        std::optional<MeetingOnDisk> kept;
        if (c.withReadable) {
            kept = writeMeeting(name + u" kept"_s, spokenSegments());
            sessions.recoverable = {readable(*kept)};
        }

        recover(sessions);

        // Notes of readable sessions come before those of unreadable ones, although the lost
        // meeting was written first here.
        QList<QUuid> expectedIDs;
        if (kept)
            expectedIDs.append(kept->journal.messageID);
        expectedIDs.append(lost.journal.messageID);
        EXPECT_EQ(listedIDs(), expectedIDs);
        EXPECT_EQ(idsOnDisk(), expectedIDs);
        // The note is looked up by id because its position changes: second when a readable session
        // is present, otherwise first.
        const std::shared_ptr<Message> lostNote = listed(lost.journal.messageID);
        ASSERT_TRUE(lostNote);
        EXPECT_EQ(lostNote->meetingSessionID(), lost.journal.sessionID);
        // Without decodable audio the note must not point at a file, even when the live text could
        // be saved.
        EXPECT_EQ(lostNote->audioFileURLString(), std::nullopt);
        if (c.unreadableHasTranscript) {
            EXPECT_EQ(lostNote->text(), u"First thought.\n\nSecond thought."_s);
            EXPECT_EQ(lostNote->transcriptionStatus(), MessageTranscriptionStatus::normal);
        } else {
            EXPECT_EQ(lostNote->text(), u"Error: Recording could not be saved"_s);
            EXPECT_EQ(lostNote->transcriptionStatus(), MessageTranscriptionStatus::failed);
        }
        // Each unreadable session is reported by its id in upper case without braces, with the
        // state of both tracks. The line comes before the summary.
        const QString reported = u"[MeetingRecovery] No decodable audio for session "_s +
                                 lost.journal.sessionID.toString(QUuid::WithoutBraces).toUpper() +
                                 u": system=missing system.m4a (absent), mic=not requested"_s;
        EXPECT_EQ(meetingLines(), (QStringList{reported, c.summary}));
        EXPECT_EQ(noticeArmed(), c.armed);

        const Journal lostJournal = journalOnDisk(lost);
        EXPECT_EQ(lostJournal.lifecycle, Journal::Lifecycle::messageCommitted);
        // An unreadable session can still end as complete: the state is about the transcript, not
        // the audio. Either way the journal is committed, since the note exists.
        EXPECT_EQ(lostJournal.transcriptionState, c.unreadableHasTranscript ? Journal::TranscriptionState::complete
                                                                            : Journal::TranscriptionState::failed);
        if (kept) {
            EXPECT_EQ(journalOnDisk(*kept).lifecycle, Journal::Lifecycle::messageCommitted);
        }
    }
}

// A failed index save takes back every note of the run and leaves every
// journal as it was; the next run makes the same notes under the same ids.
TEST_F(InterruptedMeetingRecoveryTest, anIndexThatCannotBeSavedTakesTheNotesBackAndLeavesTheJournals) {
    // An unrelated note is in the library beforehand, so the test can tell taking back the run's
    // notes from emptying the list.
    const std::shared_ptr<Message> earlier = existingNote(QUuid::createUuid(), MessageSourceType::recorded,
                                                          std::nullopt);
    loadLibrary({earlier});
    log.clear();
    const MeetingOnDisk kept = writeMeeting(u"kept"_s, spokenSegments());
    const MeetingOnDisk lost = writeMeeting(u"lost"_s, spokenSegments());
    const InterruptedMeetingSessions sessions{{readable(kept)}, {unreadable(lost, false)}};
    // Both journals are captured before the failure. They must not be committed ahead of the
    // index, or they would claim notes that no saved index holds.
    const QByteArray keptJournal = journalBytes(kept);
    const QByteArray lostJournal = journalBytes(lost);
    const QByteArray index = indexBytes();

    // The failure is set up only now, after the library has been loaded, so that it hits the save
    // made by the recovery.
    failNextLibrarySave();
    recover(sessions);

    EXPECT_EQ(listedIDs(), QList<QUuid>{earlier->id()});
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(journalBytes(kept), keptJournal);
    EXPECT_EQ(journalBytes(lost), lostJournal);
    // Other lines may come first, so only the last one is fixed: the deferral stands where the
    // summary would be, and the summary must not appear.
    QStringList lines = meetingLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.constLast(), kDeferred);
    EXPECT_FALSE(lines.contains(summaryLine(1, 1, 0)));
    EXPECT_FALSE(noticeArmed());

    log.clear();
    // The same sessions are offered again without a reload. The ids come from the journals, so the
    // retry ends with exactly three notes: the earlier one, then the readable and the unreadable
    // meeting.
    recover(sessions);

    const QList<QUuid> all{earlier->id(), kept.journal.messageID, lost.journal.messageID};
    EXPECT_EQ(listedIDs(), all);
    EXPECT_EQ(idsOnDisk(), all);
    EXPECT_EQ(meetingLines().constLast(), summaryLine(1, 1, 0));
    EXPECT_EQ(journalOnDisk(kept).lifecycle, Journal::Lifecycle::messageCommitted);
    EXPECT_EQ(journalOnDisk(lost).lifecycle, Journal::Lifecycle::messageCommitted);
}

// The index holding every note was saved before the journals were: the
// next run only finishes them, without a save and without a summary.
TEST_F(InterruptedMeetingRecoveryTest, sessionsWhoseNotesAreAlreadySavedAreOnlyFinalized) {
    const MeetingOnDisk kept = writeMeeting(u"kept"_s, spokenSegments());
    const MeetingOnDisk lost = writeMeeting(u"lost"_s, silentSegments());
    // The second session is flagged as having a transcript although its manifest is silent, which
    // separates the flag from what the text really holds.
    const InterruptedMeetingSessions sessions{{readable(kept)}, {unreadable(lost, true)}};
    // Each note matches its meeting in id, type and session, as it would if the program had
    // stopped between the index save and the journal writes.
    loadLibrary({existingNote(kept.journal.messageID, MessageSourceType::meeting, kept.journal.sessionID),
                 existingNote(lost.journal.messageID, MessageSourceType::meeting, lost.journal.sessionID)});
    log.clear();
    const int writes = indexWrites();
    const QByteArray index = indexBytes();

    recover(sessions);

    EXPECT_EQ(indexWrites(), writes);
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(state->messages().size(), 2);
    // Even the report about undecodable audio is absent, because a session that already has its
    // note is finished before anything is told about it.
    EXPECT_EQ(meetingLines(), QStringList());
    EXPECT_FALSE(noticeArmed());
    const Journal keptJournal = journalOnDisk(kept);
    EXPECT_EQ(keptJournal.lifecycle, Journal::Lifecycle::messageCommitted);
    EXPECT_EQ(keptJournal.transcriptionState, Journal::TranscriptionState::complete);
    // The unreadable session's manifest holds only silence: no text.
    const Journal lostJournal = journalOnDisk(lost);
    EXPECT_EQ(lostJournal.lifecycle, Journal::Lifecycle::messageCommitted);
    EXPECT_EQ(lostJournal.transcriptionState, Journal::TranscriptionState::failed);
}

// The note is in the saved index when the journal write fails: it stays,
// and the next run, offered the same session again, only finishes it.
TEST_F(InterruptedMeetingRecoveryTest, aJournalThatCannotBeFinalizedKeepsItsNoteAndIsFinishedNextTime) {
    const MeetingOnDisk meeting = writeMeeting(u"meeting"_s, spokenSegments());
    // Kept to show later that the failed rename left the old journal whole and not partly written.
    const QByteArray journal = journalBytes(meeting);

    // The Markdown copy's rename goes first, then the journal's.
    meetingFiles.failNext(FileOps::Op::rename, EIO, 1);
    recover({{readable(meeting)}, {}});

    // The index save has already succeeded, so the note is not taken back. Only a failed index
    // save undoes notes.
    EXPECT_EQ(idsOnDisk(), QList<QUuid>{meeting.journal.messageID});
    EXPECT_EQ(journalBytes(meeting), journal);
    const QStringList lines = meetingLines();
    // The failure is logged first and the summary still follows, counting the note as recovered.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(u"[MeetingStorage] Could not finalize recovered session journal: "_s))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], summaryLine(1, 0, 0));

    // Loading from disk stands for the next start of the program: the note now comes from the
    // saved index and not from what the first run left in memory.
    reloadLibraryFromDisk();
    log.clear();
    const int writes = indexWrites();
    // The journal was never committed, so the session is offered once more. The injected failure
    // is used up, and this run can finish it without a save or a line in the log.
    recover({{readable(meeting)}, {}});

    EXPECT_EQ(listedIDs(), QList<QUuid>{meeting.journal.messageID});
    EXPECT_EQ(indexWrites(), writes);
    EXPECT_EQ(meetingLines(), QStringList());
    EXPECT_EQ(journalOnDisk(meeting).lifecycle, Journal::Lifecycle::messageCommitted);
}

namespace {

// The program's library load over a real library store and a real meeting
// store on the same files: the lifecycle runs its own repair steps, which
// reach the meeting store through its library services.
class InterruptedMeetingLoadTest : public ::testing::Test {
protected:
    InterruptedMeetingLoadTest() {
        QDir().mkpath(fixture.defaultLibrary());
        fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
        // The state is built with a reference to the lifecycle, and the lifecycle needs the state.
        // Attaching here, once all members exist, closes that circle.
        lifecycle.attach(LibraryContext{*state, *storage, meetings, work, fixture.clock, fixture.clock});
    }
    ~InterruptedMeetingLoadTest() override {
        // The state goes first, so it can ask for no more saves. The pending ones are then waited
        // for while the storage and its files still exist.
        state.reset();
        storage->waitForPendingSaves();
    }

    QString indexPath() const { return fixture.defaultLibrary() + u"/messages.json"_s; }
    // A file that cannot be opened reads as empty bytes, so two missing files would compare equal.
    // A test that needs the file to exist must also check its content.
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The assertions need a function returning void, and a failure leaves only this helper. The
    // calling test goes on, with the failure recorded.
    static void writeContent(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Two seconds of AAC as the system capture writes it.
    static void writeSystemTrack(const QString& path) {
        QProcess process;
        // The track is a generated tone, mono at 16'000 samples per second. With -nostdin and -y
        // the tool never stops to ask a question, such as whether to overwrite a file.
        process.start(QStandardPaths::findExecutable(u"ffmpeg"_s),
                      {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"sine=frequency=440:sample_rate=16000:duration=2"_s, u"-ac"_s, u"1"_s, u"-c:a"_s, u"aac"_s,
                       path});
        // This is also false when the program could not be started, so the exit code is read only
        // after a run that really ended.
        ASSERT_TRUE(process.waitForFinished(30'000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Members are built in this order and destroyed in reverse, and the later ones refer to the
    // earlier ones. Moving the storage below the meeting store, or the lifecycle below the state,
    // would leave references to objects not yet built.
    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    // The store asks the library for its folders through callbacks holding a plain pointer. The
    // pointer stays valid because the storage is declared above and is not replaced.
    MeetingTranscriptStorage store{MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [library = storage.get()]() -> std::optional<QString> {
            try {
                return library->audioDirectory(MessageSourceType::meeting);
            } catch (const StorageError&) {
                // A library that cannot give its meetings folder is reported as having none, so
                // the exception does not pass into the meeting store.
                return std::nullopt;
            }
        },
        .libraryFolder = [library = storage.get()] { return library->baseDirectoryURL(); },
        .files = fixture.fileOps,
        .clock = &fixture.clock,
    }};
    MeetingStoreLibraryServices meetings{store};
    NullNoteWorkControl work;
    StateLibraryLifecycle lifecycle{*storage};
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, lifecycle, *storage), true);
};

} // namespace

// The program's library load finds an interrupted meeting below its
// meetings folder and makes it a note; a second load finds it committed.
TEST_F(InterruptedMeetingLoadTest, aLoadTurnsAnInterruptedMeetingIntoOneNoteAndTheNextLoadChangesNothing) {
    REQUIRE_TOOLS(u"ffmpeg"_s);
    // The load starts from a valid library without notes, so every note seen later comes from the
    // recovery.
    writeContent(indexPath(), "[]");
    const QString folder = storage->audioDirectory(MessageSourceType::meeting) + u"/2026-12-29/zoom-meeting"_s;
    QDir().mkpath(folder);
    writeSystemTrack(folder + u"/system.m4a"_s);

    // Killed while recording: the journal as the capture's last checkpoint
    // left it and the live text saved so far.
    Journal journal;
    journal.sessionID = QUuid::createUuid();
    journal.messageID = QUuid::createUuid();
    journal.createdAt = journalCreated();
    journal.updatedAt = journalCreated();
    journal.appName = u"Zoom"_s;
    journal.appVersion = u"0.1.0"_s;
    // These values belong together for a recording cut off midway: still recording, a live
    // transcript, the interruption flag set and a track marked as being written.
    journal.lifecycle = Journal::Lifecycle::recording;
    journal.transcriptionState = Journal::TranscriptionState::live;
    journal.interruptedWhileRecording = true;
    journal.systemTrack.role = Journal::TrackRole::system;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    journal.systemTrack.state = Journal::TrackState::writing;
    store.writeSessionJournal(journal, folder);
    MeetingTranscript transcript;
    transcript.sessionID = journal.sessionID;
    transcript.contentRevision = 1;
    transcript.meetingName = u"Weekly sync"_s;
    transcript.startDate = recordingStarted();
    // The segment lies within the two seconds of audio written above.
    transcript.segments = {recoveredSegment(SpeakerLabel::remote(), 0.2, 1.5, u"Hello from the far side."_s)};
    store.saveManifest(transcript, folder);

    lifecycle.loadMessages(false);

    ASSERT_EQ(state->messages().size(), 1);
    const std::shared_ptr<Message> note = state->messages().constFirst();
    EXPECT_EQ(note->id(), journal.messageID);
    EXPECT_EQ(note->sourceType(), MessageSourceType::meeting);
    EXPECT_EQ(note->meetingSessionID(), journal.sessionID);
    // Only the spoken words are checked here; the exact layout of the text is covered by the tests
    // that call the recovery directly.
    EXPECT_TRUE(note->text().contains(u"Hello from the far side."_s)) << note->text().toStdString();
    EXPECT_EQ(readMeetingSessionJournal(folder, fixture.fileOps).lifecycle, Journal::Lifecycle::messageCommitted);
    // These are the files as the first load left them, for comparison with what the second load
    // leaves.
    const QByteArray index = contentOf(indexPath());
    const QByteArray journalBytes = contentOf(folder + u"/session.json"_s);
    const QByteArray manifestBytes = contentOf(folder + u"/manifest.json"_s);
    // Parsing the index proves that it was really read, so the later comparison cannot pass on two
    // empty results.
    ASSERT_TRUE(QJsonDocument::fromJson(index).isArray());
    EXPECT_EQ(QJsonDocument::fromJson(index).array().size(), 1);

    // The second load walks the same folder again. If the committed journal were ignored, the
    // meeting would be handled twice, showing up as a second note or as changed bytes in one of
    // the three files.
    ASSERT_TRUE(reloadAndWait(lifecycle));

    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_EQ(state->messages().constFirst()->id(), journal.messageID);
    EXPECT_EQ(contentOf(indexPath()), index);
    EXPECT_EQ(contentOf(folder + u"/session.json"_s), journalBytes);
    EXPECT_EQ(contentOf(folder + u"/manifest.json"_s), manifestBytes);
}
