#include "InterruptedSessionFixture.h"

#include "library/media/MediaFileProbe.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <QFileInfo>

#include <cerrno>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Reattach = MeetingSessionStore::PendingMicrophoneReattachResult;

// The program's probe, with a hook that runs while a track is being opened:
// another writer acting on the folder during the inspection.
class ReattachHookedProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> length(const QString& path) const override {
        if (duringInspection)
            duringInspection();
        return MediaFileProbe::shared().length(path);
    }
    std::function<void()> duringInspection;
};

QString reattachUpperText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

class MeetingMicrophoneReattach : public InterruptedSessionFixture {
protected:
    // 2 s of float samples cut to their first second after a header that
    // still counts both, as a writer killed mid-file leaves "mic.wav".
    static constexpr qint64 kCutFrames = 16'000;
    static constexpr double kCutSeconds = 1.0;

    // A committed meeting whose microphone track was still being written at
    // its stop, with its manifest (no microphone yet) and, unless told
    // otherwise, a cut "mic.wav".
    Journal committedSession(const QString& name, bool withMicrophoneFile = true) {
        const QString folder = sessionFolder(name);
        Journal journal = interruptedJournal(Journal::Lifecycle::messageCommitted, Journal::kCurrentVersion);
        journal.systemTrack.state = Journal::TrackState::valid;
        writeJournal(journal, folder);
        MeetingTranscript transcript;
        transcript.sessionID = journal.sessionID;
        transcript.meetingName = u"Zoom - 2026-12-29 09:00:00"_s;
        transcript.appName = u"Zoom"_s;
        transcript.startDate = meetingStart();
        transcript.segments = {{QUuid::createUuid(), SpeakerLabel::remote(), 0, 1, u"Hello there."_s, std::nullopt}};
        store.saveManifest(transcript, folder);
        // The committed system track is only located by the manifest's
        // track lookup, never inspected here: a stand-in will do. Without
        // it the microphone would become the meeting's primary track.
        writeBytes(folder + u"/system.m4a"_s, QByteArray(64, 'x'));
        if (withMicrophoneFile)
            makeCutMicrophone(folder + u"/mic.wav"_s);
        return journal;
    }
    static void makeCutMicrophone(const QString& path) {
        makeTrack(path, 2.0);
        cutTo(path, QFileInfo(path).size() - kCutFrames * 4);
    }
    QString folderOf(const QString& name) const { return root.file(u"2026-12-29/"_s + name); }
    static QByteArray bytesOf(const QString& path) { return readFileBytes(path); }
    // The journal after a re-attach with the parts the re-attach must not
    // touch: everything but the microphone track and the stamp.
    static Journal withoutReattachedParts(Journal journal) {
        journal.microphoneTrack.reset();
        journal.updatedAt = QDateTime();
        return journal;
    }
    QDateTime clockNow() const { return QDateTime::fromSecsSinceEpoch(qint64(clock.nowSeconds()), QTimeZone::utc()); }

    static MeetingTrackCaptureReceipt checkpointReceipt() {
        MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"Built-in Microphone"_s);
        receipt.transport.firstCallbackOffsetSeconds = 0.0;
        receipt.transport.lastCallbackEndOffsetSeconds = kCutSeconds;
        receipt.transport.callbackBufferCount = 100;
        receipt.transport.normalizedSampleCount = kCutFrames;
        receipt.transport.writerAcceptedBufferCount = 100;
        receipt.acoustic.peak = 0.5f;
        return receipt;
    }
};

} // namespace

