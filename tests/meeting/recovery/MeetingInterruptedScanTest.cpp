// The scan of interrupted sessions over real folders: which folders count,
// what each readable session becomes (tracks, transcript, duration), the
// sessions without readable audio and their track report, and the files
// left byte for byte wherever a session is refused.

#include "InterruptedSessionFixture.h"

#include "meeting/store/MeetingDiscardTombstone.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace interrupted_scan_test {

using Journal = MeetingSessionJournal;
using State = Journal::TrackState;
using Lifecycle = Journal::Lifecycle;

const QString kSkippedJournal = u"[MeetingStorage] Skipped unreadable session journal in "_s;
const QString kDuplicate = u"[MeetingStorage] Quarantined duplicate recovery session "_s;
const QString kCorruptManifest = u"[MeetingStorage] Quarantined corrupt recovery manifest for "_s;
const QString kManifestNotCreated = u"[MeetingStorage] Could not create recovery manifest: "_s;

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// Every entry below `folder`: a file's bytes, a link's target, a folder's mark.
QMap<QString, QByteArray> scanTreeBytes(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            entries.insert(key, "link:" + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            entries.insert(key, "folder");
        else
            entries.insert(key, readFileBytes(path));
    }
    return entries;
}

// A canonical 44-byte header of 16-bit mono PCM at 16 kHz for `dataBytes`.
QByteArray pcm16WavHeader(quint32 dataBytes) {
    QByteArray header(44, '\0');
    char* p = header.data();
    memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(16000, p + 24);
    qToLittleEndian<quint32>(32000, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return header;
}

TranscriptSegment spokenSegment(const QString& text) {
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = SpeakerLabel::remote();
    segment.startTime = 0.5;
    segment.endTime = 2.0;
    segment.text = text;
    return segment;
}

class MeetingInterruptedScan : public InterruptedSessionFixture {
protected:
    // A session the inspection has already settled: it passes the
    // inspection unchanged, so what the scan makes of it is the scan's alone.
    static Journal settledJournal(State system = State::valid, std::optional<State> microphone = State::valid) {
        Journal journal = interruptedJournal(Lifecycle::mediaFinalized);
        journal.systemTrack.state = system;
        if (microphone)
            journal.microphoneTrack->state = *microphone;
        else
            journal.microphoneTrack.reset();
        return journal;
    }

    QString writeSession(const QString& name, const Journal& journal) {
        const QString folder = sessionFolder(name);
        writeJournal(journal, folder);
        return folder;
    }

    void saveTranscript(const QUuid& sessionID, const QString& folder, const QList<TranscriptSegment>& segments,
                        const QString& name = u"Weekly sync"_s) {
        MeetingTranscript transcript;
        transcript.sessionID = sessionID;
        transcript.meetingName = name;
        transcript.startDate = meetingStart();
        transcript.segments = segments;
        MeetingTranscriptStorage writer(services());
        writer.saveManifest(transcript, folder);
    }

    QString canonicalRoot() const { return canonical(root.path()); }
};

} // namespace interrupted_scan_test

using namespace interrupted_scan_test;

// None of these folders holds a session the scan may recover, and none of
// them is touched or reported as unreadable: a folder reached through a link
// out of the meetings folder, one holding only a manifest, sessions already
// committed or discarded by the user, a session whose tombstone stands, and
// sessions the coordinator still owns.
TEST_F(MeetingInterruptedScan, leavesFoldersThatHoldNoInterruptedSessionAlone) {
    TempDir outside;
    // Each would be owed a note if it were considered.
    const auto owed = [](Lifecycle lifecycle = Lifecycle::mediaFinalized) {
        Journal journal = settledJournal(State::missing, State::missing);
        journal.lifecycle = lifecycle;
        journal.interruptedWhileRecording = true;
        return journal;
    };
    const Journal linkedOut = owed();
    writeJournal(linkedOut, outside.file(u"day/zoom"_s));
    writeJournal(owed(), outside.file(u"session"_s));
    ASSERT_TRUE(QFile::link(outside.file(u"day"_s), root.file(u"2026-12-30"_s)));
    QDir().mkpath(root.file(u"2026-12-29"_s));
    ASSERT_TRUE(QFile::link(outside.file(u"session"_s), root.file(u"2026-12-29/alias"_s)));
    saveTranscript(QUuid::createUuid(), sessionFolder(u"manifest-only"_s), {spokenSegment(u"Hello there"_s)});
    writeSession(u"committed"_s, owed(Lifecycle::messageCommitted));
    writeSession(u"discarded-by-user"_s, owed(Lifecycle::discardedByUser));
    const Journal tombstoned = owed();
    writeSession(u"tombstoned"_s, tombstoned);
    writeFileBytes(meetingDiscardTombstonePath(canonicalRoot(), tombstoned.sessionID), "not a tombstone");
    const Journal capturing = owed();
    writeSession(u"capturing"_s, capturing);
    store.insertActiveCaptureSession(capturing.sessionID);
    const Journal writerPending = owed();
    writeSession(u"writer-pending"_s, writerPending);
    store.insertWriterPendingSession(writerPending.sessionID);
    const QMap<QString, QByteArray> before = scanTreeBytes(root.path());
    const QMap<QString, QByteArray> outsideBefore = scanTreeBytes(outside.path());

    LogCapture log;
    EXPECT_EQ(store.scanInterruptedSessions(), InterruptedMeetingSessions{});
    // Handed the linked paths themselves, the scan still refuses them.
    const QStringList linkedPaths{root.file(u"2026-12-30/zoom"_s), root.file(u"2026-12-29/alias"_s)};
    EXPECT_EQ(store.collectInterruptedSessions(linkedPaths, canonicalRoot()), InterruptedMeetingSessions{});
    EXPECT_EQ(store.interruptedSessionCandidate(root.path(), canonicalRoot()), std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{});
    EXPECT_EQ(scanTreeBytes(root.path()), before);
    EXPECT_EQ(scanTreeBytes(outside.path()), outsideBefore);

    // Once the coordinator lets go, its two sessions are offered.
    store.removeActiveCaptureSession(capturing.sessionID);
    store.removeWriterPendingSession(writerPending.sessionID);
    const InterruptedMeetingSessions after = store.scanInterruptedSessions();
    ASSERT_EQ(after.unreadable.size(), 2);
    EXPECT_EQ(QSet<QUuid>({after.unreadable[0].journal.sessionID, after.unreadable[1].journal.sessionID}),
              QSet<QUuid>({capturing.sessionID, writerPending.sessionID}));
}

