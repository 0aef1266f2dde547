#include "MeetingKillReports.h"

#include "core/LinuxFileOps.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "meeting/store/MeetingSessionFolders.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscript.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/ChildOutput.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The moments a start of the program is killed at: its recovery of the
// earlier meetings, then its own meeting's start, recording, stop, commit
// (the note's save awaited) and hand-over.
const QList<QByteArray> kRecoveryKillPhases = {"recovery", "start", "recording", "stop", "commit", "handedOver"};

// The child's tracks: each WAV's header is 44 bytes; the system side's copy
// holds 16-bit frames, the microphone's 32-bit floats.
constexpr qint64 kWavHeaderBytes = 44;
const std::map<QString, qint64> kFrameBytesOfTrack = {{u"system-recovery.wav"_s, 2}, {u"mic.wav"_s, 4}};

// The tracks start this long after the session clock (the child's lead of
// 1600 samples at 16 kHz).
constexpr double kLeadSeconds = 0.1;

const QStringList kTrackFiles = {u"system.m4a"_s, u"system-recovery.wav"_s, u"mic.wav"_s};

// Whether a track file still holds what it held at the kill: the same
// bytes, except that a WAV header whose sizes a killed writer never wrote
// may since have been given the file's true sizes.
bool holdsTheSameAudio(const QString& name, const QByteArray& atKill, const QByteArray& now) {
    if (atKill == now)
        return true;
    if (!name.endsWith(u".wav"_s) || atKill.size() != now.size() || atKill.size() < kWavHeaderBytes)
        return false;
    const auto le32 = [](const QByteArray& bytes, int at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16 |
               quint32(quint8(bytes[at + 3])) << 24;
    };
    const quint32 size = quint32(now.size());
    const bool sizesTrue = le32(now, 4) == size - 8 && le32(now, 40) == size - kWavHeaderBytes;
    return sizesTrue && now.left(4) == atKill.left(4) && now.mid(8, 32) == atKill.mid(8, 32) &&
           now.mid(kWavHeaderBytes) == atKill.mid(kWavHeaderBytes);
}

qint64 wholeFramesIn(qint64 bytes, qint64 frameBytes) {
    return bytes <= kWavHeaderBytes ? 0 : (bytes - kWavHeaderBytes) / frameBytes;
}

// The frames the program's decoder gets out of a track file; -1 when it
// cannot open it.
qint64 decodedFrames(const QString& path) {
    try {
        std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);
        qint64 frames = 0;
        for (MediaAudioReader::Block block = reader->read(4096); block.sourceFrames != 0; block = reader->read(4096))
            frames += block.sourceFrames;
        return frames;
    } catch (const MediaError&) {
        return -1;
    }
}

