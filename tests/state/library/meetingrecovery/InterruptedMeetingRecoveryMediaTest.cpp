// What a recovered meeting keeps beside its note, as a finished one does: the
// Markdown copy, the mix of both sides once its journal is committed, and a
// note that says where its text stops when audio runs on past it.

#include "state/library/meetingrecovery/InterruptedMeetingRecoveryFixture.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;
using namespace interrupted_meeting_recovery;

namespace {

// One call of the recovery's mix hook, with the journal on disk at that moment.
struct MixCall {
    QString folder;
    QString system;
    QString microphone;
    double offset = 0;
    MeetingSessionJournal::Lifecycle lifecycleOnDisk = MeetingSessionJournal::Lifecycle::preparing;
};

QList<MeetingSessionJournal::LiveTranscriptionWindow> windowsTo(double seconds) {
    QList<MeetingSessionJournal::LiveTranscriptionWindow> windows;
    for (qint64 start = 0; start < qint64(seconds * 16'000); start += 480'000)
        windows.append({start, std::min(start + 480'000, qint64(seconds * 16'000)), 16'000,
                        MeetingSessionJournal::LiveTranscriptionWindow::Terminal::empty});
    return windows;
}

} // namespace

class RecoveredMeetingMedia : public InterruptedMeetingRecoveryTest {
protected:
    InterruptedMeetingRecoveryMedia recordingMixes() {
        InterruptedMeetingRecoveryMedia media;
        media.mixTracks = [this](const QString& folder, const QString& system, const QString& microphone,
                                 double offset) {
            mixes.append({folder, system, microphone, offset,
                          readMeetingSessionJournal(folder, meetingFiles).lifecycle});
        };
        return media;
    }

    QString markdownOf(const MeetingOnDisk& meeting) const {
        return QString::fromUtf8(readFile(meeting.folder + u"/transcript.md"_s));
    }

    QList<MixCall> mixes;
};

// A live manifest has no end date; the copy's duration is the recording's,
// not the time the recovery ran, and a short meeting reads in seconds.
TEST_F(RecoveredMeetingMedia, aRecoveredMeetingGetsItsMarkdownCopyEndedByItsRecording) {
    MeetingOnDisk meeting = writeMeeting(u"markdown"_s, spokenSegments(true), true);
    meeting.transcript->endDate.reset();
    store.saveManifest(*meeting.transcript, meeting.folder);
    RecoverableMeetingSession session = readable(meeting);
    session.duration = 37.4;

    recoverInterruptedMeetingSessions(*state, store, {{session}, {}}, nullptr);

    const QString markdown = markdownOf(meeting);
    EXPECT_TRUE(markdown.startsWith(u"# Weekly sync\n"_s)) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"\n**Duration:** 37s\n"_s)) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"\n**[00:01] Me:** First thought.\n\n**[00:04] Others:** Second thought.\n"_s))
        << markdown.toStdString();
}