// A journal that cannot be read is reported on every scan with its folder
// (redacted) and why, and nothing of its session is written or removed: its
// audio stays for a later build or for the user. A folder without any
// journal says nothing.
TEST_F(MeetingInterruptedScan, reportsEachUnreadableJournalAndKeepsItsFiles) {
    TempDir outside;
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make;
        QString reason;
    };
    const auto journalOfVersion = [this](int version) {
        return [this, version](const QString& folder) {
            Journal journal = settledJournal();
            journal.version = version;
            writeJournal(journal, folder);
        };
    };
    const Case cases[] = {
        {"version-0", journalOfVersion(0), u"session.json version 0 is not one of 1 to 4"_s},
        {"version-5", journalOfVersion(5), u"session.json version 5 is not one of 1 to 4"_s},
        {"link",
         [&](const QString& folder) {
             writeJournal(settledJournal(), outside.path());
             QFile::link(outside.file(u"session.json"_s), folder + u"/session.json"_s);
         },
         u"session.json is a link"_s},
        {"folder", [](const QString& folder) { QDir().mkpath(folder + u"/session.json"_s); },
         u"session.json: not a regular file"_s},
        {"too-large",
         [](const QString& folder) {
             QFile file(folder + u"/session.json"_s);
             file.open(QIODevice::WriteOnly);
             file.resize(17LL * 1024 * 1024);
         },
         u"session.json: larger than the read limit"_s},
        {"cannot-look",
         [this](const QString& folder) {
             writeJournal(settledJournal(), folder);
             // The walk looks once and the scan once, in each of two rounds.
             ops.failPath(FileOps::Op::lstat, canonical(folder) + u"/session.json"_s, EACCES, 4);
         },
         u"session.json cannot be looked at: EACCES"_s},
        {"garbled", [](const QString& folder) { writeFileBytes(folder + u"/session.json"_s, "{\"version\": 3, \"sess"); },
         u"session.json: "_s},
        {"no-session", [](const QString& folder) { writeFileBytes(folder + u"/session.json"_s, "{\"version\": 3}"); },
         u"session.json: "_s},
    };
    QMap<QString, const Case*> byFolder;
    for (const Case& c : cases) {
        const QString folder = sessionFolder(QString::fromLatin1(c.name));
        c.make(folder);
        writeFileBytes(folder + u"/system-recovery.wav"_s, pcm16WavHeader(2) + QByteArray(2, '\1'));
        byFolder.insert(canonical(folder), &c);
    }
    sessionFolder(u"empty"_s);
    writeFileBytes(sessionFolder(u"only-audio"_s) + u"/mic.wav"_s, pcm16WavHeader(0));
    const QMap<QString, QByteArray> before = scanTreeBytes(root.path());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LogCapture log;
        EXPECT_EQ(store.scanInterruptedSessions(), InterruptedMeetingSessions{});
        QStringList lines = log.lines();
        for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
            SCOPED_TRACE(it.value()->name);
            const QString prefix = kSkippedJournal + loggableSessionFolder(it.key()) + u": "_s;
            qsizetype at = 0;
            while (at < lines.size() && !lines[at].startsWith(prefix))
                ++at;
            at = at < lines.size() ? at : -1;
            ASSERT_GE(at, 0) << lines.join(u'\n').toStdString();
            EXPECT_TRUE(lines[at].mid(prefix.size()).startsWith(it.value()->reason)) << lines[at].toStdString();
            EXPECT_FALSE(lines[at].contains(root.path())) << lines[at].toStdString();
            lines.removeAt(at);
        }
        EXPECT_EQ(lines, QStringList{});
        EXPECT_EQ(scanTreeBytes(root.path()), before);
    }
}