// Where the child placed a segment on the live clock, from its text
// ("remote words at tick 012" ends at 12 ticks of 20 ms, a far-side one
// 60 ms long, a near-side one 40 ms long and 10 ms earlier).
std::optional<double> liveStartOf(const QString& text) {
    static const QRegularExpression pattern(u"^(remote|near) words at tick (\\d{3})$"_s);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const double at = match.captured(2).toInt() * 0.02;
    return match.captured(1) == u"remote"_s ? at - 0.06 : at - 0.05;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The index rows on disk by note id, and how often each id occurs.
struct IndexOnDisk {
    QHash<QUuid, QJsonObject> rows;
    QHash<QUuid, int> occurrences;
    QList<std::shared_ptr<Message>> notes;

    static IndexOnDisk read(const QString& home) {
        IndexOnDisk index;
        const QJsonArray rows =
            QJsonDocument::fromJson(bytesOf(home + u"/Documents/Murmurscribe/messages.json"_s)).array();
        for (const QJsonValue& row : rows) {
            const QUuid id(row.toObject().value(u"id"_s).toString());
            index.rows.insert(id, row.toObject());
            ++index.occurrences[id];
        }
        index.notes = indexedNotesOf(home);
        return index;
    }
    QList<std::shared_ptr<Message>> notesOfSession(const QUuid& session) const {
        QList<std::shared_ptr<Message>> found;
        for (const std::shared_ptr<Message>& note : notes)
            if (note->meetingSessionID() == session)
                found.append(note);
        return found;
    }
};

// One meeting that a start left behind, as it was when that start died,
// and what the starts after it must make of it.
struct LeftMeeting {
    int round = 0;
    QString folder;
    MeetingChildReport reported;
    std::optional<MeetingSessionJournal> journal;
    bool indexedAtKill = false;
    bool microphoneOpenAtKill = false;
    std::map<QString, qint64> bytesAtKill;
    // The track files' contents at the kill.
    QHash<QString, QByteArray> tracksAtKill;
    QHash<QByteArray, QString> segmentTextsAtKill;
    // The file damaged before the next start, as it was left, and the line
    // each scan gives it.
    std::optional<QString> damaged;
    QByteArray damagedBytes;
    QString damageLine;
    QString damageFolderName;
    bool expectsNote = false;
    // Once a start has settled it, what every later start must leave as it is.
    bool settled = false;
    // Once a check of it failed it is reported no more, so that one fault
    // does not repeat at every later start.
    bool failed = false;
    bool leadMarkedButNotApplied = false;
    QHash<QString, QByteArray> settledFiles;
    std::optional<QJsonObject> settledRow;

    bool hasAudioAtKill() const {
        for (const auto& [name, frameBytes] : kFrameBytesOfTrack) {
            const auto found = bytesAtKill.find(name);
            if (found != bytesAtKill.end() && wholeFramesIn(found->second, frameBytes) >= 1)
                return true;
        }
        return false;
    }
    // A meeting killed before it recorded anything: the start had not got to
    // its journal, or its journal still said "preparing" while no sound and
    // no line had reached the folder. The next start removes its folder.
    bool leftBeforeRecording() const {
        if (!journal)
            return true;
        return journal->lifecycle == MeetingSessionJournal::Lifecycle::preparing && !journal->stopTrigger &&
               !hasAudioAtKill() && segmentTextsAtKill.isEmpty();
    }
    // A meeting whose journal reached the disk is owed a note when audio
    // reached it too, or when the stop was asked or the recording had
    // begun; a meeting committed before the kill has its note already.
    bool owedANote() const {
        if (!journal)
            return false;
        using Lifecycle = MeetingSessionJournal::Lifecycle;
        if (indexedAtKill)
            return true;
        if (journal->lifecycle == Lifecycle::messageCommitted || journal->lifecycle == Lifecycle::discardedByUser)
            return false;
        if (hasAudioAtKill())
            return true;
        return journal->stopTrigger.has_value() || journal->lifecycle == Lifecycle::recording ||
               journal->lifecycle == Lifecycle::stopping || journal->lifecycle == Lifecycle::terminationRequested;
    }
};

LeftMeeting describeLeftMeeting(int round, const QString& folder, const MeetingChildReport& reported,
                                const QString& home, bool microphoneOpen) {
    LeftMeeting left;
    left.round = round;
    left.folder = folder;
    left.reported = reported;
    left.microphoneOpenAtKill = microphoneOpen;
    if (QFileInfo::exists(folder + u"/session.json"_s)) {
        try {
            left.journal = readMeetingSessionJournal(folder, LinuxFileOps::shared());
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the journal a kill left does not read: " << error.what();
        }
    }
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        left.bytesAtKill[file.fileName()] = file.size();
        if (kTrackFiles.contains(file.fileName()))
            left.tracksAtKill.insert(file.fileName(), bytesOf(file.filePath()));
    }
    if (QFileInfo::exists(folder + u"/manifest.json"_s)) {
        try {
            for (const TranscriptSegment& segment : readMeetingManifest(folder, LinuxFileOps::shared()).segments)
                left.segmentTextsAtKill.insert(segment.id.toByteArray(QUuid::WithoutBraces), segment.text);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the manifest a kill left does not read: " << error.what();
        }
    }
    left.indexedAtKill = left.journal && !meetingNotesBySession(home).value(left.journal->sessionID).isEmpty();
    left.expectsNote = left.owedANote();
    return left;
}

// Truncates or garbles the journal or the manifest (the journal when there
// is none) of a meeting that is still to be recovered; the scan must then
// leave it alone for good.
void damageLeftMeeting(LeftMeeting& left, bool truncate, bool journal) {
    const bool manifest = !journal && QFileInfo::exists(left.folder + u"/manifest.json"_s);
    const QString name = manifest ? u"manifest.json"_s : u"session.json"_s;
    const QString path = left.folder + u'/' + name;
    QByteArray bytes = bytesOf(path);
    ASSERT_GT(bytes.size(), 16);
    if (truncate)
        bytes.truncate(bytes.size() / 2);
    else
        bytes.replace(0, 8, QByteArray("\x01garbled", 8));
    writeWhole(path, bytes);
    left.damaged = name;
    left.damagedBytes = bytes;
    left.expectsNote = false;
    const QString session = StoredJson::uuidText(left.journal->sessionID);
    // The journal's line names the folder by its loggable form.
    left.damageLine = manifest ? u"[MeetingStorage] Quarantined corrupt recovery manifest for "_s + session
                               : u"[MeetingStorage] Skipped unreadable session journal in "_s;
    left.damageFolderName = loggableSessionFolder(left.folder);
}