// Anything but a committed meeting whose microphone is still "writing" is
// left exactly as it is: no journal write, no inspection (the cut file keeps
// its stale header), no line.
TEST_F(MeetingMicrophoneReattach, leavesEverySessionThatIsNotPendingUntouched) {
    REQUIRE_TOOLS(u"sox"_s);
    struct Case {
        const char* name;
        std::function<void(Journal&)> change;
        std::optional<QByteArray> rawJournal;
        bool removeJournal = false;
    };
    const Case cases[] = {
        {"not yet committed", [](Journal& j) { j.lifecycle = Journal::Lifecycle::mediaFinalized; }, {}},
        {"needs attention", [](Journal& j) { j.lifecycle = Journal::Lifecycle::needsAttention; }, {}},
        {"already valid", [](Journal& j) { j.microphoneTrack->state = Journal::TrackState::valid; }, {}},
        {"closed", [](Journal& j) { j.microphoneTrack->state = Journal::TrackState::closed; }, {}},
        {"no microphone", [](Journal& j) { j.microphoneTrack.reset(); }, {}},
        {"undecodable journal", {}, QByteArray("{\"sessionID\": 7")},
        {"journal of another shape", {}, QByteArray("[]")},
        {"no journal", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'-');
        Journal journal = committedSession(name);
        const QString folder = folderOf(name);
        if (c.change) {
            c.change(journal);
            writeJournal(journal, folder);
        }
        if (c.rawJournal)
            writeBytes(folder + u"/session.json"_s, *c.rawJournal);
        if (c.removeJournal)
            QFile::remove(folder + u"/session.json"_s);
        const QByteArray journalBefore = bytesOf(folder + u"/session.json"_s);
        const QByteArray manifestBefore = bytesOf(folder + u"/manifest.json"_s);
        const QByteArray micBefore = bytesOf(folder + u"/mic.wav"_s);
        const int renamesBefore = ops.count(FileOps::Op::rename);
        LogCapture log;

        EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::notPending);

        EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBefore);
        EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBefore);
        EXPECT_EQ(bytesOf(folder + u"/mic.wav"_s), micBefore);
        EXPECT_EQ(ops.count(FileOps::Op::rename), renamesBefore);
        EXPECT_EQ(log.countStartingWith(u"[MeetingStorage]"_s), 0);
    }
}

// While the session still captures or waits for its microphone writer the
// file may still grow: nothing is read or written. Once the coordinator
// takes it out of the set, the next call settles it.
TEST_F(MeetingMicrophoneReattach, waitsForTheWriterThenReattachesOnTheNextCall) {
    REQUIRE_TOOLS(u"sox"_s);
    const Journal journal = committedSession(u"Zoom"_s);
    const QString folder = folderOf(u"Zoom"_s);
    const QByteArray journalBefore = bytesOf(folder + u"/session.json"_s);
    const QByteArray micBefore = bytesOf(folder + u"/mic.wav"_s);
    const int renamesBefore = ops.count(FileOps::Op::rename);
    LogCapture log;

    store.insertWriterPendingSession(journal.sessionID);
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::stillQuarantined);
    store.removeWriterPendingSession(journal.sessionID);
    store.insertActiveCaptureSession(journal.sessionID);
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::stillQuarantined);
    EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBefore);
    EXPECT_EQ(bytesOf(folder + u"/mic.wav"_s), micBefore);
    EXPECT_EQ(ops.count(FileOps::Op::rename), renamesBefore);
    EXPECT_EQ(log.countStartingWith(u"[MeetingStorage]"_s), 0);

    store.removeActiveCaptureSession(journal.sessionID);
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::reattached);
    EXPECT_EQ(readJournal(folder).microphoneTrack->state, Journal::TrackState::valid);
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Re-attached pending mic track for "_s +
                                       reattachUpperText(journal.sessionID)});
}