// One session claimed by two folders is recovered from neither, with one
// line naming it; the other sessions of the scan are unaffected.
TEST_F(MeetingInterruptedScan, recoversNeitherFolderOfASessionFoundTwice) {
    Journal twice = settledJournal(State::missing, State::missing);
    twice.interruptedWhileRecording = true;
    writeSession(u"first"_s, twice);
    writeSession(u"second"_s, twice);
    Journal alone = twice;
    alone.sessionID = QUuid::createUuid();
    writeSession(u"alone"_s, alone);
    const QMap<QString, QByteArray> before = scanTreeBytes(root.path());

    LogCapture log;
    const InterruptedMeetingSessions found = store.scanInterruptedSessions();
    EXPECT_EQ(log.lines(), QStringList{kDuplicate + uuidText(twice.sessionID)});
    EXPECT_TRUE(found.recoverable.isEmpty());
    ASSERT_EQ(found.unreadable.size(), 1);
    EXPECT_EQ(found.unreadable[0].journal.sessionID, alone.sessionID);
    EXPECT_EQ(scanTreeBytes(root.path()), before);
}

// The note's audio is the readable system file with the microphone file as
// a second track; without a readable system file the microphone file is the
// audio itself and there is no second track. A track the journal calls
// valid counts only when its file reads.
TEST_F(MeetingInterruptedScan, choosesTheNotesAudioFromTheTracksThatRead) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    struct Case {
        const char* name;
        State system;
        std::optional<State> microphone;
        bool systemFileReads;
        bool expectSystemPrimary;
        bool expectSecondTrack;
    };
    const Case cases[] = {
        {"both", State::valid, State::valid, true, true, true},
        {"system only", State::valid, std::nullopt, true, true, false},
        {"microphone only", State::unavailable, State::valid, false, false, false},
        {"system missing", State::missing, State::valid, false, false, false},
        {"system cut", State::valid, State::valid, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        MeetingTranscriptStorage::Services s = meetingStoreOverFolder(caseRoot.path(), ops, &generations);
        MeetingTranscriptStorage caseStore(s);
        const QString folder = caseRoot.file(u"2026-12-29/zoom"_s);
        Journal journal = settledJournal(c.system, c.microphone);
        writeJournal(journal, folder);
        if (c.system != State::unavailable && c.system != State::missing) {
            makeTrack(folder + u"/system.m4a"_s, 1.0);
            if (!c.systemFileReads)
                cutTo(folder + u"/system.m4a"_s, QFileInfo(folder + u"/system.m4a"_s).size() / 2);
        }
        if (c.microphone)
            makeTrack(folder + u"/mic.wav"_s, 1.0);

        const InterruptedMeetingSessions found = caseStore.scanInterruptedSessions();
        ASSERT_EQ(found.recoverable.size(), 1);
        EXPECT_TRUE(found.unreadable.isEmpty());
        const RecoverableMeetingSession& session = found.recoverable[0];
        const QString system = canonical(folder + u"/system.m4a"_s);
        const QString microphone = canonical(folder + u"/mic.wav"_s);
        EXPECT_EQ(session.folderURL, canonical(folder));
        EXPECT_EQ(session.journal, journal);
        EXPECT_EQ(session.primaryAudioURL, c.expectSystemPrimary ? system : microphone);
        EXPECT_EQ(session.microphoneAudioURL, c.expectSecondTrack ? std::optional(microphone) : std::nullopt);
        ASSERT_NE(session.transcript, nullptr);
        EXPECT_EQ(session.transcript->systemAudioURL, session.primaryAudioURL);
        EXPECT_EQ(session.transcript->micAudioURL, session.microphoneAudioURL);
        EXPECT_EQ(session.transcript->hasMicTrack, c.expectSecondTrack);
        // The recovery manifest on disk records the same tracks.
        const MeetingTranscriptData stored = readMeetingManifest(folder, ops);
        EXPECT_EQ(stored.hasMicTrack, c.expectSecondTrack);
    }
}

// Without a manifest the scan makes one from the journal: named by the app
// and the start in the user's zone, ending after the longest track when a
// track has a length, with no end and no duration when none has.
TEST_F(MeetingInterruptedScan, makesARecoveryManifestFromTheJournal) {
    REQUIRE_TOOLS(u"sox"_s);
    struct Case {
        const char* name;
        std::optional<double> systemDuration;
        std::optional<double> microphoneDuration;
        std::optional<double> expectedDuration;
    };
    const Case cases[] = {
        {"no durations", std::nullopt, std::nullopt, std::nullopt},
        {"nothing positive", 0.0, -3.0, std::nullopt},
        {"12.5 and 30", 12.5, 30.0, 30.0},
        {"system longer", 42.0, 30.0, 42.0},
    };
    // Two hours east of UTC, so the name shows the zone was used.
    const QTimeZone zone(2 * 3600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseRoot;
        MeetingTranscriptStorage caseStore(meetingStoreOverFolder(caseRoot.path(), ops, &generations, zone));
        const QString folder = caseRoot.file(u"2026-12-29/zoom"_s);
        Journal journal = settledJournal(State::missing, State::valid);
        journal.bundleIdentifier = u"us.zoom.xos"_s;
        journal.systemTrack.duration = c.systemDuration;
        journal.microphoneTrack->duration = c.microphoneDuration;
        writeJournal(journal, folder);
        makeTrack(folder + u"/mic.wav"_s, 0.5);

        const InterruptedMeetingSessions found = caseStore.scanInterruptedSessions();
        ASSERT_EQ(found.recoverable.size(), 1);
        const MeetingTranscript& transcript = *found.recoverable[0].transcript;
        EXPECT_EQ(transcript.sessionID, journal.sessionID);
        EXPECT_EQ(transcript.meetingName, u"Zoom - 2026-12-29 11:00:00"_s);
        EXPECT_EQ(transcript.appName, std::optional(u"Zoom"_s));
        EXPECT_EQ(transcript.sourceURL, std::optional(u"us.zoom.xos"_s));
        EXPECT_EQ(transcript.startDate, journal.createdAt);
        EXPECT_EQ(transcript.contentRevision, 0);
        EXPECT_TRUE(transcript.segments.isEmpty());
        EXPECT_FALSE(transcript.isRecording);
        if (c.expectedDuration)
            EXPECT_EQ(transcript.endDate, journal.createdAt.addSecs(qint64(*c.expectedDuration)));
        else
            EXPECT_EQ(transcript.endDate, std::nullopt);
        EXPECT_EQ(found.recoverable[0].duration, c.expectedDuration);
        const MeetingTranscriptData stored = readMeetingManifest(folder, ops);
        EXPECT_EQ(stored.meetingName, transcript.meetingName);
        EXPECT_EQ(stored.endDate.has_value(), c.expectedDuration.has_value());
    }
}