// What a start that finished its recovery must have made of one meeting an
// earlier start left behind.
void expectRecovered(LeftMeeting& left, const IndexOnDisk& index, const QStringList& recoveryLines) {
    SCOPED_TRACE(testing::Message() << "meeting of round " << left.round << " " << left.folder.toStdString());
    if (left.leftBeforeRecording()) {
        EXPECT_FALSE(left.expectsNote);
        EXPECT_FALSE(QFileInfo::exists(left.folder)) << "a meeting killed before it recorded anything was kept";
        if (left.journal) {
            EXPECT_TRUE(index.notesOfSession(left.journal->sessionID).isEmpty());
        }
        return;
    }
    const QUuid session = left.journal->sessionID;
    const QList<std::shared_ptr<Message>> notes = index.notesOfSession(session);
    EXPECT_LE(notes.size(), 1) << "a meeting became two notes";
    EXPECT_LE(index.occurrences.value(left.journal->messageID), 1);

    const std::optional<QJsonObject> row =
        index.rows.contains(left.journal->messageID) ? std::optional(index.rows.value(left.journal->messageID))
                                                     : std::nullopt;
    // The starts after the one that settled it change nothing of it, which
    // also keeps everything checked below as it was.
    if (left.settled) {
        EXPECT_EQ(meetingFolderContents({left.folder}), left.settledFiles) << "a later start changed a meeting";
        EXPECT_EQ(row, left.settledRow) << "a later start changed a meeting's note";
        if (!left.damaged)
            return;
    }

    // Whatever became of the meeting, its audio is all there.
    for (const QString& name : kTrackFiles) {
        if (!left.tracksAtKill.contains(name))
            continue;
        EXPECT_TRUE(holdsTheSameAudio(name, left.tracksAtKill.value(name), bytesOf(left.folder + u'/' + name)))
            << name.toStdString() << " lost or changed what it held at the kill";
    }
    if (left.damaged) {
        EXPECT_TRUE(notes.isEmpty()) << "a meeting whose " << left.damaged->toStdString()
                                     << " is damaged became a note";
        EXPECT_FALSE(index.rows.contains(left.journal->messageID));
        EXPECT_EQ(bytesOf(left.folder + u'/' + *left.damaged), left.damagedBytes)
            << "the damaged " << left.damaged->toStdString() << " was replaced";
        const bool logged = std::any_of(recoveryLines.begin(), recoveryLines.end(), [&left](const QString& line) {
            return line.startsWith(left.damageLine) &&
                   (left.damaged == u"manifest.json"_s || line.contains(left.damageFolderName + u": "_s));
        });
        EXPECT_TRUE(logged) << "no line for the damaged " << left.damaged->toStdString();
    } else if (!left.expectsNote) {
        EXPECT_TRUE(notes.isEmpty()) << "a meeting without audio nor a stop became a note";
    } else {
        ASSERT_EQ(notes.size(), 1) << "the meeting did not become a note; lifecycle at the kill "
                                   << rawText(left.journal->lifecycle).toStdString();
        const Message& note = *notes.first();
        EXPECT_EQ(note.id(), left.journal->messageID);
        EXPECT_EQ(note.sourceType(), MessageSourceType::meeting);

        MeetingSessionJournal journal;
        ASSERT_NO_THROW(journal = readMeetingSessionJournal(left.folder, LinuxFileOps::shared()));
        EXPECT_EQ(journal.lifecycle, MeetingSessionJournal::Lifecycle::messageCommitted)
            << rawText(journal.lifecycle).toStdString();

        // Every whole frame that was on disk at the kill decodes, and the
        // tracks hold at least what the child had reported written.
        std::vector<MeetingSessionJournal::TrackRecord> tracks{journal.systemTrack};
        if (journal.microphoneTrack)
            tracks.push_back(*journal.microphoneTrack);
        for (const auto& [name, frameBytes] : kFrameBytesOfTrack) {
            SCOPED_TRACE(name.toStdString());
            const qint64 framesAtKill = wholeFramesIn(left.bytesAtKill[name], frameBytes);
            EXPECT_GE(framesAtKill, wholeFramesIn(left.reported.flushed[name.toUtf8()], frameBytes));
            if (framesAtKill < 1)
                continue;
            const auto track = std::find_if(tracks.begin(), tracks.end(), [&name](const auto& record) {
                return record.relativePath == name;
            });
            ASSERT_NE(track, tracks.end()) << "the journal names no track " << name.toStdString();
            EXPECT_EQ(track->state, MeetingSessionJournal::TrackState::valid) << rawText(track->state).toStdString();
            const QString path = left.folder + u'/' + name;
            EXPECT_EQ(decodedFrames(path), framesAtKill);
            EXPECT_EQ(track->byteCount.value_or(-1), QFileInfo(path).size());
        }
        if (left.microphoneOpenAtKill) {
            ASSERT_TRUE(journal.microphoneTrack.has_value());
            EXPECT_EQ(journal.microphoneTrack->state, MeetingSessionJournal::TrackState::valid)
                << "the microphone writer open at the kill was not re-attached";
        }
        if (journal.systemTrack.state == MeetingSessionJournal::TrackState::valid) {
            ASSERT_TRUE(note.audioFileURLString().has_value());
            EXPECT_TRUE(note.audioFileURLString()->endsWith(u'/' + journal.systemTrack.relativePath))
                << note.audioFileURLString()->toStdString();
        }

        // The text holds each segment of the last save the child saw
        // through, once.
        for (const QByteArray& id : left.reported.lastSavedSegments) {
            const QString text = left.segmentTextsAtKill.value(id);
            ASSERT_FALSE(text.isEmpty()) << "segment " << id.toStdString() << " was reported saved but is not on disk";
            EXPECT_EQ(note.text().count(text), 1) << text.toStdString() << " in " << note.text().toStdString();
        }

        // The live times moved onto the session clock once at most, and
        // only when the journal says the lead is in the manifest.
        MeetingTranscriptData manifest;
        ASSERT_NO_THROW(manifest = readMeetingManifest(left.folder, LinuxFileOps::shared()));
        std::optional<double> shift;
        QSet<QString> texts;
        for (const TranscriptSegment& segment : manifest.segments) {
            EXPECT_FALSE(texts.contains(segment.text)) << "twice in the manifest: " << segment.text.toStdString();
            texts.insert(segment.text);
            const std::optional<double> live = liveStartOf(segment.text);
            if (!live)
                continue;
            const double moved = segment.startTime - *live;
            if (!shift)
                shift = moved;
            EXPECT_NEAR(moved, *shift, 1e-6) << segment.text.toStdString();
        }
        if (shift) {
            const bool applied = journal.timelineLead && journal.timelineLead->appliedToManifest;
            EXPECT_TRUE(std::abs(*shift) < 1e-6 || (applied && std::abs(*shift - kLeadSeconds) < 1e-6))
                << "times moved by " << *shift << " s, lead applied: " << applied;
            // A kill between the journal's mark and the manifest's save
            // leaves the lead marked but never applied: once at most.
            left.leadMarkedButNotApplied = applied && std::abs(*shift) < 1e-6;
        }
    }

    if (!left.settled) {
        left.settled = true;
        left.settledFiles = meetingFolderContents({left.folder});
        left.settledRow = row;
    }
}

