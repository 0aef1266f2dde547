/*
 * Runs store.inspectRecoverableSession on journals of interrupted sessions and checks how it
 * reconciles them with the track files found in the folder. Audio sources are made once and copied
 * under the names a journal refers to; a case then alters the journal, and the shared helper
 * writes, inspects and reads it back. The result is judged on each track's state and capture
 * receipt, on live window coverage, and on the lifecycle, transcription state and error text that
 * follow from them. The last tests cover repetition, failed writes and competition with other
 * writers of the folder. Setup writes have to precede the log capture and the fault or rename
 * baselines, or they would be counted as the inspection's.
 */
#include "InterruptedSessionFixture.h"

#include "meeting/store/MeetingTrackCaptureReceipt.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;
using InspectedWindow = Journal::LiveTranscriptionWindow;
using InspectedLifecycle = Journal::Lifecycle;
using InspectedTranscription = Journal::TranscriptionState;
using InspectedTrackState = Journal::TrackState;
using InspectedCoverage = MeetingTrackCoverage;
using InspectedWriter = MeetingTrackWriterState;
using InspectedSource = MeetingTrackRecoverySource;

// The texts are compared whole with lastError. They also tell apart causes that share a lifecycle:
// short windows, an incomplete track and missing audio all end in needsAttention.
const QString kInspectionWindowsText = u"Recovered meeting media has incomplete live transcription window coverage"_s;
const QString kInspectionIncompleteText =
    u"Recovered readable meeting media, but one or more requested tracks is incomplete"_s;
// This text and the next can stand beside a finalized session: lastError then tells how the audio
// was obtained, not that the recovery failed.
const QString kInspectionCrashSafeText = u"Recovered interrupted system audio from crash-safe PCM"_s;
const QString kInspectionMicrophoneOnlyText = u"Recovered interrupted meeting with microphone audio only"_s;
const QString kInspectionNoAudioText = u"Interrupted meeting has no decoder-readable audio track"_s;

// The receipt a capture leaves for a track of `seconds` that every buffer
// reached: callbacks from 0 to the end of a session of that length.
MeetingTrackCaptureReceipt inspectionWholeReceipt(double seconds, InspectedWriter writer) {
    // The counts follow from the length: 2 s gives 200 buffers and 32000 samples. Accepted buffers
    // equal callback buffers, so a test that wants a loss has to add dropped buffers itself.
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"Zoom"_s);
    receipt.transport.firstCallbackOffsetSeconds = 0;
    receipt.transport.lastCallbackEndOffsetSeconds = seconds;
    receipt.transport.sessionDurationAtCheckpointSeconds = seconds;
    receipt.transport.callbackBufferCount = qint64(seconds * 100);
    receipt.transport.normalizedSampleCount = qint64(seconds * 16000);
    receipt.transport.writerAcceptedBufferCount = qint64(seconds * 100);
    MeetingTrackFileReceipt file;
    file.writerState = writer;
    // The file part is attached explicitly with the given writer state. Tests change that state to
    // stand for a writer that had not finished.
    receipt.file = file;
    return receipt;
}

// Live windows of 30 s at 16 kHz, back to back from sample 0 to `seconds`.
QList<InspectedWindow> inspectionWindowsTo(double seconds) {
    // The last window is cut at the end: 85 s gives 0 to 480000, 480000 to 960000 and 960000 to
    // 1360000. A length of 0 gives an empty list.
    QList<InspectedWindow> windows;
    const qint64 end = qint64(seconds * 16000);
    for (qint64 start = 0; start < end; start += 30 * 16000)
        windows.append(
            InspectedWindow{start, std::min(end, start + 30 * 16000), 16000, InspectedWindow::Terminal::speech});
    return windows;
}

// The form in which the log line names a session, upper case and without braces; QUuid's own text
// is lower case, so the exact comparison needs the conversion.
QString inspectionUuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Another writer that claims the session folder in the moment the
// inspection reads the time, between its own claim and its write.
class FolderClaimingClock final : public Clock {
public:
    // The time is read while the inspection is preparing its write, which makes this call a hook
    // into that moment without threads. The callback finishes before the time is returned, so the
    // claim is in place when the inspection goes on.
    double nowSeconds() const override {
        // The callback is taken out before it runs, so it happens once however often the time is
        // read, and a read from within it would not recurse.
        if (claim)
            std::exchange(claim, {})();
        return 1'798'538'400.0;
    }
    double monotonicSeconds() const override { return 1000.0; }
    // Mutable because the clock is read through a const method that has to clear it.
    mutable std::function<void()> claim;
};