// A manifest that is there is the transcript, never replaced: its own name
// and end stand, and its span counts toward the duration. One that does not
// load for this session keeps the session out, byte for byte.
TEST_F(MeetingInterruptedScan, takesTheManifestThatIsThereOrRefusesTheSession) {
    REQUIRE_TOOLS(u"sox"_s);
    Journal kept = settledJournal(State::unavailable, State::valid);
    kept.microphoneTrack->duration = 30.0;
    const QString keptFolder = writeSession(u"kept"_s, kept);
    makeTrack(keptFolder + u"/mic.wav"_s, 0.5);
    {
        MeetingTranscript transcript;
        transcript.sessionID = kept.sessionID;
        transcript.meetingName = u"Weekly sync"_s;
        transcript.startDate = meetingStart();
        transcript.endDate = meetingStart().addSecs(45);
        transcript.segments = {spokenSegment(u"Hello there"_s)};
        store.saveManifest(transcript, keptFolder);
    }
    const Journal foreign = settledJournal(State::unavailable, State::valid);
    const QString foreignFolder = writeSession(u"foreign"_s, foreign);
    makeTrack(foreignFolder + u"/mic.wav"_s, 0.5);
    saveTranscript(QUuid::createUuid(), foreignFolder, {spokenSegment(u"Not ours"_s)});
    const Journal garbled = settledJournal(State::unavailable, State::valid);
    const QString garbledFolder = writeSession(u"garbled"_s, garbled);
    makeTrack(garbledFolder + u"/mic.wav"_s, 0.5);
    writeFileBytes(garbledFolder + u"/manifest.json"_s, "{\"sessionID\": ");
    const QByteArray keptManifest = readFileBytes(keptFolder + u"/manifest.json"_s);
    const QMap<QString, QByteArray> foreignBefore = scanTreeBytes(foreignFolder);
    const QMap<QString, QByteArray> garbledBefore = scanTreeBytes(garbledFolder);

    LogCapture log;
    const InterruptedMeetingSessions found = store.scanInterruptedSessions();
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()),
              QSet<QString>({kCorruptManifest + uuidText(foreign.sessionID),
                             kCorruptManifest + uuidText(garbled.sessionID)}));
    ASSERT_EQ(found.recoverable.size(), 1);
    const RecoverableMeetingSession& session = found.recoverable[0];
    EXPECT_EQ(session.journal.sessionID, kept.sessionID);
    EXPECT_EQ(session.transcript->meetingName, u"Weekly sync"_s);
    EXPECT_EQ(session.transcript->segments.size(), 1);
    EXPECT_EQ(session.duration, std::optional(45.0));
    EXPECT_EQ(session.transcript->systemAudioURL, std::optional(canonical(keptFolder + u"/mic.wav"_s)));
    EXPECT_EQ(readFileBytes(keptFolder + u"/manifest.json"_s), keptManifest);
    EXPECT_EQ(scanTreeBytes(foreignFolder), foreignBefore);
    EXPECT_EQ(scanTreeBytes(garbledFolder), garbledBefore);
}

// A recovery manifest that cannot be written keeps the session out of this
// scan with its line and leaves no manifest behind; the next scan makes it.
TEST_F(MeetingInterruptedScan, leavesASessionForTheNextScanWhenItsManifestCannotBeWritten) {
    REQUIRE_TOOLS(u"sox"_s);
    const Journal journal = settledJournal(State::missing, State::valid);
    const QString folder = writeSession(u"zoom"_s, journal);
    makeTrack(folder + u"/mic.wav"_s, 0.5);
    const QMap<QString, QByteArray> before = scanTreeBytes(root.path());

    ops.failNext(FileOps::Op::rename, ENOSPC);
    LogCapture log;
    EXPECT_EQ(store.scanInterruptedSessions(), InterruptedMeetingSessions{});
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(kManifestNotCreated + u"MeetingStoreError code=meeting_store_write_failed"_s))
        << log.lines()[0].toStdString();
    EXPECT_EQ(scanTreeBytes(root.path()), before);
    EXPECT_FALSE(store.cachedTranscripts().contains(journal.sessionID));

    const InterruptedMeetingSessions next = store.scanInterruptedSessions();
    ASSERT_EQ(next.recoverable.size(), 1);
    EXPECT_TRUE(QFile::exists(folder + u"/manifest.json"_s));
}