// One start of the child and what it said.
struct ChildRun {
    MeetingChildReport reported;
    QByteArray killedIn;
    bool recovered = false;
    bool microphonePending = false;
    QStringList recoveryLines;
};

ChildRun runChild(const QString& home, int ticks, bool leaveMicrophoneOpen,
                  std::optional<QByteArray> killPhase, int linesIntoPhase) {
    ChildRun run;
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    // A killed child cannot remove its temporary folders: they go with the
    // test's root.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString temporary = QFileInfo(home).dir().filePath(u"tmp"_s);
    QDir().mkpath(temporary);
    environment.insert(u"TMPDIR"_s, temporary);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(MEETING_RECOVERY_KILL_CHILD),
                {home, QString::number(ticks), leaveMicrophoneOpen ? u"open"_s : u"closed"_s});
    if (!child.waitForStarted(10'000)) {
        ADD_FAILURE() << "the child did not start";
        return run;
    }
    ChildLines lines(child, 20'000);
    bool inRecovery = false;
    int seenInPhase = -1;
    const auto take = [&](const QByteArray& line) {
        run.reported.take(line);
        if (line == "recovering") {
            inRecovery = true;
            run.reported.phase = "recovery";
        } else if (line.startsWith("recovered ")) {
            inRecovery = false;
            run.recovered = true;
        } else if (line == "micpending") {
            run.microphonePending = true;
        } else if (line == "micclosed") {
            run.microphonePending = false;
        } else if (inRecovery) {
            run.recoveryLines.append(QString::fromUtf8(line));
        }
    };
    for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next()) {
        take(line);
        if (!killPhase)
            continue;
        if (run.reported.phase == *killPhase)
            ++seenInPhase;
        // A phase shorter than the lines chosen is killed in the next.
        const bool pastIt = kRecoveryKillPhases.indexOf(run.reported.phase) > kRecoveryKillPhases.indexOf(*killPhase);
        if (seenInPhase >= linesIntoPhase || pastIt) {
            ::kill(pid_t(child.processId()), SIGKILL);
            run.killedIn = run.reported.phase;
            break;
        }
    }
    if (child.state() != QProcess::NotRunning && !child.waitForFinished(20'000))
        ADD_FAILURE() << "the child did not end";
    // Lines written before the kill still count.
    for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next())
        take(line);
    if (run.killedIn.isEmpty()) {
        EXPECT_TRUE(run.reported.done) << "the child ended before it was done";
    }
    return run;
}

} // namespace