// Adds to the interrupted-session fixture real audio files and journals that start out consistent
// with them, so a case needs to spoil just the one thing it is about.
class MeetingSessionInspection : public InterruptedSessionFixture {
protected:
    void SetUp() override {
        // The track sources are encoded by these tools, and nearly every case copies at least one
        // of them.
        REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
        // Past the whole second: the file keeps whole seconds only.
        clock.setNowSeconds(1'798'538'400.75);
    }

    // The track files the cases copy into their folders, made once.
    struct Sources {
        // Lengths are chosen to match the receipts: 2 s for the normal tracks, 1 s for a copy that
        // falls short of a 2 s session, 30 s and 100 s for the window rules. The directory is a
        // member and so exists before this body runs.
        Sources() {
            makeTrack(path(u"system.m4a"_s), 2.0);
            makeTrack(path(u"cut.m4a"_s), 2.0);
            // Half of an MPEG-4 file is left without its index, so it exists on disk but cannot be
            // decoded. That gives the cases an invalid track as opposed to a missing one.
            cutTo(path(u"cut.m4a"_s), QFileInfo(path(u"cut.m4a"_s)).size() / 2);
            makeTrack(path(u"system-recovery.wav"_s), 2.0);
            makeTrack(path(u"short-recovery.wav"_s), 1.0);
            makeTrack(path(u"mic.wav"_s), 2.0);
            makeTrack(path(u"30s-mic.wav"_s), 30.0);
            makeTrack(path(u"100s-mic.wav"_s), 100.0);
        }
        QString path(const QString& name) const { return dir.file(name); }
        TempDir dir;
    };
    // Encoding happens at the first call and serves the later tests of the run too. What is
    // returned is const and the tests work on copies, so one case cannot spoil a source for
    // another.
    static const Sources& sources() {
        static const Sources made;
        return made;
    }

    // A session folder holding copies of the named sources: {source, name}.
    QString folderWith(const QString& name, const QList<std::pair<QString, QString>>& files) {
        const QString folder = sessionFolder(name);
        // QFile::copy does not overwrite an existing target, so a folder name used twice would
        // fail here. Callers number their folders for that reason.
        for (const auto& [source, target] : files)
            EXPECT_TRUE(QFile::copy(sources().path(source), folder + u'/' + target)) << target.toStdString();
        return folder;
    }

    // A two-track session cut off while recording, both tracks whole for 2 s
    // and covered by their live windows, its text still live.
    static Journal twoTrackJournal(InspectedLifecycle lifecycle = InspectedLifecycle::recording) {
        // Valid in every respect but the lifecycle: receipts, windows and the 2 s files agree.
        // Left unaltered, with its files in place, it is finalized with pending transcription.
        Journal journal = interruptedJournal(lifecycle);
        journal.transcriptionState = InspectedTranscription::live;
        // A leftover text that the inspection must replace, or clear when there is nothing to
        // report. Cases expecting no error would fail if it survived.
        journal.lastError = u"An earlier inspection's text"_s;
        journal.systemTrack.captureReceipt = inspectionWholeReceipt(2, InspectedWriter::finished);
        journal.systemTrack.liveTranscriptionWindows = inspectionWindowsTo(2);
        journal.microphoneTrack->captureReceipt = inspectionWholeReceipt(2, InspectedWriter::finished);
        // The microphone's receipt carries no source name, while the system's keeps the
        // application's, as the receipts built for older journals are expected to do too.
        journal.microphoneTrack->captureReceipt->sourceDisplayName.reset();
        journal.microphoneTrack->liveTranscriptionWindows = inspectionWindowsTo(2);
        return journal;
    }

    // A session whose system audio was never captured: only "mic.wav".
    static Journal microphoneOnlyJournal(double seconds, int version) {
        // The version is a parameter because window coverage is checked from version 3 on. No live
        // windows are set for the microphone, so a test that wants it covered has to add them.
        Journal journal = interruptedJournal(InspectedLifecycle::recording, version);
        journal.systemTrack.state = InspectedTrackState::unavailable;
        journal.systemTrack.recoveryRelativePath.reset();
        // The system writer never started, which goes with the unavailable state. The recovery
        // path is removed above so that no crash-safe copy is expected either.
        journal.systemTrack.captureReceipt = inspectionWholeReceipt(seconds, InspectedWriter::notStarted);
        journal.microphoneTrack->captureReceipt = inspectionWholeReceipt(seconds, InspectedWriter::finished);
        return journal;
    }

    // Inspects, and checks that a changed journal is on disk as returned and
    // reported once under its session.
    Journal inspectAndExpectWritten(const Journal& journal, const QString& folder) {
        // Puts the journal on disk before the log is captured, so the one line expected below can
        // only come from the inspection.
        writeJournal(journal, folder);
        LogCapture log;
        const Journal inspected = store.inspectRecoverableSession(journal, folder);
        // Fit only for journals the inspection has to change. One it leaves alone fails here, and
        // such cases call the store directly.
        EXPECT_NE(inspected, journal);
        EXPECT_EQ(readJournal(folder), inspected);
        // The clock stands at .75 of a second. Had the fraction been kept in the returned journal,
        // it would differ from the one read back, which holds whole seconds.
        EXPECT_EQ(inspected.updatedAt, QDateTime::fromSecsSinceEpoch(1'798'538'400, QTimeZone::utc()));
        EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Reconciled interrupted capture "_s +
                                           inspectionUuidText(journal.sessionID)});
        return inspected;
    }
};

} // namespace