// Both lists come back oldest session first, whatever the folders' order.
TEST_F(MeetingInterruptedScan, returnsBothListsOldestFirst) {
    REQUIRE_TOOLS(u"sox"_s);
    const int hours[] = {2, 0, 3, 1};
    QList<QUuid> readable;
    QList<QUuid> unreadable;
    for (int i = 0; i < 4; ++i) {
        Journal withAudio = settledJournal(State::missing, State::valid);
        withAudio.createdAt = meetingStart().addSecs(hours[i] * 3600);
        makeTrack(writeSession(u"a%1"_s.arg(i), withAudio) + u"/mic.wav"_s, 0.2);
        Journal without = settledJournal(State::missing, State::missing);
        without.createdAt = withAudio.createdAt;
        without.interruptedWhileRecording = true;
        writeSession(u"b%1"_s.arg(i), without);
        readable.append(withAudio.sessionID);
        unreadable.append(without.sessionID);
    }
    const QList<QUuid> readableOrder{readable[1], readable[3], readable[0], readable[2]};
    const QList<QUuid> unreadableOrder{unreadable[1], unreadable[3], unreadable[0], unreadable[2]};

    const InterruptedMeetingSessions found = store.scanInterruptedSessions();
    QList<QUuid> foundReadable;
    for (const RecoverableMeetingSession& session : found.recoverable)
        foundReadable.append(session.journal.sessionID);
    QList<QUuid> foundUnreadable;
    for (const UnreadableMeetingSession& session : found.unreadable)
        foundUnreadable.append(session.journal.sessionID);
    EXPECT_EQ(foundReadable, readableOrder);
    EXPECT_EQ(foundUnreadable, unreadableOrder);
}

// A session without readable audio is owed a note when its manifest holds
// speech, or when a build from this edition's first release on says it was
// interrupted while recording or asked to stop; and never while one of its
// tracks may still be written. The session not owed one gets its line, with
// the track report, and stays as it is.
TEST_F(MeetingInterruptedScan, owesANoteOnlyWhereTheJournalOrTheManifestSaysSo) {
    struct Case {
        const char* name;
        std::optional<QString> appVersion;
        std::optional<bool> interrupted;
        bool stopRequested;
        bool spokenManifest;
        State system;
        std::optional<State> microphone;
        bool owed;
    };
    const Case cases[] = {
        {"0.0.9 interrupted", u"0.0.9"_s, true, false, false, State::missing, State::missing, false},
        {"0.1.0 interrupted", u"0.1.0"_s, true, false, false, State::missing, State::missing, true},
        {"0.1.10 interrupted", u"0.1.10"_s, true, false, false, State::missing, State::missing, true},
        {"0.1.0 stop requested", u"0.1.0"_s, std::nullopt, true, false, State::invalid, State::missing, true},
        {"0.1.0 neither", u"0.1.0"_s, false, false, false, State::missing, State::missing, false},
        {"older build", std::nullopt, true, false, false, State::missing, State::missing, false},
        {"older build with speech", std::nullopt, std::nullopt, false, true, State::invalid, State::invalid, true},
        {"0.0.9 with speech", u"0.0.9"_s, false, false, true, State::invalid, State::invalid, true},
        {"system writing with speech", u"0.1.0"_s, true, true, true, State::writing, State::missing, false},
        {"microphone writing", u"0.1.0"_s, true, false, false, State::unavailable, State::writing, false},
        {"no microphone", u"0.1.0"_s, true, false, false, State::unavailable, std::nullopt, true},
    };
    QMap<QUuid, const Case*> bySession;
    QMap<QUuid, QString> folders;
    for (const Case& c : cases) {
        Journal journal = settledJournal(c.system, c.microphone);
        journal.appVersion = c.appVersion;
        journal.interruptedWhileRecording = c.interrupted;
        if (c.stopRequested)
            journal.stopTrigger = MeetingStopTrigger::userButton;
        const QString folder = writeSession(QString::fromLatin1(c.name).replace(u' ', u'-'), journal);
        if (c.spokenManifest)
            saveTranscript(journal.sessionID, folder, {spokenSegment(u"(silence)"_s), spokenSegment(u"Hi all"_s)});
        else
            saveTranscript(journal.sessionID, folder, {spokenSegment(u"(silence)"_s)});
        bySession.insert(journal.sessionID, &c);
        folders.insert(journal.sessionID, canonical(folder));
    }
    const QMap<QString, QByteArray> before = scanTreeBytes(root.path());

    LogCapture log;
    const InterruptedMeetingSessions found = store.scanInterruptedSessions();
    EXPECT_TRUE(found.recoverable.isEmpty());
    QSet<QUuid> owed;
    for (const UnreadableMeetingSession& session : found.unreadable) {
        owed.insert(session.journal.sessionID);
        EXPECT_EQ(session.folderURL, folders.value(session.journal.sessionID));
        ASSERT_NE(session.transcript, nullptr);
        EXPECT_EQ(session.transcript->sessionID, session.journal.sessionID);
    }
    for (auto it = bySession.cbegin(); it != bySession.cend(); ++it) {
        const Case& c = *it.value();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(owed.contains(it.key()), c.owed);
        const QString prefix = u"[MeetingRecovery] Session "_s + uuidText(it.key()) + u" has no readable audio"_s;
        EXPECT_EQ(log.countStartingWith(prefix), c.owed ? 0 : 1);
    }
    EXPECT_EQ(scanTreeBytes(root.path()), before);
}