// A meeting killed at any moment of its start, its recording, its stop, the
// awaited save of its note or its hand-over, over and over in one library,
// becomes exactly one note at the next start that gets through its
// recovery, however often a start is killed while it recovers: a note with
// every whole frame that reached the disk, the text the child had seen
// saved, the lead applied once at most and a microphone writer left open
// re-attached; the starts after it leave that note and its files as they
// are. A meeting whose journal or manifest
// is damaged is reported at every start and never touched.
TEST(MeetingRecoveryKill, everyKilledMeetingBecomesOneNoteAtTheNextStart) {
    const QDir shared(u"/dev/shm"_s);
    QTemporaryDir root(shared.exists() && QFileInfo(shared.path()).isWritable()
                           ? shared.filePath(u"murmur-recovery-kill-XXXXXX"_s)
                           : QDir::temp().filePath(u"murmur-recovery-kill-XXXXXX"_s));
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath(u"home"_s);
    const QString meetings = home + u"/Documents/Murmurscribe/Audio/Meetings"_s;
    ASSERT_TRUE(QDir().mkpath(home));

    const QByteArray seedText = qgetenv("MURMUR_KILL_SEED");
    const quint32 seed = seedText.isEmpty() ? QRandomGenerator::system()->generate() : seedText.toUInt();
    std::printf("meeting recovery kill test seed=%u (MURMUR_KILL_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);

    // A hundred meetings killed; the starts killed in their recovery come
    // on top.
    constexpr int kMeetingKills = 100;
    std::vector<LeftMeeting> left;
    std::map<QByteArray, int> killsIn;
    int meetingKills = 0;
    int cleanStarts = 0;
    // Starts whose kill landed before their recovery returned.
    int killedWhileRecovering = 0;
    int damagedMeetings = 0;
    bool damageDue = false;
    // After the kills: one meeting run to its end, and two starts that only
    // recover.
    int finalStarts = 0;
    for (int round = 0; finalStarts < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_LT(round, 3 * kMeetingKills) << "the meetings are not being killed";
        const bool killing = meetingKills < kMeetingKills;
        const bool lastMeeting = !killing && finalStarts == 0;
        const bool recoverOnly = !killing && finalStarts > 0;
        if (!killing)
            ++finalStarts;
        std::optional<QByteArray> killPhase;
        int linesIntoPhase = 0;
        const bool microphoneOpen = random.bounded(3) == 0;
        if (killing) {
            // Every seventh start dies while it recovers the one before.
            killPhase = round % 7 == 6 ? QByteArray("recovery") : kRecoveryKillPhases[1 + int(random.bounded(5))];
            // A recovery is killed right after it begins or a few of its
            // own lines later (an inspection written, the index saved).
            linesIntoPhase = int(random.bounded(*killPhase == "recovery" ? 4 : 8));
            // A hand-over says one line before "done", or five more while a
            // microphone writer is still open.
            if (*killPhase == "handedOver")
                linesIntoPhase = microphoneOpen ? int(random.bounded(5)) : 0;
        }
        const QStringList before = meetingSessionFoldersUnder(meetings);
        const ChildRun run = runChild(home, recoverOnly ? 0 : 6 + int(random.bounded(9)), microphoneOpen, killPhase,
                                      linesIntoPhase);
        if (!run.killedIn.isEmpty())
            ++killsIn[run.killedIn];
        if (!run.killedIn.isEmpty() && run.killedIn != "recovery")
            ++meetingKills;
        if (run.killedIn == "recovery" && !run.recovered)
            ++killedWhileRecovering;

        // A start that got through its recovery has made each meeting left
        // before it into what it must be.
        if (run.recovered) {
            ++cleanStarts;
            const IndexOnDisk index = IndexOnDisk::read(home);
            const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
            for (LeftMeeting& meeting : left) {
                if (meeting.failed)
                    continue;
                const int partsBefore = result.total_part_count();
                expectRecovered(meeting, index, run.recoveryLines);
                meeting.failed = result.total_part_count() > partsBefore;
            }
            for (const auto& [id, count] : index.occurrences.asKeyValueRange())
                EXPECT_EQ(count, 1) << "note " << id.toString().toStdString() << " is in the index " << count
                                    << " times";
        } else {
            EXPECT_EQ(run.killedIn, QByteArray("recovery"));
        }

        QStringList made = meetingSessionFoldersUnder(meetings);
        for (const QString& folder : before)
            made.removeAll(folder);
        ASSERT_LE(made.size(), 1) << "one start made more than one session folder";
        if (recoverOnly) {
            EXPECT_TRUE(made.isEmpty());
            continue;
        }
        if (made.isEmpty()) {
            EXPECT_EQ(run.reported.journalRank, -1) << "a journal was reported but no folder exists";
            continue;
        }
        left.push_back(describeLeftMeeting(round, made.first(), run.reported, home, run.microphonePending));
        LeftMeeting& meeting = left.back();
        if (meeting.reported.journalRank >= 0) {
            EXPECT_TRUE(meeting.journal.has_value()) << "a journal was reported but none is on disk";
        }
        // Now and then a meeting still to be recovered has its journal or
        // manifest damaged before the next start.
        if (round % 11 == 10)
            damageDue = true;
        using Lifecycle = MeetingSessionJournal::Lifecycle;
        if (damageDue && !lastMeeting && meeting.journal && !meeting.indexedAtKill &&
            meeting.journal->lifecycle != Lifecycle::messageCommitted && meeting.hasAudioAtKill()) {
            damageLeftMeeting(meeting, damagedMeetings % 2 == 0, damagedMeetings % 4 >= 2);
            ++damagedMeetings;
            damageDue = false;
        }
    }

    // Each moment was hit, whatever the seed.
    for (const QByteArray& phase : kRecoveryKillPhases)
        EXPECT_GT(killsIn[phase], 0) << phase.toStdString();
    EXPECT_GT(damagedMeetings, 0);
    EXPECT_GT(cleanStarts, kMeetingKills / 2);
    int notes = 0;
    int leadsNotApplied = 0;
    int damagedJournals = 0;
    int removed = 0;
    for (const LeftMeeting& meeting : left) {
        damagedJournals += meeting.damaged == u"session.json"_s ? 1 : 0;
        removed += meeting.leftBeforeRecording() ? 1 : 0;
        notes += meeting.expectsNote ? 1 : 0;
        leadsNotApplied += meeting.leadMarkedButNotApplied ? 1 : 0;
    }
    EXPECT_GT(notes, kMeetingKills / 4);
    EXPECT_GT(damagedJournals, 0);
    EXPECT_LT(damagedJournals, damagedMeetings);
    std::printf("meeting recovery kill test: %zu meetings, %d owed a note, %d removed as left before recording, "
                "%d damaged (%d journals), "
                "kills in recovery %d (%d before it returned), start %d, recording %d, stop %d, commit %d, "
                "hand-over %d; "
                "%d lead(s) marked, not applied\n",
                left.size(), notes, removed, damagedMeetings, damagedJournals, killsIn["recovery"], killedWhileRecovering,
                killsIn["start"], killsIn["recording"], killsIn["stop"], killsIn["commit"], killsIn["handedOver"],
                leadsNotApplied);
}
