// The meeting phases of a library load over 1,000 committed one-hour
// meetings (journals with receipts on both tracks, 120 live windows per
// track, a manifest and a note each) and 5 meetings cut off ten minutes into
// their recording (journal "recording", a "system.m4a" never finalised, its
// crash-safe copy and "mic.wav" with the stale headers a killed writer
// leaves): the scan of interrupted sessions, the pending microphone
// re-attach and the reconciliation of meeting notes with their manifests.
// Each phase runs in a fresh store; the interrupted sessions are put back as
// the crash left them before every round. Prints per phase the best and the
// median of five rounds and what one round did at the file layer and in the
// store's counts, and the verdict against the aim: the three together at
// most 1 s. Exits 3 when the scan did not find the five interrupted
// sessions, since its time then stands for no real scan.
// Arguments: the number of committed meetings (1000), segments per manifest
// (600), interrupted meetings (5).

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "CpuTimes.h"
#include "MeetingBenchSegments.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"

#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "library/record/Message.h"
#include "library/status/FileExistenceCache.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/library/meetingedits/MeetingMirrorReconciliation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;

// Committed meetings run an hour, which at 30-second windows gives the 120 live windows per track.
constexpr double kCommittedSeconds = 3600.0;
// Has to stay above 30: manifests and live windows of the interrupted meetings are built from this
// length minus 30 seconds, and a length of zero or less yields no windows.
const double kInterruptedSeconds = bench::sized(600.0, 60.0);
// Samples per second of the one channel. The WAV headers, the sample counts in the receipts and
// the window bounds all derive from it, so they stay consistent with each other when it changes.
constexpr int kRate = 16000;
constexpr int kWindowSeconds = 30;
const int kRounds = bench::rounds(5);
constexpr double kAimSeconds = 1.0;