// The not-owed line as a whole: the build (or "an older build"), both flags
// spelt out, and the track report after " — ". Each session holds a line of
// its pipeline, so none of them is one that a start left before it recorded.
TEST_F(MeetingInterruptedScan, explainsASessionThatIsNotOwedANote) {
    struct Case {
        std::optional<QString> appVersion;
        std::optional<bool> interrupted;
        bool stopRequested;
        QString detail;
    };
    const Case cases[] = {
        {u"0.0.9"_s, true, false, u"recorded by 0.0.9, interrupted while recording: true, stop requested: false"_s},
        {std::nullopt, std::nullopt, true,
         u"recorded by an older build, interrupted while recording: false, stop requested: true"_s},
        {u"0.1.0"_s, false, false, u"recorded by 0.1.0, interrupted while recording: false, stop requested: false"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        Journal journal = settledJournal(State::missing, State::invalid);
        journal.appVersion = c.appVersion;
        journal.interruptedWhileRecording = c.interrupted;
        if (c.stopRequested)
            journal.stopTrigger = MeetingStopTrigger::appQuit;
        const QString folder = writeSession(uuidText(journal.sessionID), journal);
        writeFileBytes(folder + u"/mic.wav"_s, pcm16WavHeader(0));
        saveTranscript(journal.sessionID, folder, {spokenSegment(u"(silence)"_s)});

        LogCapture log;
        EXPECT_EQ(store.classifyInterruptedSession(folder, journal), std::nullopt);
        EXPECT_EQ(log.lines(), QStringList{u"[MeetingRecovery] Session "_s + uuidText(journal.sessionID) +
                                           u" has no readable audio and is not owed a note ("_s + c.detail +
                                           u") — system=missing system.m4a -, system-recovery.wav -; "
                                           u"mic=invalid mic.wav 44 B (0 samples)"_s});
    }
}

// What the owed session carries: the journal, the manifest's transcript when
// it loads (none when it does not, which only takes away the evidence of
// speech), and the report of both tracks.
TEST_F(MeetingInterruptedScan, describesAnOwedSessionAndItsTracks) {
    Journal journal = settledJournal(State::missing, State::invalid);
    journal.interruptedWhileRecording = true;
    const QString folder = writeSession(u"zoom"_s, journal);
    writeFileBytes(folder + u"/system-recovery.wav"_s, pcm16WavHeader(0));
    writeFileBytes(folder + u"/mic.wav"_s, pcm16WavHeader(0));

    const QString report =
        u"system=missing system.m4a -, system-recovery.wav 44 B (0 samples); mic=invalid mic.wav 44 B (0 samples)"_s;
    std::optional<UnreadableMeetingSession> session = store.classifyInterruptedSession(folder, journal);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->folderURL, folder);
    EXPECT_EQ(session->journal, journal);
    EXPECT_EQ(session->transcript, nullptr);
    EXPECT_EQ(session->trackReport, report);

    saveTranscript(journal.sessionID, folder, {spokenSegment(u"Hello"_s)}, u"Standup"_s);
    session = store.classifyInterruptedSession(folder, journal);
    ASSERT_TRUE(session.has_value());
    ASSERT_NE(session->transcript, nullptr);
    EXPECT_EQ(session->transcript->meetingName, u"Standup"_s);

    // A manifest of another session is no evidence: an older build's session
    // is then owed nothing.
    journal.appVersion.reset();
    saveTranscript(QUuid::createUuid(), folder, {spokenSegment(u"Hello"_s)});
    LogCapture log;
    EXPECT_EQ(store.classifyInterruptedSession(folder, journal), std::nullopt);
    EXPECT_EQ(log.countStartingWith(u"[MeetingRecovery] Session "_s + uuidText(journal.sessionID)), 1);
}