// A readable file joins the meeting: the track records what the repaired
// file holds, its receipt is brought up to date (a receipt taken while the
// writer was open first says the writer was cut off; a track without one
// gets a receipt of the file alone), the journal is stamped, and the
// manifest is saved with the microphone track.
TEST_F(MeetingMicrophoneReattach, recordsAReadableFileAsValidAndGivesItToTheManifest) {
    REQUIRE_TOOLS(u"sox"_s);
    const auto inspected = [](MeetingTrackWriterState writer, qint64 bytes) {
        MeetingTrackFileReceipt file;
        file.writerState = writer;
        file.byteCount = bytes;
        file.decodedSampleFrameCount = kCutFrames;
        file.decodedSampleRate = 16000.0;
        file.decodedDurationSeconds = kCutSeconds;
        file.recoverySource = MeetingTrackRecoverySource::primary;
        return file;
    };
    struct Case {
        const char* name;
        std::optional<MeetingTrackCaptureReceipt> receipt;
        // The receipt expected, given the byte count of the cut file.
        std::function<MeetingTrackCaptureReceipt(qint64)> expected;
    };
    MeetingTrackCaptureReceipt writing = checkpointReceipt();
    writing.file = MeetingTrackFileReceipt{MeetingTrackWriterState::writing, 999, 8, 16000.0, 0.5,
                                           MeetingTrackRecoverySource::primary};
    MeetingTrackCaptureReceipt noFile = checkpointReceipt();
    // Without the interruption rule the capture's word would make this a
    // finished writer, and the track complete.
    noFile.captureWriterState = MeetingTrackWriterState::finished;
    MeetingTrackCaptureReceipt finished = checkpointReceipt();
    finished.file = MeetingTrackFileReceipt{MeetingTrackWriterState::finished, 999, 8, 16000.0, 0.5,
                                            MeetingTrackRecoverySource::primary};
    const Case cases[] = {
        {"no receipt", std::nullopt,
         [&](qint64 bytes) {
             MeetingTrackCaptureReceipt fresh;
             fresh.requested = true;
             fresh.transport = MeetingTrackTransportReceipt::empty();
             fresh.file = inspected(MeetingTrackWriterState::interrupted, bytes);
             fresh.coverage = MeetingTrackCoverage::legacyUnknown;
             return fresh;
         }},
        {"receipt of an open writer", writing,
         [&](qint64 bytes) {
             MeetingTrackCaptureReceipt r = writing;
             r.file = inspected(MeetingTrackWriterState::interrupted, bytes);
             r.coverage = MeetingTrackCoverage::incomplete;
             return r;
         }},
        {"receipt without file facts", noFile,
         [&](qint64 bytes) {
             MeetingTrackCaptureReceipt r = noFile;
             r.file = inspected(MeetingTrackWriterState::interrupted, bytes);
             r.coverage = MeetingTrackCoverage::incomplete;
             return r;
         }},
        {"receipt of a finished writer", finished,
         [&](qint64 bytes) {
             MeetingTrackCaptureReceipt r = finished;
             r.file = inspected(MeetingTrackWriterState::finished, bytes);
             r.coverage = MeetingTrackCoverage::complete;
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'-');
        Journal journal = committedSession(name);
        const QString folder = folderOf(name);
        journal.microphoneTrack->captureReceipt = c.receipt;
        writeJournal(journal, folder);
        const qint64 cutBytes = QFileInfo(folder + u"/mic.wav"_s).size();
        LogCapture log;

        EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::reattached);

        const Journal after = readJournal(folder);
        ASSERT_TRUE(after.microphoneTrack.has_value());
        const Journal::TrackRecord& track = *after.microphoneTrack;
        EXPECT_EQ(track.state, Journal::TrackState::valid);
        EXPECT_EQ(track.byteCount, cutBytes);
        EXPECT_EQ(track.duration, kCutSeconds);
        EXPECT_EQ(track.relativePath, u"mic.wav"_s);
        EXPECT_EQ(track.captureReceipt, c.expected(cutBytes));
        EXPECT_EQ(after.updatedAt, clockNow());
        EXPECT_EQ(withoutReattachedParts(after), withoutReattachedParts(journal));
        // The header now counts what the file holds.
        EXPECT_EQ(wavFileSampleFrameCount(folder + u"/mic.wav"_s, ops), kCutFrames);
        const MeetingTranscriptData manifest = readMeetingManifest(folder, ops);
        EXPECT_TRUE(manifest.hasMicTrack);
        EXPECT_EQ(manifest.segments.size(), 1);
        EXPECT_EQ(store.loadTranscript(journal.sessionID)->micAudioURL,
                  QFileInfo(folder + u"/mic.wav"_s).canonicalFilePath());
        EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Re-attached pending mic track for "_s +
                                           reattachUpperText(journal.sessionID)});
    }
}