// Journals past the interruption are not the inspection's: returned as
// given, nothing read, repaired or written, not even a WAV header that a
// killed writer left empty.
TEST_F(MeetingSessionInspection, leavesSettledSessionsAsTheyAre) {
    for (const InspectedLifecycle lifecycle : {InspectedLifecycle::mediaFinalized, InspectedLifecycle::messageCommitted,
                                               InspectedLifecycle::discardedByUser}) {
        SCOPED_TRACE(rawText(lifecycle).toStdString());
        // Both system files would give an inspection something to do: the track is cut and would
        // be judged invalid, and the copy's header is spoiled below and would be repaired.
        const QString folder = folderWith(rawText(lifecycle), {{u"cut.m4a"_s, u"system.m4a"_s},
                                                               {u"system-recovery.wav"_s, u"system-recovery.wav"_s}});
        {
            QFile copy(folder + u"/system-recovery.wav"_s);
            ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
            // Offset 4 of a WAV file holds the RIFF size. Zero there is what a writer leaves when
            // it is stopped before going back to fill it in.
            copy.seek(4);
            copy.write(QByteArray(4, '\0'));
        }
        const Journal journal = twoTrackJournal(lifecycle);
        writeJournal(journal, folder);
        const QByteArray journalBytes = readFileBytes(folder + u"/session.json"_s);
        const QByteArray copyBytes = readFileBytes(folder + u"/system-recovery.wav"_s);
        // Counts calls of any kind, not just renames, so an attempt that was begun and given up
        // would show as well.
        const std::size_t callsBefore = ops.calls().size();
        LogCapture log;

        EXPECT_EQ(store.inspectRecoverableSession(journal, folder), journal);
        EXPECT_EQ(ops.calls().size(), callsBefore);
        EXPECT_EQ(readFileBytes(folder + u"/session.json"_s), journalBytes);
        EXPECT_EQ(readFileBytes(folder + u"/system-recovery.wav"_s), copyBytes);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

// Which file becomes the system track, what its receipt says, and the
// outcome it leads to, over the files a cut-off capture leaves.
TEST_F(MeetingSessionInspection, choosesTheSystemTrackFromWhatReachedTheDisk) {
    // One row names the files, a change to the healthy two-track journal, and the full outcome
    // expected. The optional last member holds checks that make sense for that row alone.
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> files;
        std::function<void(Journal&)> change;
        QString systemPath;
        InspectedTrackState systemState;
        InspectedCoverage systemCoverage;
        InspectedWriter systemWriter;
        InspectedSource systemSource;
        InspectedCoverage microphoneCoverage;
        InspectedLifecycle lifecycle;
        InspectedTranscription transcription;
        std::optional<QString> lastError;
        std::function<void(const Journal&)> more = {};
    };
    // Pairs of source and target name. This set is the ordinary folder: finished track, its
    // crash-safe copy and the microphone.
    const QList<std::pair<QString, QString>> allThree = {{u"system.m4a"_s, u"system.m4a"_s},
                                                         {u"system-recovery.wav"_s, u"system-recovery.wav"_s},
                                                         {u"mic.wav"_s, u"mic.wav"_s}};
    // The cut source takes the place of the finished track under the same name, so the journal
    // needs no change and only the decoder finds out.
    const QList<std::pair<QString, QString>> cutTrackAndCopy = {{u"cut.m4a"_s, u"system.m4a"_s},
                                                                {u"system-recovery.wav"_s, u"system-recovery.wav"_s},
                                                                {u"mic.wav"_s, u"mic.wav"_s}};
    // Removes both receipts, leaving a journal that says nothing of writers, drops or coverage, as
    // opposed to one whose receipt reports a loss.
    const auto withoutReceipts = [](Journal& j) {
        j.systemTrack.captureReceipt.reset();
        j.microphoneTrack->captureReceipt.reset();
    };
    // The finished track is preferred as long as it reads, its writer finished and nothing was
    // dropped; otherwise the copy is taken if there is one. A copy as long as the session counts
    // as recovered and lets it finalize, while the 1 s copy of a 2 s session is incomplete and
    // needs attention. The microphone is whole in every row, so differences in the outcome come
    // from the system track.
    const Case cases[] = {
        {"finished track complete, its copy there, no drops: the track", allThree, [](Journal&) {}, u"system.m4a"_s,
         InspectedTrackState::valid, InspectedCoverage::complete, InspectedWriter::finished, InspectedSource::primary,
         InspectedCoverage::complete, InspectedLifecycle::mediaFinalized, InspectedTranscription::pending,
         std::nullopt},
        {"the writer dropped buffers: the crash-safe copy", allThree,
         [](Journal& j) { j.systemTrack.captureReceipt->transport.writerDroppedBufferCount = 3; },
         u"system-recovery.wav"_s, InspectedTrackState::valid, InspectedCoverage::recovered, InspectedWriter::finished,
         InspectedSource::systemRecoveryPCM, InspectedCoverage::complete, InspectedLifecycle::mediaFinalized,
         InspectedTranscription::pending, kInspectionCrashSafeText},
        {"the writer dropped buffers, the copy short as well: still the copy",
         {{u"system.m4a"_s, u"system.m4a"_s},
          {u"short-recovery.wav"_s, u"system-recovery.wav"_s},
          {u"mic.wav"_s, u"mic.wav"_s}},
         [](Journal& j) { j.systemTrack.captureReceipt->transport.writerDroppedBufferCount = 3; },
         u"system-recovery.wav"_s,
         InspectedTrackState::valid,
         InspectedCoverage::incomplete,
         InspectedWriter::finished,
         InspectedSource::systemRecoveryPCM,
         InspectedCoverage::complete,
         InspectedLifecycle::needsAttention,
         InspectedTranscription::failed,
         kInspectionIncompleteText},
        {"unfinished readable track, no copy: the fallback takes it, its writer interrupted",
         {{u"system.m4a"_s, u"system.m4a"_s}, {u"mic.wav"_s, u"mic.wav"_s}},
         [](Journal& j) {
             // Without the copy's path the unfinished track is the only candidate. Its writer
             // state then turns from writing to interrupted, whereas the row with a copy keeps
             // writing, since there the receipt's writer is not the one of the chosen file.
             j.systemTrack.recoveryRelativePath.reset();
             j.systemTrack.captureReceipt->file->writerState = InspectedWriter::writing;
         },
         u"system.m4a"_s,
         InspectedTrackState::valid,
         InspectedCoverage::incomplete,
         InspectedWriter::interrupted,
         InspectedSource::primary,
         InspectedCoverage::complete,
         InspectedLifecycle::needsAttention,
         InspectedTranscription::failed,
         kInspectionIncompleteText},
        {"unfinished track with its copy: the copy", allThree,
         [](Journal& j) { j.systemTrack.captureReceipt->file->writerState = InspectedWriter::writing; },
         u"system-recovery.wav"_s, InspectedTrackState::valid, InspectedCoverage::recovered, InspectedWriter::writing,
         InspectedSource::systemRecoveryPCM, InspectedCoverage::complete, InspectedLifecycle::mediaFinalized,
         InspectedTranscription::pending, kInspectionCrashSafeText},
        {"finished track cut before its index, copy whole: the copy", cutTrackAndCopy, [](Journal&) {},
         u"system-recovery.wav"_s, InspectedTrackState::valid, InspectedCoverage::recovered, InspectedWriter::finished,
         InspectedSource::systemRecoveryPCM, InspectedCoverage::complete, InspectedLifecycle::mediaFinalized,
         InspectedTranscription::pending, kInspectionCrashSafeText},
        {"a journal from before receipts, track readable: legacy receipts", allThree, withoutReceipts, u"system.m4a"_s,
         InspectedTrackState::valid, InspectedCoverage::legacyUnknown, InspectedWriter::interrupted,
         InspectedSource::primary, InspectedCoverage::legacyUnknown, InspectedLifecycle::mediaFinalized,
         InspectedTranscription::pending, std::nullopt,
         [](const Journal& j) {
             // A receipt made up for an older journal claims no more than is known: transport and
             // acoustic parts stay empty, while the decoded values come from the file itself.
             // 32000 frames are 2 s at 16000.
             const MeetingTrackCaptureReceipt& system = *j.systemTrack.captureReceipt;
             EXPECT_TRUE(system.requested);
             EXPECT_EQ(system.sourceDisplayName, u"Zoom"_s);
             EXPECT_EQ(system.transport, MeetingTrackTransportReceipt::empty());
             EXPECT_EQ(system.acoustic, MeetingTrackAcousticReceipt{});
             EXPECT_EQ(system.captureWriterState, std::nullopt);
             EXPECT_EQ(system.file->decodedSampleRate, 16000);
             EXPECT_EQ(j.microphoneTrack->captureReceipt->sourceDisplayName, std::nullopt);
             EXPECT_EQ(j.microphoneTrack->captureReceipt->file->decodedSampleFrameCount, 32000);
         }},
        {"a journal from before receipts, track cut: the copy with a legacy receipt", cutTrackAndCopy, withoutReceipts,
         u"system-recovery.wav"_s, InspectedTrackState::valid, InspectedCoverage::legacyUnknown,
         InspectedWriter::interrupted, InspectedSource::systemRecoveryPCM, InspectedCoverage::legacyUnknown,
         InspectedLifecycle::mediaFinalized, InspectedTranscription::pending, kInspectionCrashSafeText},
        {"no system file reads, the track is there: invalid beside a valid microphone",
         {{u"cut.m4a"_s, u"system.m4a"_s}, {u"mic.wav"_s, u"mic.wav"_s}},
         [](Journal&) {},
         u"system.m4a"_s,
         InspectedTrackState::invalid,
         InspectedCoverage::invalid,
         InspectedWriter::finished,
         InspectedSource::none,
         InspectedCoverage::complete,
         InspectedLifecycle::needsAttention,
         InspectedTranscription::failed,
         kInspectionIncompleteText},
        {"no system file on disk: missing",
         {{u"mic.wav"_s, u"mic.wav"_s}},
         [](Journal&) {},
         u"system.m4a"_s,
         InspectedTrackState::missing,
         InspectedCoverage::missing,
         InspectedWriter::finished,
         InspectedSource::none,
         InspectedCoverage::complete,
         InspectedLifecycle::needsAttention,
         InspectedTranscription::failed,
         kInspectionIncompleteText},
        {"a track name leading out of the folder counts as no file", allThree,
         [](Journal& j) {
             // The folder does hold a system.m4a, but the name points outside of it. The copy's
             // path is removed so that it cannot stand in, and the expected state is missing, with
             // the name kept as it was.
             j.systemTrack.relativePath = u"../system.m4a"_s;
             j.systemTrack.recoveryRelativePath.reset();
         },
         u"../system.m4a"_s, InspectedTrackState::missing, InspectedCoverage::missing, InspectedWriter::finished,
         InspectedSource::none, InspectedCoverage::complete, InspectedLifecycle::needsAttention,
         InspectedTranscription::failed, kInspectionIncompleteText},
        {"the system track's live windows stop short", allThree,
         [](Journal& j) { j.systemTrack.liveTranscriptionWindows.reset(); }, u"system.m4a"_s,
         InspectedTrackState::valid, InspectedCoverage::complete, InspectedWriter::finished, InspectedSource::primary,
         InspectedCoverage::complete, InspectedLifecycle::needsAttention, InspectedTranscription::failed,
         kInspectionWindowsText},
        {"system audio never captured, microphone valid: microphone only",
         {{u"mic.wav"_s, u"mic.wav"_s}},
         [](Journal& j) {
             // The system windows are removed as well, and the session is still finalized: an
             // unavailable track is not asked for window coverage. With the track available, the
             // same removal led to needsAttention one row earlier.
             j.systemTrack.state = InspectedTrackState::unavailable;
             j.systemTrack.liveTranscriptionWindows.reset();
         },
         u"system.m4a"_s,
         InspectedTrackState::unavailable,
         InspectedCoverage::unavailable,
         InspectedWriter::finished,
         InspectedSource::none,
         InspectedCoverage::complete,
         InspectedLifecycle::mediaFinalized,
         InspectedTranscription::pending,
         kInspectionMicrophoneOnlyText,
         [](const Journal& j) {
             // A track that was not captured has no size, neither in its record nor in its
             // receipt.
             EXPECT_EQ(j.systemTrack.byteCount, std::nullopt);
             EXPECT_EQ(j.systemTrack.captureReceipt->file->byteCount, std::nullopt);
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered folders keep the rows apart, as each writes its own session.json and copies
        // files under the same names.
        const QString folder = folderWith(u"case-"_s + QString::number(index++), c.files);
        // Made anew for each row, since the row's change edits it in place.
        Journal journal = twoTrackJournal();
        c.change(journal);
        const Journal inspected = inspectAndExpectWritten(journal, folder);

        const Journal::TrackRecord& system = inspected.systemTrack;
        // The record's path is switched to the file that was chosen, so later readers need not
        // know about the copy. The copy's own path stays as given, even when both now name the
        // same file.
        EXPECT_EQ(system.relativePath, c.systemPath);
        EXPECT_EQ(system.recoveryRelativePath, journal.systemTrack.recoveryRelativePath);
        EXPECT_EQ(system.state, c.systemState);
        // Asserted before the receipt is dereferenced below. The rows without receipts rely on the
        // inspection having made one.
        ASSERT_TRUE(system.captureReceipt.has_value());
        ASSERT_TRUE(system.captureReceipt->file.has_value());
        EXPECT_EQ(system.captureReceipt->coverage, c.systemCoverage);
        EXPECT_EQ(system.captureReceipt->file->writerState, c.systemWriter);
        EXPECT_EQ(system.captureReceipt->file->recoverySource, c.systemSource);
        if (c.systemState == InspectedTrackState::valid) {
            const QString file = folder + u'/' + c.systemPath;
            // The chosen file is read again on its own, so sizes, duration and frame count are
            // held against the file and not against numbers in the table. For the short copy that
            // is 1 s, not the session's 2 s.
            const std::optional<MeetingAudioRecovery::Inspection> chosen = store.inspectTrackFile(file);
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(system.byteCount, QFileInfo(file).size());
            EXPECT_EQ(system.captureReceipt->file->byteCount, QFileInfo(file).size());
            EXPECT_EQ(system.duration, chosen->duration);
            EXPECT_EQ(system.captureReceipt->file->decodedSampleFrameCount, chosen->frameCount);
        } else if (c.systemState != InspectedTrackState::unavailable) {
            // Holds for an invalid track too: the cut file has bytes on disk, but the receipt
            // gives no size for something that could not be decoded.
            EXPECT_EQ(system.captureReceipt->file->byteCount, std::nullopt);
            EXPECT_EQ(system.captureReceipt->file->decodedDurationSeconds, std::nullopt);
        }
        ASSERT_TRUE(inspected.microphoneTrack.has_value());
        EXPECT_EQ(inspected.microphoneTrack->state, InspectedTrackState::valid);
        EXPECT_EQ(inspected.microphoneTrack->byteCount, QFileInfo(folder + u"/mic.wav"_s).size());
        // An absent duration is read as 0 and so fails the comparison instead of dereferencing an
        // empty optional.
        EXPECT_DOUBLE_EQ(inspected.microphoneTrack->duration.value_or(0), 2.0);
        EXPECT_EQ(inspected.microphoneTrack->captureReceipt->coverage, c.microphoneCoverage);
        EXPECT_EQ(inspected.lifecycle, c.lifecycle);
        EXPECT_EQ(inspected.transcriptionState, c.transcription);
        EXPECT_EQ(inspected.lastError, c.lastError);
        // Stays unset although the session was cut while recording, because one readable track was
        // enough. The mark is for sessions left with no audio.
        EXPECT_EQ(inspected.interruptedWhileRecording, std::nullopt);
        if (c.more)
            c.more(inspected);
    }
}

// Without a readable track the session needs attention, and a meeting cut
// off while it recorded or stopped says so; one that was only preparing does
// not, and an earlier word on it stays.
TEST_F(MeetingSessionInspection, aSessionWithoutReadableAudioNeedsAttention) {
    // Varies what the session was doing, what had already been noted about the interruption, and
    // how much evidence is left. The lifecycle, transcription state and text are the same for all
    // rows and checked as constants.
    struct Case {
        InspectedLifecycle before;
        std::optional<bool> interruptedBefore;
        bool withReceipts;
        bool trackOnDisk;
        std::optional<bool> interruptedAfter;
    };
    // A session that was being stopped by a termination request overrides an earlier false with
    // true. One already in needsAttention keeps its earlier value, false or unset, as that
    // lifecycle no longer tells what was cut off.
    const Case cases[] = {
        {InspectedLifecycle::recording, std::nullopt, true, true, true},
        {InspectedLifecycle::stopping, std::nullopt, true, false, true},
        {InspectedLifecycle::terminationRequested, false, false, true, true},
        {InspectedLifecycle::preparing, std::nullopt, true, true, std::nullopt},
        {InspectedLifecycle::needsAttention, false, true, true, false},
        {InspectedLifecycle::needsAttention, std::nullopt, false, false, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.before).toStdString() + (c.withReceipts ? " with receipts" : " legacy") +
                     (c.trackOnDisk ? ", cut track on disk" : ", nothing on disk"));
        // No row has a microphone file, so the system track, cut or absent, decides whether
        // anything at all is on disk.
        QList<std::pair<QString, QString>> files;
        if (c.trackOnDisk)
            files = {{u"cut.m4a"_s, u"system.m4a"_s}};
        const QString folder = folderWith(u"none-"_s + QString::number(index++), files);
        // The journal still claims two whole tracks with matching receipts and windows, so the
        // outcome has to come from the files.
        Journal journal = twoTrackJournal(c.before);
        journal.interruptedWhileRecording = c.interruptedBefore;
        if (!c.withReceipts) {
            journal.systemTrack.captureReceipt.reset();
            journal.microphoneTrack->captureReceipt.reset();
        }
        const Journal inspected = inspectAndExpectWritten(journal, folder);

        EXPECT_EQ(inspected.lifecycle, InspectedLifecycle::needsAttention);
        EXPECT_EQ(inspected.transcriptionState, InspectedTranscription::failed);
        EXPECT_EQ(inspected.lastError, kInspectionNoAudioText);
        EXPECT_EQ(inspected.interruptedWhileRecording, c.interruptedAfter);
        const InspectedTrackState systemState =
            c.trackOnDisk ? InspectedTrackState::invalid : InspectedTrackState::missing;
        EXPECT_EQ(inspected.systemTrack.state, systemState);
        EXPECT_EQ(inspected.microphoneTrack->state, InspectedTrackState::missing);
        // Both tracks must end alike here. Neither is readable, so no recovery source, size or
        // frame count may appear in either receipt.
        for (const MeetingTrackCaptureReceipt& receipt :
             {*inspected.systemTrack.captureReceipt, *inspected.microphoneTrack->captureReceipt}) {
            ASSERT_TRUE(receipt.file.has_value());
            EXPECT_EQ(receipt.file->recoverySource, InspectedSource::none);
            EXPECT_EQ(receipt.file->byteCount, std::nullopt);
            EXPECT_EQ(receipt.file->decodedSampleFrameCount, std::nullopt);
            // An existing receipt keeps its writer state even though the file is useless. A
            // made-up one says failed here, where the same kind of receipt for a readable file
            // says interrupted.
            EXPECT_EQ(receipt.file->writerState, c.withReceipts ? InspectedWriter::finished : InspectedWriter::failed);
        }
        // A missing receipt outranks the state of the file: coverage is legacyUnknown whether the
        // track was cut or absent. Only with a receipt does it tell invalid from missing.
        const InspectedCoverage systemCoverage = !c.withReceipts ? InspectedCoverage::legacyUnknown
                                                 : c.trackOnDisk ? InspectedCoverage::invalid
                                                                 : InspectedCoverage::missing;
        EXPECT_EQ(inspected.systemTrack.captureReceipt->coverage, systemCoverage);
        EXPECT_EQ(inspected.microphoneTrack->captureReceipt->coverage,
                  c.withReceipts ? InspectedCoverage::missing : InspectedCoverage::legacyUnknown);
    }
}

// From journal version 3 on, a track counts as transcribed when its live
// windows run from sample 0 without a hole to within a fifth of its length,
// ten seconds at most, of its end.
TEST_F(MeetingSessionInspection, checksLiveWindowCoverageFromVersionThree) {
    struct Case {
        const char* name;
        int version;
        double seconds;
        std::optional<QList<InspectedWindow>> windows;
        bool covered;
    };
    // 160 samples at 16000 are 10 ms. Even so small a gap at the start is refused; the tolerance
    // applies to the end only.
    QList<InspectedWindow> offset = inspectionWindowsTo(30);
    offset.front().startSample = 160;
    // The single window spans the whole 30 s but ended in failure, so it covers nothing.
    QList<InspectedWindow> failedFirst = inspectionWindowsTo(30);
    failedFirst.front().terminal = InspectedWindow::Terminal::failed;
    // 90 s make three windows, and taking out the middle one leaves 0 to 30 and 60 to 90. The last
    // window still ends within the margin, so this row fails by the hole alone.
    QList<InspectedWindow> holed = inspectionWindowsTo(90);
    holed.removeAt(1);
    // The margin is a fifth of the length up to 10 s: 100 s would allow 20 and is held to 10, 30 s
    // allows 6. Windows ending exactly at the margin count as covered. No windows and an empty
    // list are treated alike.
    const Case cases[] = {
        {"100 s, windows to 85 s: 100 > 85 + 10", 3, 100, inspectionWindowsTo(85), false},
        {"100 s, windows to 90 s: 100 <= 90 + 10", 3, 100, inspectionWindowsTo(90), true},
        {"100 s, windows to 90 s with a hole at 30 s", 3, 100, holed, false},
        {"30 s, windows to 24 s: 30 <= 24 + 6", 3, 30, inspectionWindowsTo(24), true},
        {"30 s, windows to 23.9 s: 30 > 23.9 + 6", 3, 30, inspectionWindowsTo(23.9), false},
        {"30 s, the first window starts at sample 160", 3, 30, offset, false},
        {"30 s, the first window failed", 3, 30, failedFirst, false},
        {"30 s, no windows at all", 3, 30, std::nullopt, false},
        {"30 s, an empty window list", 3, 30, QList<InspectedWindow>{}, false},
        {"version 4, 100 s, windows to 90 s", 4, 100, inspectionWindowsTo(90), true},
        {"version 2 keeps no windows: no check", 2, 30, std::nullopt, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table uses just these two lengths. A row with another one would need a source of its
        // own, or the duration check below would fail.
        const QString source = c.seconds == 100 ? u"100s-mic.wav"_s : u"30s-mic.wav"_s;
        const QString folder = folderWith(u"windows-"_s + QString::number(index++), {{source, u"mic.wav"_s}});
        Journal journal = microphoneOnlyJournal(c.seconds, c.version);
        journal.microphoneTrack->liveTranscriptionWindows = c.windows;
        const Journal inspected = inspectAndExpectWritten(journal, folder);

        EXPECT_DOUBLE_EQ(inspected.microphoneTrack->duration.value_or(0), c.seconds);
        // Window coverage and track coverage are separate matters: the recording is complete in
        // all rows, even in those whose transcription is not.
        EXPECT_EQ(inspected.microphoneTrack->captureReceipt->coverage, InspectedCoverage::complete);
        EXPECT_EQ(inspected.lifecycle,
                  c.covered ? InspectedLifecycle::mediaFinalized : InspectedLifecycle::needsAttention);
        EXPECT_EQ(inspected.transcriptionState,
                  c.covered ? InspectedTranscription::pending : InspectedTranscription::failed);
        // Covered sessions still carry a text, because their system audio is unavailable.
        EXPECT_EQ(inspected.lastError, c.covered ? kInspectionMicrophoneOnlyText : kInspectionWindowsText);
    }
}

// A failure recorded before the cut keeps its state and text; otherwise
// window coverage speaks first, then an incomplete track, and a complete
// transcription becomes failed when either holds.
TEST_F(MeetingSessionInspection, settlesTheTranscriptionStateAndItsText) {
    // Crosses the state before the cut with two independent defects. An earlier failure keeps its
    // state and text in any combination, but the lifecycle still follows the defects.
    struct Case {
        InspectedTranscription before;
        bool windowsShort;
        bool tracksIncomplete;
        InspectedTranscription after;
        QString lastError;
    };
    // Set as the earlier text in all rows, including those where it must give way, so its survival
    // depends on the earlier state and not on its presence.
    const QString earlier = u"Live transcription failed before the cut"_s;
    // The last row has both defects and expects the text about windows, which fixes their order. A
    // transcription already complete stays complete without a defect, while a live one goes to
    // pending.
    const Case cases[] = {
        {InspectedTranscription::failed, true, false, InspectedTranscription::failed, earlier},
        {InspectedTranscription::failed, false, true, InspectedTranscription::failed, earlier},
        {InspectedTranscription::failed, false, false, InspectedTranscription::failed, earlier},
        {InspectedTranscription::complete, true, false, InspectedTranscription::failed, kInspectionWindowsText},
        {InspectedTranscription::complete, false, true, InspectedTranscription::failed, kInspectionIncompleteText},
        {InspectedTranscription::complete, false, false, InspectedTranscription::complete,
         kInspectionMicrophoneOnlyText},
        {InspectedTranscription::live, false, false, InspectedTranscription::pending, kInspectionMicrophoneOnlyText},
        {InspectedTranscription::pending, true, true, InspectedTranscription::failed, kInspectionWindowsText},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.before).toStdString() + (c.windowsShort ? ", windows short" : "") +
                     (c.tracksIncomplete ? ", track incomplete" : ""));
        const QString folder = folderWith(u"state-"_s + QString::number(index++), {{u"mic.wav"_s, u"mic.wav"_s}});
        // Version 3 is needed, as an older journal would skip the window check and the rows with
        // short windows would pass as covered.
        Journal journal = microphoneOnlyJournal(2, 3);
        journal.transcriptionState = c.before;
        journal.lastError = earlier;
        // The journal starts without microphone windows, so a short row is made by leaving them
        // out.
        if (!c.windowsShort)
            journal.microphoneTrack->liveTranscriptionWindows = inspectionWindowsTo(2);
        // A single dropped buffer is enough to make the track incomplete. The microphone has no
        // crash-safe copy in the folder that could take over.
        if (c.tracksIncomplete)
            journal.microphoneTrack->captureReceipt->transport.writerDroppedBufferCount = 1;
        const Journal inspected = inspectAndExpectWritten(journal, folder);

        const bool attention = c.windowsShort || c.tracksIncomplete;
        EXPECT_EQ(inspected.lifecycle,
                  attention ? InspectedLifecycle::needsAttention : InspectedLifecycle::mediaFinalized);
        EXPECT_EQ(inspected.transcriptionState, c.after);
        EXPECT_EQ(inspected.lastError, c.lastError);
    }
}

// What the inspection wrote is what a second one finds: nothing to change,
// no write and no line, so a session is reconciled once however often the
// library loads.
TEST_F(MeetingSessionInspection, aSecondInspectionOfItsOwnResultChangesNothing) {
    // Built so that the first inspection changes much: the drops send it to the crash-safe copy,
    // and the missing microphone windows keep the session from being finalized.
    const QString folder = folderWith(u"twice"_s, {{u"system.m4a"_s, u"system.m4a"_s},
                                                   {u"system-recovery.wav"_s, u"system-recovery.wav"_s},
                                                   {u"mic.wav"_s, u"mic.wav"_s}});
    Journal journal = twoTrackJournal();
    journal.systemTrack.captureReceipt->transport.writerDroppedBufferCount = 2;
    journal.microphoneTrack->liveTranscriptionWindows.reset();
    const Journal first = inspectAndExpectWritten(journal, folder);
    // The second call must meet a session that is still inspected. A finalized one would be
    // returned unread, and the rest of the test would hold without showing anything.
    ASSERT_EQ(first.lifecycle, InspectedLifecycle::needsAttention);
    const QByteArray bytes = readFileBytes(folder + u"/session.json"_s);
    // Counted after the first inspection, whose own write is expected.
    const int renames = ops.count(FileOps::Op::rename);
    // With the time a minute on, a journal stamped again without need would differ from the first
    // result in updatedAt.
    clock.advance(60);
    LogCapture log;

    // Given the first result, whose system path already names the copy. The choice has to come out
    // the same from there as from the original path.
    EXPECT_EQ(store.inspectRecoverableSession(first, folder), first);
    EXPECT_EQ(ops.count(FileOps::Op::rename), renames);
    EXPECT_EQ(readFileBytes(folder + u"/session.json"_s), bytes);
    EXPECT_TRUE(log.lines().isEmpty());
}

// A journal write that fails leaves the session as it was, on disk and in
// what the caller gets, so the next load inspects it again.
TEST_F(MeetingSessionInspection, aFailedWriteReturnsTheJournalAsReadAndLeavesTheFile) {
    // The three steps of one save, failing in turn: the content, its flush to disk, and the move
    // onto the final name. Each has to leave the old session.json in place.
    for (const FileOps::Op op : {FileOps::Op::write, FileOps::Op::fsync, FileOps::Op::rename}) {
        SCOPED_TRACE(int(op));
        const QString folder = folderWith(u"fails-"_s + QString::number(int(op)),
                                          {{u"system.m4a"_s, u"system.m4a"_s}, {u"mic.wav"_s, u"mic.wav"_s}});
        Journal journal = twoTrackJournal();
        // No copy is placed in these folders, so the journal does not name one, and the finished
        // track is the one to be chosen.
        journal.systemTrack.recoveryRelativePath.reset();
        writeJournal(journal, folder);
        const QByteArray bytes = readFileBytes(folder + u"/session.json"_s);
        // Faults are cleared and armed after the journal has been written; armed earlier, they
        // would strike the setup's own save.
        ops.clearFaults();
        ops.failNext(op, ENOSPC);
        LogCapture log;

        // The reconciled result is dropped, not handed out: a caller acting on it would be ahead
        // of what the disk says.
        EXPECT_EQ(store.inspectRecoverableSession(journal, folder), journal);
        EXPECT_EQ(readFileBytes(folder + u"/session.json"_s), bytes);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(
            log.lines().front().startsWith(u"[MeetingStorage] Could not persist interrupted capture recovery: "_s));
        // Longer than the bare prefix, so some reason follows it. The wording is left open because
        // it may differ between the failing steps.
        EXPECT_GT(log.lines().front().size(),
                  QStringView(u"[MeetingStorage] Could not persist interrupted capture recovery: ").size());
        // The reason must not carry the location of the user's folder into the log.
        EXPECT_FALSE(log.lines().front().contains(root.path()));

        ops.clearFaults();
        // The same journal goes in again once the fault is gone. It is finalized and written this
        // time, so the failure left nothing behind that blocks a retry.
        const Journal retried = store.inspectRecoverableSession(journal, folder);
        EXPECT_EQ(retried.lifecycle, InspectedLifecycle::mediaFinalized);
        EXPECT_EQ(readJournal(folder), retried);
    }
}

// The write runs under a generation of its own: a checkpoint prepared before
// it can no longer land on top of it, and a writer that claimed the folder
// after it wins. The inspection does not ask whether its write landed, so it
// hands back what it found even when another writer's journal stands.
TEST_F(MeetingSessionInspection, writesUnderAFreshGenerationOfTheFolder) {
    const QList<std::pair<QString, QString>> files = {{u"system.m4a"_s, u"system.m4a"_s}, {u"mic.wav"_s, u"mic.wav"_s}};
    Journal journal = twoTrackJournal();
    journal.systemTrack.recoveryRelativePath.reset();
    {
        const QString folder = folderWith(u"older-writer"_s, files);
        // Taken before the inspection, this number stands for a checkpoint that was prepared but
        // not yet written. The inspection takes a later one, which makes it stale.
        const std::int64_t checkpoint = store.nextPathGeneration(folder);
        const Journal inspected = inspectAndExpectWritten(journal, folder);
        // Offers the original journal, still marked as recording. Had it landed, the journal read
        // next would no longer equal the inspected one.
        EXPECT_FALSE(store.performIfCurrentPathGeneration(journal, folder, checkpoint));
        EXPECT_EQ(readJournal(folder), inspected);
    }
    {
        const QString folder = folderWith(u"newer-writer"_s, files);
        writeJournal(journal, folder);
        const QByteArray bytes = readFileBytes(folder + u"/session.json"_s);
        FolderClaimingClock claimingClock;
        // A second store with the fixture's services but its own clock. It therefore shares the
        // generations with the fixture, and the claim below reaches it. The clock is declared
        // first and so outlives the store that points to it.
        MeetingTranscriptStorage::Services claimingServices = services();
        claimingServices.clock = &claimingClock;
        MeetingTranscriptStorage claimingStore{claimingServices};
        bool claimed = false;
        claimingClock.claim = [&] {
            // Takes a newer generation without writing anything. The number the inspection holds
            // by then is outdated when it comes to its write.
            generations.next(folder);
            claimed = true;
        };
        const int renames = ops.count(FileOps::Op::rename);
        LogCapture log;

        // Called directly, since the shared helper would demand that the result be on disk, which
        // is just what must not happen here.
        const Journal inspected = claimingStore.inspectRecoverableSession(journal, folder);
        // Shows that the clock was in fact read during the inspection. Otherwise the missing write
        // below would have some other cause.
        EXPECT_TRUE(claimed);
        EXPECT_EQ(inspected.lifecycle, InspectedLifecycle::mediaFinalized);
        EXPECT_EQ(inspected.systemTrack.state, InspectedTrackState::valid);
        // The file still holds the journal written by the setup, and no rename took place, while
        // the returned value is the finalized session.
        EXPECT_EQ(ops.count(FileOps::Op::rename), renames);
        EXPECT_EQ(readFileBytes(folder + u"/session.json"_s), bytes);
        // The line is the same as for a write that landed, so it cannot be taken as proof that the
        // file changed.
        EXPECT_EQ(log.lines(), QStringList{u"[MeetingStorage] Reconciled interrupted capture "_s +
                                           inspectionUuidText(journal.sessionID)});
    }
}