// Committed meetings step back from this moment one day at a time, and interrupted ones start a
// day after it, an hour apart, so no two meetings share a start time.
const QDateTime kFirstStart = QDateTime::fromSecsSinceEpoch(1'798'534'800, QTimeZone::utc());

// The folder has to exist already, since opening a file for writing does not create its parents. A
// short write counts as failure, and whatever the file held before is truncated.
bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Cuts the length into windows counted in samples, each starting where the one before ended. The
// last is shortened to the end: 45 s gives 0 to 480,000 and 480,000 to 720,000. A length of zero
// gives an empty list.
QList<Journal::LiveTranscriptionWindow> liveWindows(double seconds) {
    QList<Journal::LiveTranscriptionWindow> windows;
    const qint64 total = qint64(seconds * kRate);
    // The 64-bit step keeps the sample arithmetic out of int: an hour is 57,600,000 samples, and
    // longer meetings would grow from there.
    for (qint64 start = 0; start < total; start += qint64(kWindowSeconds) * kRate)
        windows.append({start, std::min(total, start + qint64(kWindowSeconds) * kRate), kRate,
                        Journal::LiveTranscriptionWindow::Terminal::speech});
    return windows;
}

// What a capture that ran to its stop reports for a track.
MeetingTrackCaptureReceipt finishedReceipt(const QString& source, double seconds, qint64 bytes) {
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(source);
    receipt.transport.firstCallbackOffsetSeconds = 0.0;
    receipt.transport.lastCallbackEndOffsetSeconds = seconds;
    receipt.transport.sessionDurationAtCheckpointSeconds = seconds;
    // A hundred buffers per second, so 160 samples in each. For an hour that is 360,000 buffers
    // and 57,600,000 samples.
    receipt.transport.callbackBufferCount = qint64(seconds * 100);
    receipt.transport.normalizedSampleCount = qint64(seconds * kRate);
    // Equal to the callback count, so the receipt describes a capture in which the writer took
    // every buffer that arrived.
    receipt.transport.writerAcceptedBufferCount = receipt.transport.callbackBufferCount;
    receipt.acoustic.peak = 0.7f;
    // One second before the end, which keeps the last audible moment inside the recorded span for
    // lengths above a second.
    receipt.acoustic.lastAudibleOffsetSeconds = seconds - 1;
    receipt.file = MeetingTrackFileReceipt{MeetingTrackWriterState::finished, bytes, qint64(seconds * kRate),
                                           double(kRate), seconds, MeetingTrackRecoverySource::primary};
    receipt.coverage = MeetingTrackCoverage::complete;
    receipt.captureWriterState = MeetingTrackWriterState::finished;
    receipt.firstFrameReceived = true;
    receipt.everAudible = true;
    return receipt;
}

// A receipt as the last checkpoint before the crash wrote it.
MeetingTrackCaptureReceipt checkpointReceipt(const QString& source, double seconds) {
    // Builds on the finished receipt, then takes back what only a stop can know. The byte count of
    // 0 passed here never shows, because the file part is dropped on the next line. The flags for
    // a received frame and for audible sound stay true.
    MeetingTrackCaptureReceipt receipt = finishedReceipt(source, seconds, 0);
    receipt.file.reset();
    receipt.coverage = MeetingTrackCoverage::pending;
    receipt.captureWriterState = MeetingTrackWriterState::writing;
    return receipt;
}

// Sets only the three fields both kinds of meeting need. Byte count, duration, receipt, recovery
// copy and windows keep their defaults until the caller fills them in.
Journal::TrackRecord track(Journal::TrackRole role, const QString& path, Journal::TrackState state) {
    Journal::TrackRecord record;
    record.role = role;
    record.relativePath = path;
    record.state = state;
    return record;
}

// Reads the session ID, app name and creation time from the journal, so those have to be set
// before the call. The seed varies the segments and the revision from one meeting to the next.
MeetingTranscript meetingTranscript(const Journal& journal, double seconds, int segments, int seed) {
    MeetingTranscript transcript;
    transcript.sessionID = journal.sessionID;
    // Cycles through revisions 1 to 4: seed 0 gives 1, seed 3 gives 4, seed 4 gives 1 again. The
    // note later copies this number, so note and manifest start out in agreement.
    transcript.contentRevision = 1 + seed % 4;
    transcript.meetingName = journal.appName + u" - "_s + journal.createdAt.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    transcript.appName = journal.appName;
    transcript.startDate = journal.createdAt;
    transcript.endDate = journal.createdAt.addSecs(qint64(seconds));
    transcript.hasMicTrack = true;
    transcript.segments = benchMeetingSegments(seconds, segments, seed);
    return transcript;
}

// A PCM WAV file as a writer that was killed leaves it: a plain 44-byte
// header whose RIFF and data sizes were never written, then `seconds` of a
// 440 Hz tone, 16-bit or 32-bit float.
bool writeKilledWav(const QString& path, double seconds, bool isFloat) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const int bytesPerSample = isFloat ? 4 : 2;
    QByteArray header;
    // Appends with an explicit length, because the encoded bytes can be zero and an append that
    // looked for a terminator would stop at the first of them.
    const auto le32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto le16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size, at byte offset 4. restoreCrashState writes zeros to the same offset, so the
    // header layout and the offsets there have to change together.
    le32(0);
    header.append("WAVEfmt ");
    le32(16);
    // The format tag of the WAV standard: 3 for IEEE float samples, 1 for integer PCM. It has to
    // agree with the bits per sample written below.
    le16(isFloat ? 3 : 1);
    le16(1);
    le32(kRate);
    // Bytes per second of a single channel: 64,000 for float and 32,000 for 16-bit. With one
    // channel, the block size that follows is just the bytes of one sample.
    le32(quint32(kRate * bytesPerSample));
    le16(quint16(bytesPerSample));
    le16(quint16(bytesPerSample * 8));
    header.append("data");
    // The data size, at byte offset 40, the second place restoreCrashState zeroes. The samples
    // begin right behind it, at offset 44.
    le32(0);
    if (file.write(header) != header.size())
        return false;
    const qint64 frames = qint64(seconds * kRate);
    QByteArray chunk;
    // Works in pieces of at most one second, so memory stays at 64,000 bytes or less while the
    // file grows to 38,400,044 bytes for ten minutes of float samples.
    for (qint64 at = 0; at < frames;) {
        const qint64 n = std::min<qint64>(kRate, frames - at);
        chunk.resize(n * bytesPerSample);
        for (qint64 i = 0; i < n; ++i) {
            // The phase comes from the position in the whole file, not in the chunk, so the tone
            // runs on without a jump at each second. The amplitude of 0.3 peaks near 9,830 in 16
            // bits, well inside the range.
            const double value = 0.3 * std::sin(2 * M_PI * 440.0 * double(at + i) / kRate);
            if (isFloat)
                qToLittleEndian(float(value), chunk.data() + i * 4);
            else
                qToLittleEndian(qint16(std::lround(value * 32767)), chunk.data() + i * 2);
        }
        if (file.write(chunk) != chunk.size())
            return false;
        at += n;
    }
    return true;
}