// A file that is not there, or not audio, is recorded as what it is, once:
// the journal says so, the manifest keeps no microphone, the track's
// earlier figures stay.
TEST_F(MeetingMicrophoneReattach, recordsAMissingOrUndecodableFileAndLeavesTheManifest) {
    REQUIRE_TOOLS(u"sox"_s);
    MeetingTrackCaptureReceipt writing = checkpointReceipt();
    writing.file = MeetingTrackFileReceipt{MeetingTrackWriterState::writing, 999, 8, 16000.0, 0.5,
                                           MeetingTrackRecoverySource::primary};
    struct Case {
        const char* name;
        QString relativePath;
        // What lies at the path: nothing, these bytes, or (with `audioAtPath`)
        // a readable recording, which an unsafe path must never reach.
        std::optional<QByteArray> fileBytes;
        bool audioAtPath = false;
        bool soxFileCutToHeader = false;
        std::optional<MeetingTrackCaptureReceipt> receipt;
        Journal::TrackState expected = Journal::TrackState::missing;
    };
    const QByteArray text("not audio at all, only text");
    const Case cases[] = {
        {"no file", u"mic.wav"_s, std::nullopt, false, false, std::nullopt, Journal::TrackState::missing},
        {"path out of the folder", u"../mic.wav"_s, std::nullopt, true, false, std::nullopt,
         Journal::TrackState::missing},
        {"path into a subfolder", u"sub/mic.wav"_s, std::nullopt, true, false, std::nullopt,
         Journal::TrackState::missing},
        {"not audio", u"mic.wav"_s, text, false, false, std::nullopt, Journal::TrackState::invalid},
        {"header without samples", u"mic.wav"_s, std::nullopt, false, true, std::nullopt,
         Journal::TrackState::invalid},
        {"not audio with a receipt", u"mic.wav"_s, text, false, false, writing, Journal::TrackState::invalid},
        {"no file with a receipt", u"mic.wav"_s, std::nullopt, false, false, writing, Journal::TrackState::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'-');
        Journal journal = committedSession(name, false);
        const QString folder = folderOf(name);
        journal.microphoneTrack->relativePath = c.relativePath;
        journal.microphoneTrack->byteCount = 4242;
        journal.microphoneTrack->duration = 2.5;
        journal.microphoneTrack->captureReceipt = c.receipt;
        writeJournal(journal, folder);
        const QString path = folder + u'/' + c.relativePath;
        if (c.fileBytes)
            writeBytes(path, *c.fileBytes);
        if (c.audioAtPath) {
            QDir().mkpath(QFileInfo(path).path());
            makeCutMicrophone(path);
        }
        if (c.soxFileCutToHeader) {
            makeTrack(path, 1.0);
            cutTo(path, 44);
        }
        const QByteArray manifestBefore = bytesOf(folder + u"/manifest.json"_s);
        LogCapture log;

        EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::unreadable);

        const Journal after = readJournal(folder);
        const Journal::TrackRecord& track = *after.microphoneTrack;
        EXPECT_EQ(track.state, c.expected);
        EXPECT_EQ(track.byteCount, 4242);
        EXPECT_EQ(track.duration, 2.5);
        EXPECT_EQ(after.updatedAt, clockNow());
        ASSERT_TRUE(track.captureReceipt.has_value());
        ASSERT_TRUE(track.captureReceipt->file.has_value());
        const MeetingTrackFileReceipt& file = *track.captureReceipt->file;
        EXPECT_EQ(file.recoverySource, MeetingTrackRecoverySource::none);
        EXPECT_FALSE(file.byteCount.has_value());
        EXPECT_FALSE(file.decodedSampleFrameCount.has_value());
        EXPECT_FALSE(file.decodedDurationSeconds.has_value());
        if (c.receipt) {
            EXPECT_EQ(file.writerState, MeetingTrackWriterState::interrupted);
            EXPECT_EQ(track.captureReceipt->coverage, c.expected == Journal::TrackState::invalid
                                                           ? MeetingTrackCoverage::invalid
                                                           : MeetingTrackCoverage::missing);
            EXPECT_EQ(track.captureReceipt->sourceDisplayName, u"Built-in Microphone"_s);
        } else {
            EXPECT_EQ(file.writerState, MeetingTrackWriterState::failed);
            EXPECT_EQ(track.captureReceipt->coverage, MeetingTrackCoverage::legacyUnknown);
            EXPECT_EQ(track.captureReceipt->transport, MeetingTrackTransportReceipt::empty());
        }
        EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBefore);
        EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Pending mic track for "_s +
                                           reattachUpperText(journal.sessionID) +
                                           u" closed unreadable — recorded as "_s + rawText(c.expected)});
        // Recorded once: it is no longer pending.
        EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::notPending);
    }
}