// The report names each file with its size and, for WAV files, the samples
// its header describes; the plain (size − 44) / 2 only where the header
// does not read. A file that cannot be described is its name and " -".
TEST_F(MeetingInterruptedScan, reportsEachTrackFileWithWhatItHolds) {
    REQUIRE_TOOLS(u"sox"_s);
    const QString folder = sessionFolder(u"zoom"_s);
    writeFileBytes(folder + u"/cut-43.wav"_s, QByteArray(43, '\0'));
    writeFileBytes(folder + u"/cut-44.wav"_s, QByteArray(44, '\0'));
    writeFileBytes(folder + u"/cut-45.wav"_s, QByteArray(45, '\0'));
    writeFileBytes(folder + u"/cut-46.wav"_s, QByteArray(46, '\0'));
    writeFileBytes(folder + u"/CUT-100.WAV"_s, QByteArray(100, '\0'));
    writeFileBytes(folder + u"/system.m4a"_s, QByteArray(100, '\0'));
    makeTrack(folder + u"/mic.wav"_s, 0.5);
    makeTrack(folder + u"/system-recovery.wav"_s, 0.5);
    QDir().mkpath(folder + u"/folder.wav"_s);
    TempDir outside;
    writeFileBytes(outside.file(u"elsewhere.wav"_s), QByteArray(46, '\0'));
    QFile::link(outside.file(u"elsewhere.wav"_s), folder + u"/linked.wav"_s);

    struct Case {
        QString path;
        QString entry;
    };
    const qint64 micSize = QFileInfo(folder + u"/mic.wav"_s).size();
    const Case cases[] = {
        {u"cut-43.wav"_s, u"cut-43.wav 43 B (0 samples)"_s},
        {u"cut-44.wav"_s, u"cut-44.wav 44 B (0 samples)"_s},
        {u"cut-45.wav"_s, u"cut-45.wav 45 B (0 samples)"_s},
        {u"cut-46.wav"_s, u"cut-46.wav 46 B (1 samples)"_s},
        {u"CUT-100.WAV"_s, u"CUT-100.WAV 100 B (28 samples)"_s},
        {u"system.m4a"_s, u"system.m4a 100 B"_s},
        // 32-bit floats, 8,000 frames: counted by the header, not as 16-bit.
        {u"mic.wav"_s, u"mic.wav %1 B (8000 samples)"_s.arg(micSize)},
        {u"system-recovery.wav"_s,
         u"system-recovery.wav %1 B (8000 samples)"_s.arg(QFileInfo(folder + u"/system-recovery.wav"_s).size())},
        {u"gone.wav"_s, u"gone.wav -"_s},
        {u"folder.wav"_s, u"folder.wav -"_s},
        {u"linked.wav"_s, u"linked.wav -"_s},
        {u"../zoom/cut-46.wav"_s, u"../zoom/cut-46.wav -"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(store.describeTrackFile(c.path, folder), std::optional(c.entry));
    }
    EXPECT_EQ(store.describeTrackFile(std::nullopt, folder), std::nullopt);
    ASSERT_NE(micSize, 0);
    EXPECT_NE((micSize - 44) / 2, 8000);
}

TEST_F(MeetingInterruptedScan, reportsATrackOnceWhateverItsRecoveryCopy) {
    const QString folder = sessionFolder(u"zoom"_s);
    writeFileBytes(folder + u"/system-recovery.wav"_s, QByteArray(46, '\0'));
    using Record = Journal::TrackRecord;
    const auto record = [](const QString& path, std::optional<QString> recovery, State state) {
        Record track;
        track.relativePath = path;
        track.recoveryRelativePath = std::move(recovery);
        track.state = state;
        return track;
    };
    struct Case {
        const char* name;
        std::optional<Record> track;
        QString report;
    };
    const Case cases[] = {
        {"not requested", std::nullopt, u"mic=not requested"_s},
        {"no copy", record(u"mic.wav"_s, std::nullopt, State::missing), u"mic=missing mic.wav -"_s},
        {"copy of its own", record(u"system.m4a"_s, u"system-recovery.wav"_s, State::invalid),
         u"mic=invalid system.m4a -, system-recovery.wav 46 B (1 samples)"_s},
        {"copy is the file", record(u"system-recovery.wav"_s, u"system-recovery.wav"_s, State::valid),
         u"mic=valid system-recovery.wav 46 B (1 samples)"_s},
        {"planned", record(u"mic.wav"_s, std::nullopt, State::planned), u"mic=planned mic.wav -"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.trackReport(u"mic"_s, c.track, folder), c.report);
    }
}

// A journal that still says "recording" becomes a candidate with the
// lifecycle the inspection gives it, and its reconciled journal is the one on
// disk.
TEST_F(MeetingInterruptedScan, offersARecordingSessionAsTheInspectionLeavesIt) {
    REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
    const Journal journal = interruptedJournal(Lifecycle::recording);
    const QString folder = writeSession(u"zoom"_s, journal);
    makeTrack(folder + u"/system.m4a"_s, 1.0);
    makeTrack(folder + u"/mic.wav"_s, 1.0);

    const InterruptedMeetingSessions found = store.scanInterruptedSessions();
    ASSERT_EQ(found.recoverable.size(), 1);
    const RecoverableMeetingSession& session = found.recoverable[0];
    EXPECT_TRUE(session.journal.lifecycle == Lifecycle::mediaFinalized ||
                session.journal.lifecycle == Lifecycle::needsAttention);
    EXPECT_EQ(session.journal.systemTrack.state, State::valid);
    EXPECT_EQ(session.primaryAudioURL, canonical(folder + u"/system.m4a"_s));
    EXPECT_EQ(session.microphoneAudioURL, std::optional(canonical(folder + u"/mic.wav"_s)));
    EXPECT_EQ(readJournal(folder), session.journal);
}

// A session that no scan owes a note and that holds nothing of the user's
// (a start left it before it recorded) is removed at the scan, with one line,
// and never met again; anything the user might want back keeps the folder
// and its line for good.
TEST_F(MeetingInterruptedScan, removesASessionThatALeftStartHeldNothingInAndKeepsEveryOther) {
    struct Case {
        const char* name;
        std::function<void(Journal&, const QString& folder)> leave;
        bool removed;
    };
    const auto withManifest = [this](const Journal& journal, const QString& folder,
                                     const std::function<void(MeetingTranscript&)>& change) {
        MeetingTranscript transcript;
        transcript.sessionID = journal.sessionID;
        transcript.meetingName = u"Zoom - 2026-12-29 09:00:00"_s;
        transcript.startDate = meetingStart();
        change(transcript);
        MeetingTranscriptStorage(services()).saveManifest(transcript, folder);
    };
    const Case cases[] = {
        {"the journal alone", [](Journal&, const QString&) {}, true},
        {"an empty manifest and empty track files",
         [&](Journal& j, const QString& f) {
             withManifest(j, f, [](MeetingTranscript&) {});
             writeFileBytes(f + u"/system-recovery.wav"_s, pcm16WavHeader(0));
             writeFileBytes(f + u"/system.m4a"_s, QByteArray(44, '\0'));
             writeFileBytes(f + u"/mic.wav"_s, QByteArray());
         },
         true},
        {"temporaries of the journal's and the manifest's writes",
         [](Journal&, const QString& f) {
             writeFileBytes(f + u"/.session.json.0123abcd.tmp"_s, "{");
             writeFileBytes(f + u"/.manifest.json.89abcdef.tmp"_s, "{");
         },
         true},
        {"a compressed track whose crash-safe copy is not there",
         [](Journal&, const QString& f) { writeFileBytes(f + u"/system.m4a"_s, QByteArray(2048, '\x01')); }, false},
        {"a file of someone else's",
         [](Journal&, const QString& f) { writeFileBytes(f + u"/notes.txt"_s, "agenda"); }, false},
        {"a folder in a track's place",
         [](Journal&, const QString& f) { QDir().mkpath(f + u"/mic.wav"_s); }, false},
        {"a marker",
         [&](Journal& j, const QString& f) {
             withManifest(j, f, [](MeetingTranscript& t) { t.addMarker(std::nullopt, 0.2, meetingStart()); });
         },
         false},
        {"notes", [&](Journal& j, const QString& f) { withManifest(j, f, [](MeetingTranscript& t) { t.notes = u"Q3"_s; }); },
         false},
        {"a manifest that does not read",
         [](Journal&, const QString& f) { writeFileBytes(f + u"/manifest.json"_s, "{ not json"); }, false},
        {"a build from before the first release",
         [](Journal& j, const QString&) { j.appVersion = u"0.0.9"_s; }, false},
        {"a build that journals no version", [](Journal& j, const QString&) { j.appVersion.reset(); }, false},
        {"bytes past a header in a track that does not read",
         [](Journal&, const QString& f) { writeFileBytes(f + u"/mic.wav"_s, QByteArray(60, '\x7f')); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal = interruptedJournal(Lifecycle::preparing);
        journal.systemTrack.state = State::planned;
        journal.microphoneTrack->state = State::planned;
        const QString folder = sessionFolder(u"zoom-2026-12-29-090000-"_s + uuidText(journal.sessionID).left(8).toLower());
        c.leave(journal, folder);
        writeJournal(journal, folder);

        LogCapture log;
        const InterruptedMeetingSessions found = store.scanInterruptedSessions();
        EXPECT_TRUE(found.recoverable.isEmpty());
        EXPECT_TRUE(found.unreadable.isEmpty());
        const QString session = uuidText(journal.sessionID);
        EXPECT_EQ(QFileInfo::exists(folder), !c.removed);
        EXPECT_EQ(log.countStartingWith(u"[MeetingRecovery] Removed session "_s + session + u": its start ended "
                                        u"before anything was recorded — system="_s),
                  c.removed ? 1 : 0);
        EXPECT_EQ(log.countStartingWith(u"[MeetingRecovery] Session "_s + session + u" has no readable audio"_s),
                  c.removed ? 0 : 1);

        LogCapture again;
        store.scanInterruptedSessions();
        EXPECT_EQ(again.countStartingWith(u"[MeetingRecovery] Session "_s + session), c.removed ? 0 : 1);
        QDir(folder).removeRecursively();
    }
}

// A session folder a start made but wrote no journal into (or only a cut-off
// temporary of one) is removed, with a count; a folder that is not named as
// the store names a session's, or that lies outside a day folder, or that
// holds anything else, is left alone and unsaid.
TEST_F(MeetingInterruptedScan, removesTheSessionFoldersOfStartsThatNeverWroteTheirJournal) {
    const QString empty = sessionFolder(u"zoom-2026-12-29-090000-0123abcd"_s);
    const QString cutOff = sessionFolder(u"meeting-2026-12-29-091500-89abcdef"_s);
    writeFileBytes(cutOff + u"/.session.json.00c0ffee.tmp"_s, "{\"version\"");
    const QString ownName = sessionFolder(u"holiday"_s);
    const QString withAFile = sessionFolder(u"zoom-2026-12-29-093000-fedcba98"_s);
    writeFileBytes(withAFile + u"/photo.jpg"_s, "jpeg");
    const QString notADay = root.file(u"photos/zoom-2026-12-29-090000-01234567"_s);
    QDir().mkpath(notADay);

    LogCapture log;
    EXPECT_EQ(store.scanInterruptedSessions(), InterruptedMeetingSessions{});
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_FALSE(QFileInfo::exists(cutOff));
    EXPECT_TRUE(QFileInfo::exists(ownName));
    EXPECT_TRUE(QFileInfo::exists(withAFile + u"/photo.jpg"_s));
    EXPECT_TRUE(QFileInfo::exists(notADay));
    EXPECT_EQ(log.lines(),
              QStringList{u"[MeetingRecovery] Removed 2 session folder(s) left by a start before it wrote its journal"_s});

    LogCapture again;
    store.scanInterruptedSessions();
    EXPECT_EQ(again.lines(), QStringList{});
}