// The mix comes after the journal says committed, so a session that is still
// interrupted on disk never has a combined file; the offset is the two
// tracks' leads apart. A one-sided meeting has nothing to mix.
TEST_F(RecoveredMeetingMedia, aTwoSidedMeetingIsMixedOnceItsJournalIsCommitted) {
    struct Case {
        const char* name;
        bool twoTrack;
        std::optional<MeetingSessionJournal::TimelineLead> lead;
        int mixes;
        double offset;
    };
    const Case cases[] = {
        {"one side", false, std::nullopt, 0, 0},
        {"two sides, no lead", true, std::nullopt, 1, 0},
        {"two sides, the system track ahead", true, MeetingSessionJournal::TimelineLead{32'000, 8'000, 16'000, false, {}},
         1, 1.5},
        {"two sides, the combined offset journaled", true,
         MeetingSessionJournal::TimelineLead{32'000, 8'000, 16'000, true, 4'000}, 1, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadLibrary({});
        mixes.clear();
        MeetingOnDisk meeting = writeMeeting(QString::fromUtf8(c.name), spokenSegments(c.twoTrack), c.twoTrack);
        meeting.journal.timelineLead = c.lead;
        store.writeSessionJournal(meeting.journal, meeting.folder);
        RecoverableMeetingSession session = readable(meeting);
        session.primaryAudioURL = meeting.folder + u"/system-recovery.wav"_s;

        recoverInterruptedMeetingSessions(*state, store, {{session}, {}}, nullptr, recordingMixes());

        ASSERT_EQ(mixes.size(), c.mixes);
        if (c.mixes == 0)
            continue;
        EXPECT_EQ(mixes[0].folder, meeting.folder);
        EXPECT_EQ(mixes[0].system, meeting.folder + u"/system-recovery.wav"_s);
        EXPECT_EQ(mixes[0].microphone, meeting.folder + u"/mic.wav"_s);
        EXPECT_DOUBLE_EQ(mixes[0].offset, c.offset);
        EXPECT_EQ(mixes[0].lifecycleOnDisk, MeetingSessionJournal::Lifecycle::messageCommitted);
    }
}

// A journal that could not be committed mixes nothing; the next run, which
// only finishes the session its note owns, mixes it then.
TEST_F(RecoveredMeetingMedia, aSessionLeftInterruptedIsMixedWhenALaterRunCommitsIt) {
    const MeetingOnDisk meeting = writeMeeting(u"later"_s, spokenSegments(true), true);
    // The Markdown copy's rename goes first, then the journal's.
    meetingFiles.failNext(FileOps::Op::rename, EIO, 1);

    recoverInterruptedMeetingSessions(*state, store, {{readable(meeting)}, {}}, nullptr, recordingMixes());

    EXPECT_TRUE(mixes.isEmpty());
    ASSERT_EQ(idsOnDisk(), QList<QUuid>{meeting.journal.messageID});
    reloadLibraryFromDisk();

    recoverInterruptedMeetingSessions(*state, store, {{readable(meeting)}, {}}, nullptr, recordingMixes());

    ASSERT_EQ(mixes.size(), 1);
    EXPECT_EQ(mixes[0].lifecycleOnDisk, MeetingSessionJournal::Lifecycle::messageCommitted);
    EXPECT_EQ(state->messages().size(), 1);
}

// Audio past the last line by more than a fifth of the track (at most 10 s)
// is named on the note, with the time its text stops; the live windows
// count as covered, silence or not.
TEST_F(RecoveredMeetingMedia, aNoteWhoseAudioRunsOnPastItsTextSaysWhereItsTranscriptStops) {
    struct Case {
        const char* name;
        bool twoTrack;
        std::optional<double> systemSeconds;
        std::optional<double> microphoneSeconds;
        double systemWindowsTo;
        QString notice;
    };
    const QString stopsAt = u"\n\n(Recovered) The transcript stops at %1 of %2. Choose Re-Transcribe to transcribe "
                            u"the whole meeting."_s;
    const Case cases[] = {
        {"the far side runs on", false, 30.0, std::nullopt, 0, stopsAt.arg(u"00:06"_s, u"00:30"_s)},
        {"a short gap", false, 8.0, std::nullopt, 0, QString()},
        {"no duration known", false, std::nullopt, std::nullopt, 0, QString()},
        {"the live windows reach the end", false, 30.0, std::nullopt, 28, QString()},
        {"the near side runs on", true, 7.0, 30.0, 0, stopsAt.arg(u"00:03"_s, u"00:30"_s)},
        {"both run on, the less covered one", true, 30.0, 3725.0, 0, stopsAt.arg(u"00:03"_s, u"1:02:05"_s)},
        {"both covered", true, 7.0, 3.5, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadLibrary({});
        const MeetingOnDisk meeting = writeMeeting(QString::fromUtf8(c.name), spokenSegments(c.twoTrack), c.twoTrack);
        RecoverableMeetingSession session = readable(meeting);
        session.journal.systemTrack.duration = c.systemSeconds;
        if (c.systemWindowsTo > 0)
            session.journal.systemTrack.liveTranscriptionWindows = windowsTo(c.systemWindowsTo);
        if (session.journal.microphoneTrack)
            session.journal.microphoneTrack->duration = c.microphoneSeconds;

        recoverInterruptedMeetingSessions(*state, store, {{session}, {}}, nullptr);

        ASSERT_EQ(state->messages().size(), 1);
        const std::shared_ptr<Message> note = state->messages().constFirst();
        const QString heard = c.twoTrack ? u"[00:01] Me: First thought.\n[00:04] Others: Second thought."_s
                                         : u"First thought.\n\nSecond thought."_s;
        EXPECT_EQ(note->text(), heard + c.notice);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
        // The timed lines are the transcript's alone.
        EXPECT_EQ(note->timestampedText(), u"[00:00:01.000 --> 00:00:03.250]  First thought.\n"
                                           u"[00:00:04.000 --> 00:00:06.500]  Second thought."_s);
    }
}

// Without any text the note keeps its one placeholder, whatever the audio.
TEST_F(RecoveredMeetingMedia, aMeetingWithoutTextKeepsThePlaceholderAlone) {
    const MeetingOnDisk meeting = writeMeeting(u"silent"_s, silentSegments());
    RecoverableMeetingSession session = readable(meeting);
    session.journal.systemTrack.duration = 600.0;

    recoverInterruptedMeetingSessions(*state, store, {{session}, {}}, nullptr);

    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_EQ(state->messages().constFirst()->text(), u"(Recovered) No transcript available"_s);
}