// A journal that cannot be written leaves the track pending and both files
// as they were, so the next load tries again; a manifest that cannot be
// saved leaves a journal that already records the file.
TEST_F(MeetingMicrophoneReattach, keepsTheFilesWholeWhenAWriteFails) {
    REQUIRE_TOOLS(u"sox"_s);
    const Journal journal = committedSession(u"Zoom"_s);
    const QString folder = folderOf(u"Zoom"_s);
    const QString sessionText = reattachUpperText(journal.sessionID);
    const QByteArray journalBefore = bytesOf(folder + u"/session.json"_s);
    const QByteArray manifestBefore = bytesOf(folder + u"/manifest.json"_s);
    LogCapture log;

    // The journal's rename is the call's first.
    ops.failNext(FileOps::Op::rename, ENOSPC);
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::stillQuarantined);
    EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBefore);
    EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBefore);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_EQ(log.lines(),
              QStringList{u"[MeetingStorage] Pending mic re-attach could not persist the journal for "_s + sessionText});

    log.clear();
    ops.clearFaults();
    // The journal lands; the manifest's rename after it fails.
    ops.failNext(FileOps::Op::rename, EIO, 1);
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::reattached);
    const Journal after = readJournal(folder);
    EXPECT_EQ(after.microphoneTrack->state, Journal::TrackState::valid);
    EXPECT_EQ(after.microphoneTrack->duration, kCutSeconds);
    EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBefore);
    EXPECT_EQ(log.lines(),
              (QStringList{u"[MeetingStorage] Pending mic re-attach: manifest save failed "
                           u"The meeting files could not be saved"_s,
                           u"[MeetingStorage] Re-attached pending mic track for "_s + sessionText}));
}

// A manifest that cannot be loaded is left alone without a word; the
// journal records the file all the same.
TEST_F(MeetingMicrophoneReattach, reattachesWithoutAManifestToUpdate) {
    REQUIRE_TOOLS(u"sox"_s);
    const Journal journal = committedSession(u"Zoom"_s);
    const QString folder = folderOf(u"Zoom"_s);
    writeBytes(folder + u"/manifest.json"_s, "{ not a manifest");
    LogCapture log;

    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::reattached);
    EXPECT_EQ(readJournal(folder).microphoneTrack->state, Journal::TrackState::valid);
    EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), QByteArray("{ not a manifest"));
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Re-attached pending mic track for "_s +
                                       reattachUpperText(journal.sessionID)});
}

// Another writer that claims the folder while the file is inspected holds
// the newer journal: the re-attach writes nothing and says so, and a later
// call settles the track.
TEST_F(MeetingMicrophoneReattach, givesWayToAWriterWithANewerGeneration) {
    REQUIRE_TOOLS(u"sox"_s);
    const Journal journal = committedSession(u"Zoom"_s);
    const QString folder = folderOf(u"Zoom"_s);
    ReattachHookedProbe probe;
    MeetingTranscriptStorage::Services hooked = services();
    hooked.trackProbe = &probe;
    MeetingTranscriptStorage probingStore(hooked);
    probe.duringInspection = [&] { generations.next(folder); };
    const QByteArray journalBefore = bytesOf(folder + u"/session.json"_s);
    const QByteArray manifestBefore = bytesOf(folder + u"/manifest.json"_s);
    LogCapture log;

    EXPECT_EQ(probingStore.reattachPendingMicrophoneTrack(folder), Reattach::stillQuarantined);
    EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalBefore);
    EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestBefore);
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Pending mic re-attach could not persist the journal for "_s +
                                       reattachUpperText(journal.sessionID)});

    probe.duringInspection = {};
    EXPECT_EQ(probingStore.reattachPendingMicrophoneTrack(folder), Reattach::reattached);
    EXPECT_EQ(readJournal(folder).microphoneTrack->state, Journal::TrackState::valid);
}