// The start of an MPEG-4 file whose writer never reached its index: "ftyp"
// and an open "mdat", no "moov".
QByteArray unfinishedMp4(qint64 mdatBytes) {
    QByteArray bytes;
    const auto box = [&](const char* type, quint32 size) {
        char b[4];
        qToBigEndian(size, b);
        bytes.append(b, 4);
        bytes.append(type, 4);
    };
    // The size counts the whole box: 8 bytes of size and type, 4 of brand and the 8 zero bytes
    // appended after it.
    box("ftyp", 20);
    bytes.append("M4A ");
    bytes.append(QByteArray(8, '\0'));
    // A size of 0 means, in the MPEG-4 box format, that the box runs to the end of the file. The
    // filler that follows therefore belongs to it, and no later box can be found.
    box("mdat", 0);
    bytes.append(QByteArray(mdatBytes, '\x21'));
    return bytes;
}

// What the crash left of one interrupted session, so each round starts from it.
struct CrashState {
    // The journal and manifest are kept as encoded bytes, so every round starts from identical
    // files. The audio is not kept, because only its header fields need putting back.
    QString folder;
    QByteArray journal;
    QByteArray manifest;
};

// Used twice: while the library is built, where it is what first writes the journal and manifest,
// and again before every round. Both WAV files have to be written beforehand, since only their
// size fields are touched here.
bool restoreCrashState(const CrashState& crash) {
    if (!writeWholeFile(crash.folder + u"/session.json"_s, crash.journal) ||
        !writeWholeFile(crash.folder + u"/manifest.json"_s, crash.manifest))
        return false;
    // The header sizes a killed writer never wrote, undone by any repair.
    for (const QString& name : {u"system-recovery.wav"_s, u"mic.wav"_s}) {
        // Opened for reading and writing without truncation, so the samples stay in place and a
        // restore rewrites eight bytes per file instead of tens of megabytes.
        QFile file(crash.folder + u'/' + name);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(4) || file.write(QByteArray(4, '\0')) != 4 ||
            !file.seek(40) || file.write(QByteArray(4, '\0')) != 4)
            return false;
    }
    return true;
}

// One phase in one round: wall time, the calling thread's CPU time, the file calls, and the texts
// printed with them.
struct PhaseRun {
    double seconds = 0;
    double cpuSeconds = 0;
    int opens = 0, reads = 0, renames = 0, fsyncs = 0;
    QString storeCounts;
    QString found;
};

int countOf(const std::vector<FileOps::Op>& calls, FileOps::Op op) {
    return int(std::count(calls.begin(), calls.end(), op));
}

// Returns the first summary line that holds the marker, cut to start at the marker so that
// anything before it is dropped. A summary without one gives a readable placeholder, not an empty
// string.
QString meetingCounts(const PersistenceBenchmark& benchmark) {
    for (const QString& line : benchmark.summaryLines()) {
        const qsizetype at = line.indexOf(u"meeting_mirrors "_s);
        if (at >= 0)
            return line.mid(at);
    }
    return u"(no meeting counts in the summary)"_s;
}