// The texts a pending journal holds may be written with escapes: it is
// still pending.
TEST_F(MeetingMicrophoneReattach, readsAPendingJournalWrittenWithEscapes) {
    REQUIRE_TOOLS(u"sox"_s);
    const Journal journal = committedSession(u"Zoom"_s);
    const QString folder = folderOf(u"Zoom"_s);
    QByteArray bytes = bytesOf(folder + u"/session.json"_s);
    ASSERT_TRUE(bytes.contains("\"messageCommitted\"") && bytes.contains("\"writing\""));
    bytes.replace("\"messageCommitted\"", "\"\\u006dessageCommitted\"");
    bytes.replace("\"writing\"", "\"\\u0077riting\"");
    writeBytes(folder + u"/session.json"_s, bytes);
    ASSERT_EQ(readJournal(folder), journal);

    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::reattached);
    EXPECT_EQ(readJournal(folder).microphoneTrack->state, Journal::TrackState::valid);
}

// Settled once: a second call finds nothing pending and writes nothing.
TEST_F(MeetingMicrophoneReattach, aSecondCallAfterAReattachChangesNothing) {
    REQUIRE_TOOLS(u"sox"_s);
    committedSession(u"Zoom"_s);
    const QString folder = folderOf(u"Zoom"_s);
    ASSERT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::reattached);
    const QByteArray journalAfter = bytesOf(folder + u"/session.json"_s);
    const QByteArray manifestAfter = bytesOf(folder + u"/manifest.json"_s);
    const QByteArray micAfter = bytesOf(folder + u"/mic.wav"_s);
    const int renames = ops.count(FileOps::Op::rename);
    clock.advance(60.0);
    LogCapture log;

    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::notPending);
    store.reattachPendingMicrophoneTracks();
    EXPECT_EQ(bytesOf(folder + u"/session.json"_s), journalAfter);
    EXPECT_EQ(bytesOf(folder + u"/manifest.json"_s), manifestAfter);
    EXPECT_EQ(bytesOf(folder + u"/mic.wav"_s), micAfter);
    EXPECT_EQ(ops.count(FileOps::Op::rename), renames);
    EXPECT_EQ(log.countStartingWith(u"[MeetingStorage]"_s), 0);
}

// The load's pass over every folder settles the pending ones and leaves the
// rest; without a meetings folder it does nothing at all.
TEST_F(MeetingMicrophoneReattach, thePassOverAllFoldersSettlesOnlyPendingSessions) {
    REQUIRE_TOOLS(u"sox"_s);
    const Journal pending = committedSession(u"pending"_s);
    const Journal waiting = committedSession(u"waiting"_s);
    Journal uncommitted = committedSession(u"uncommitted"_s);
    uncommitted.lifecycle = Journal::Lifecycle::mediaFinalized;
    writeJournal(uncommitted, folderOf(u"uncommitted"_s));
    store.insertWriterPendingSession(waiting.sessionID);
    LogCapture log;

    store.reattachPendingMicrophoneTracks();

    EXPECT_EQ(readJournal(folderOf(u"pending"_s)).microphoneTrack->state, Journal::TrackState::valid);
    EXPECT_EQ(readJournal(folderOf(u"waiting"_s)).microphoneTrack->state, Journal::TrackState::writing);
    EXPECT_EQ(readJournal(folderOf(u"uncommitted"_s)), uncommitted);
    EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Re-attached pending mic track for "_s +
                                       reattachUpperText(pending.sessionID)});

    for (const bool folderGiven : {false, true}) {
        SCOPED_TRACE(folderGiven ? "meetings folder not there" : "no meetings folder");
        FaultInjectingFileOps noFolderOps;
        const QString absent = root.file(u"absent/Meetings"_s);
        MeetingTranscriptStorage noFolderStore(MeetingTranscriptStorage::Services{
            .meetingAudioFolder = [&]() -> std::optional<QString> {
                if (folderGiven)
                    return absent;
                return std::nullopt;
            },
            .libraryFolder = {},
            .files = noFolderOps,
            .generations = &generations,
        });
        log.clear();
        noFolderStore.reattachPendingMicrophoneTracks();
        if (!folderGiven) {
            EXPECT_TRUE(noFolderOps.calls().empty());
        }
        EXPECT_EQ(noFolderOps.count(FileOps::Op::mkdir), 0);
        EXPECT_EQ(noFolderOps.count(FileOps::Op::rename), 0);
        EXPECT_FALSE(QFileInfo::exists(root.file(u"absent"_s)));
        EXPECT_TRUE(log.lines().isEmpty());
    }
}