// Takes a copy, so the caller's values keep their round order. Needs at least one value; for an
// even count it gives the upper of the two middle ones, so four values give the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    // Set before the harness creates any state, so that paths asked of QStandardPaths lead to Qt's
    // test locations and not to the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    const int committed = argc > 1 ? std::atoi(argv[1]) : bench::sized(1000, 5);
    const int segments = argc > 2 ? std::atoi(argv[2]) : bench::sized(600, 20);
    const int interrupted = argc > 3 ? std::atoi(argv[3]) : bench::sized(5, 1);
    // std::atoi gives 0 for text that is no number, which is refused for the segments but accepted
    // for the two meeting counts. Zero meetings of either kind is a valid run.
    if (committed < 0 || segments < 1 || interrupted < 0) {
        std::fprintf(stderr, "usage: %s [committed meetings] [segments] [interrupted meetings]\n", argv[0]);
        return 2;
    }

    // Beside the executable, in the build tree: on disk, never in /tmp.
    QTemporaryDir root(QCoreApplication::applicationDirPath() + u"/meeting-recovery-load-bench-XXXXXX"_s);
    if (!root.isValid()) {
        std::fprintf(stderr, "no folder for the library\n");
        return 1;
    }
    const QString meetingsFolder = root.path() + u"/Audio/Meetings"_s;
    QList<std::shared_ptr<Message>> notes;
    // Session ID and content revision come from the same transcript that is encoded into the
    // manifest, so the note matches its manifest at the start. The date text is the same for every
    // note; the numeric timestamp is what differs.
    const auto addNote = [&](const Journal& journal, const MeetingTranscript& transcript, const QString& folder,
                             const QString& audio) {
        auto note = std::make_shared<Message>(journal.messageID, u"2026-12-29 09:00"_s,
                                              double(journal.createdAt.toSecsSinceEpoch()),
                                              MessageSourceType::meeting, std::nullopt);
        note->setAudioFileURLString(QUrl::fromLocalFile(folder + u'/' + audio).toString(QUrl::FullyEncoded));
        note->setMeetingSessionID(transcript.sessionID);
        note->setMeetingContentRevision(transcript.contentRevision);
        notes.append(std::move(note));
    };

    std::printf("writing %d committed meetings (%d segments each) and %d interrupted ones...\n", committed,
                segments, interrupted);
    const QByteArray systemStandIn(4096, '\x21');
    qint64 manifestBytes = 0;
    for (int i = 0; i < committed; ++i) {
        // Days stop at 28, so every month is valid: meeting 28 lands in 02-01 and meeting 999 in
        // 12-20. After 336 meetings the dates repeat, and the index in the folder name keeps the
        // folders apart. Day 30 never occurs, which leaves that folder to the interrupted
        // meetings.
        const QString folder = meetingsFolder + u"/2026-%1-%2/Zoom-%3"_s.arg(1 + i / 28 % 12, 2, 10, QChar(u'0'))
                                                    .arg(1 + i % 28, 2, 10, QChar(u'0'))
                                                    .arg(i);
        QDir().mkpath(folder);
        Journal journal;
        journal.sessionID = QUuid::createUuid();
        journal.messageID = QUuid::createUuid();
        journal.createdAt = kFirstStart.addSecs(-qint64(i) * 86'400);
        journal.updatedAt = journal.createdAt.addSecs(qint64(kCommittedSeconds) + 30);
        journal.appName = u"Zoom"_s;
        journal.appVersion = u"0.1.0"_s;
        journal.bundleIdentifier = u"us.zoom.xos"_s;
        journal.lifecycle = Journal::Lifecycle::messageCommitted;
        journal.transcriptionState = Journal::TranscriptionState::complete;
        // Committed tracks are never inspected again: small stand-ins will do.
        const QByteArray micStandIn(4096, '\0');
        journal.systemTrack = track(Journal::TrackRole::system, u"system.m4a"_s, Journal::TrackState::valid);
        journal.systemTrack.byteCount = systemStandIn.size();
        journal.systemTrack.duration = kCommittedSeconds;
        journal.systemTrack.captureReceipt =
            finishedReceipt(u"System Audio"_s, kCommittedSeconds, systemStandIn.size());
        journal.systemTrack.liveTranscriptionWindows = liveWindows(kCommittedSeconds);
        Journal::TrackRecord microphone =
            track(Journal::TrackRole::microphone, u"mic.wav"_s, Journal::TrackState::valid);
        microphone.byteCount = micStandIn.size();
        microphone.duration = kCommittedSeconds;
        microphone.captureReceipt = finishedReceipt(u"Built-in Microphone"_s, kCommittedSeconds, micStandIn.size());
        microphone.liveTranscriptionWindows = liveWindows(kCommittedSeconds);
        journal.microphoneTrack = microphone;
        // Built only now, after the journal has its IDs, app name and start time, because the
        // transcript copies them.
        const MeetingTranscript transcript = meetingTranscript(journal, kCommittedSeconds, segments, i);
        const QByteArray manifest = encodedMeetingManifest(MeetingTranscriptData::fromTranscript(transcript));
        manifestBytes += manifest.size();
        if (!writeWholeFile(folder + u"/session.json"_s, journal.encoded()) ||
            !writeWholeFile(folder + u"/manifest.json"_s, manifest) ||
            !writeWholeFile(folder + u"/system.m4a"_s, systemStandIn) ||
            !writeWholeFile(folder + u"/mic.wav"_s, micStandIn)) {
            std::fprintf(stderr, "could not write a committed meeting\n");
            return 1;
        }
        addNote(journal, transcript, folder, u"system.m4a"_s);
    }

    std::vector<CrashState> crashes;
    for (int i = 0; i < interrupted; ++i) {
        const QString folder = meetingsFolder + u"/2026-12-30/Teams-%1"_s.arg(i);
        QDir().mkpath(folder);
        Journal journal;
        journal.version = Journal::kCurrentVersion;
        journal.sessionID = QUuid::createUuid();
        journal.messageID = QUuid::createUuid();
        journal.createdAt = kFirstStart.addSecs(86'400 + qint64(i) * 3600);
        journal.updatedAt = journal.createdAt.addSecs(qint64(kInterruptedSeconds));
        journal.appName = u"Microsoft Teams"_s;
        journal.appVersion = u"0.1.0"_s;
        journal.bundleIdentifier = u"com.microsoft.teams2"_s;
        journal.lifecycle = Journal::Lifecycle::recording;
        journal.transcriptionState = Journal::TranscriptionState::live;
        journal.systemTrack = track(Journal::TrackRole::system, u"system.m4a"_s, Journal::TrackState::writing);
        // Names the copy written further down. It has to match both that file name and the one
        // restoreCrashState resets.
        journal.systemTrack.recoveryRelativePath = u"system-recovery.wav"_s;
        // The last checkpoint lies 5 seconds before the crash and the live transcription 30
        // seconds before it. Of 600 seconds, the receipt covers 595 and the windows 570, which
        // makes 19 windows.
        journal.systemTrack.captureReceipt = checkpointReceipt(u"System Audio"_s, kInterruptedSeconds - 5);
        journal.systemTrack.liveTranscriptionWindows = liveWindows(kInterruptedSeconds - 30);
        Journal::TrackRecord microphone =
            track(Journal::TrackRole::microphone, u"mic.wav"_s, Journal::TrackState::writing);
        microphone.captureReceipt = checkpointReceipt(u"Built-in Microphone"_s, kInterruptedSeconds - 5);
        microphone.liveTranscriptionWindows = liveWindows(kInterruptedSeconds - 30);
        journal.microphoneTrack = microphone;
        // Ten minutes are a sixth of an hour, so a sixth of the segments keeps about the density
        // of a committed meeting: 100 for the default 600. At least one remains when fewer than
        // six were asked for.
        const MeetingTranscript transcript =
            meetingTranscript(journal, kInterruptedSeconds - 30, std::max(1, segments / 6), i);
        // Encodes the journal as it stands, so each field has to be set above this point; a later
        // change would not reach the disk.
        CrashState crash{folder, journal.encoded(),
                         encodedMeetingManifest(MeetingTranscriptData::fromTranscript(transcript))};
        // The order matters: restoreCrashState comes last because it opens the two WAV files that
        // the calls before it create.
        if (!writeWholeFile(folder + u"/system.m4a"_s, unfinishedMp4(qint64(kInterruptedSeconds) * 4000)) ||
            !writeKilledWav(folder + u"/system-recovery.wav"_s, kInterruptedSeconds, false) ||
            !writeKilledWav(folder + u"/mic.wav"_s, kInterruptedSeconds, true) || !restoreCrashState(crash)) {
            std::fprintf(stderr, "could not write an interrupted meeting\n");
            return 1;
        }
        // The note points at the crash-safe copy, not at the unfinished "system.m4a".
        addNote(journal, transcript, folder, u"system-recovery.wav"_s);
        crashes.push_back(std::move(crash));
    }
    clearFileExistsCache();
    std::printf("manifests of the committed meetings: %.1f MB in all\n", double(manifestBytes) / 1e6);

    StateHarness harness;
    // One state serves all rounds, and the reconciliation phase refers to it. What is new for each
    // phase is the store with its file layer and its counts.
    std::unique_ptr<VirevidState> state = harness.makeState();
    setLibrary(*state, notes);

    // The callable does the timed work on the store it is given and returns the text printed as
    // its finding, which may be empty. The runs collect one entry per round, in round order.
    struct Phase {
        const char* name;
        std::function<QString(MeetingTranscriptStorage&)> run;
        std::vector<PhaseRun> runs;
    };
    // Starts at a value no scan can produce, so it cannot equal the expected count by chance. Each
    // scan overwrites it, and the check at the end sees the last round's count.
    int scanFound = -1;
    Phase phases[] = {
        {"scan of interrupted sessions",
         [&](MeetingTranscriptStorage& store) {
             const InterruptedMeetingSessions found = store.scanInterruptedSessions();
             scanFound = int(found.recoverable.size() + found.unreadable.size());
             return u"found %1 recoverable, %2 unreadable"_s.arg(found.recoverable.size())
                 .arg(found.unreadable.size());
         },
         {}},
        {"pending microphone re-attach",
         [&](MeetingTranscriptStorage& store) {
             store.reattachPendingMicrophoneTracks();
             return QString();
         },
         {}},
        {"mirror reconciliation",
         [&](MeetingTranscriptStorage& store) {
             reconcileMeetingMessageMirrors(*state, store);
             return u"%1 full loads cached"_s.arg(store.cachedTranscripts().size());
         },
         {}},
    };

    for (int round = 0; round < kRounds; ++round) {
        // Restored once per round, not per phase: the re-attach and the reconciliation work on the
        // folders as the phases before them left them, in the order of the array.
        for (const CrashState& crash : crashes) {
            if (!restoreCrashState(crash)) {
                std::fprintf(stderr, "could not put an interrupted meeting back\n");
                return 1;
            }
        }
        for (Phase& phase : phases) {
            // Used here for its record of calls; no failure is set up. It and the counts are
            // declared before the store that is given them, so they are destroyed after it.
            FaultInjectingFileOps files;
            PersistenceBenchmark counts(harness.clock, true);
            MeetingTranscriptStorage store(MeetingTranscriptStorage::Services{
                .meetingAudioFolder = [&meetingsFolder]() -> std::optional<QString> { return meetingsFolder; },
                .libraryFolder = [&root]() -> std::optional<QString> { return root.path(); },
                .files = files,
                .benchmark = &counts,
            });
            PhaseRun run;
            // Read outside the timed call, as is the building of the store, so neither adds to the
            // wall time. This covers the calling thread alone; work on other threads would not
            // show in it.
            const double cpuBefore = bench::threadCpuSeconds();
            run.seconds = bench::secondsOf([&] { run.found = phase.run(store); });
            run.cpuSeconds = bench::threadCpuSeconds() - cpuBefore;
            const std::vector<FileOps::Op> calls = files.calls();
            run.opens = countOf(calls, FileOps::Op::open);
            // Plain and positioned reads are added up, as are both kinds of rename below, so a
            // switch from one kind to the other does not look like less work.
            run.reads = countOf(calls, FileOps::Op::read) + countOf(calls, FileOps::Op::pread);
            run.renames = countOf(calls, FileOps::Op::rename) + countOf(calls, FileOps::Op::renameNoReplace);
            run.fsyncs = countOf(calls, FileOps::Op::fsync);
            run.storeCounts = meetingCounts(counts);
            phase.runs.push_back(run);
        }
    }

    // Sums over the phases of each one's best, median and best CPU time. The bests may come from
    // different rounds, so their sum can be lower than any single round took.
    double bestTotal = 0;
    double medianTotal = 0;
    double cpuTotal = 0;
    std::printf("\n%d committed + %d interrupted meetings, %d rounds, each phase in a fresh store:\n", committed,
                interrupted, kRounds);
    for (const Phase& phase : phases) {
        std::vector<double> times;
        std::vector<double> cpuTimes;
        for (const PhaseRun& run : phase.runs) {
            times.push_back(run.seconds);
            cpuTimes.push_back(run.cpuSeconds);
        }
        // Relies on at least one round having run, as the median does: with no runs there would be
        // no smallest element to read.
        const double best = *std::min_element(times.begin(), times.end());
        const double middle = median(times);
        const double cpuBest = *std::min_element(cpuTimes.begin(), cpuTimes.end());
        bestTotal += best;
        medianTotal += middle;
        cpuTotal += cpuBest;
        // The first round's work: the one after a crash, with every repair to make.
        const PhaseRun& first = phase.runs.front();
        std::printf("  %-30s best %8.1f ms, median %8.1f ms (thread CPU best %.1f ms)\n", phase.name, best * 1e3,
                    middle * 1e3, cpuBest * 1e3);
        // The separator is printed only together with a finding. The re-attach returns an empty
        // text, so its line ends after the fsyncs.
        std::printf("  %-30s files: %d opens, %d reads, %d renames, %d fsyncs%s%s\n", "", first.opens, first.reads,
                    first.renames, first.fsyncs, first.found.isEmpty() ? "" : "; ", qPrintable(first.found));
        std::printf("  %-30s store: %s\n", "", qPrintable(first.storeCounts));
    }
    // How much of the re-attach is the walk that finds the folders.
    std::vector<double> walks;
    for (int round = 0; round < kRounds; ++round) {
        // Goes to the system's file operations directly, without the recording layer or the
        // counts, so this is the bare walk. Its time is shown for comparison and not added to the
        // totals, which already contain it.
        MeetingTranscriptStorage store(MeetingTranscriptStorage::Services{
            .meetingAudioFolder = [&meetingsFolder]() -> std::optional<QString> { return meetingsFolder; },
            .libraryFolder = [&root]() -> std::optional<QString> { return root.path(); },
            .files = LinuxFileOps::shared(),
        });
        // Filled inside the timed call and printed in the first round only. That line is left
        // open, and the best and median are added to it after the loop.
        qsizetype folders = 0;
        walks.push_back(bench::secondsOf([&] { folders = store.sessionFolders().size(); }));
        if (round == 0)
            std::printf("  %-30s of which the walk to %lld session folders: ", "", qlonglong(folders));
    }
    std::printf("best %.1f ms, median %.1f ms\n", *std::min_element(walks.begin(), walks.end()) * 1e3,
                median(walks) * 1e3);
    std::printf("together: best %.1f ms, median %.1f ms, thread CPU %.1f ms\n", bestTotal * 1e3, medianTotal * 1e3,
                cpuTotal * 1e3);
    // The best total is what is judged, in milliseconds, so the aim of 1 s becomes 1,000. It is
    // reported before the check of the scan, so the figures appear even when the run ends with 3.
    const bool met = bench::reportGoal(
        {"the three phases together, best", kAimSeconds * 1e3, "ms", bench::GoalBound::AtMost, 1}, bestTotal * 1e3);
    // Takes precedence over the time goal: a fast run that missed sessions, or counted too many,
    // exits with 3 and not 0. Unreadable sessions count as found.
    if (scanFound != interrupted) {
        std::printf("the scan found %d of the %d interrupted meetings: its time stands for no real scan\n",
                    scanFound, interrupted);
        return 3;
    }
    return bench::timedGoalHolds(met) ? 0 : 1;
}
