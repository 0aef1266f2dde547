// What the next start makes of the session folder a meeting start leaves
// when the program is killed at any moment of it: the folder as the
// coordinator, the program's store and the program's track writers wrote it
// up to that moment, taken after every call that changed the meetings folder.
#include "MeetingCoordinatorFixture.h"

#include "fakes/core/ForwardingFileOps.h"
#include "meeting/capture/MeetingMicrophoneTrackWriter.h"
#include "meeting/capture/SystemAudioCrashRecoveryWriter.h"
#include "meeting/capture/SystemAudioTrackWriter.h"
#include "meeting/store/MeetingSessionFinalisation.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <fcntl.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The meetings folder as it stands: each entry by its path inside, a file
// with its bytes, a folder with none.
using FolderTree = QMap<QString, std::optional<QByteArray>>;

FolderTree treeOf(const QString& root) {
    FolderTree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString inside = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            tree.insert(inside, std::nullopt);
        } else {
            QFile file(path);
            tree.insert(inside, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
    }
    return tree;
}

void plant(const FolderTree& tree, const QString& root) {
    for (auto entry = tree.cbegin(); entry != tree.cend(); ++entry) {
        const QString path = root + u'/' + entry.key();
        if (!entry.value()) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(*entry.value()), entry.value()->size());
    }
}

// The session folders, "<day>/<session>", in a meetings folder.
QStringList sessionFoldersIn(const QString& root) {
    QStringList folders;
    for (const QString& day : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& session : QDir(root + u'/' + day).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders.append(day + u'/' + session);
    return folders;
}

// The real calls; after each that changes the files it keeps the meetings
// folder as a kill right then would leave it, with the part of the start it
// came in.
class KillMoments final : public ForwardingFileOps {
public:
    struct Moment {
        QString phase;
        FolderTree tree;
    };

    void watch(const QString& root) {
        std::lock_guard lock(m_lock);
        m_root = root;
    }
    void setPhase(const QString& phase) {
        std::lock_guard lock(m_lock);
        m_phase = phase;
    }
    // The moment now, as a kill would leave it, for what changed the files
    // outside these calls.
    void take() {
        std::lock_guard lock(m_lock);
        if (!m_root.isEmpty())
            m_moments.push_back({m_phase, treeOf(m_root)});
    }
    std::vector<Moment> moments() const {
        std::lock_guard lock(m_lock);
        return m_moments;
    }

    int open(const char* path, int flags, mode_t mode) override {
        const int fd = inner().open(path, flags, mode);
        if (fd >= 0 && (flags & O_CREAT))
            take();
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        const ssize_t written = inner().write(fd, data, size);
        take();
        return written;
    }
    int rename(const char* from, const char* to) override { return taken(inner().rename(from, to)); }
    int renameNoReplace(const char* from, const char* to) override {
        return taken(inner().renameNoReplace(from, to));
    }
    int mkdir(const char* path, mode_t mode) override { return taken(inner().mkdir(path, mode)); }
    int unlink(const char* path) override { return taken(inner().unlink(path)); }
    int ftruncate(int fd, off_t length) override { return taken(inner().ftruncate(fd, length)); }

private:
    int taken(int result) {
        take();
        return result;
    }

    mutable std::mutex m_lock;
    QString m_root;
    QString m_phase;
    std::vector<Moment> m_moments;
};

// A meeting start over the program's store, written through KillMoments.
struct WatchedStart : MeetingCoordinatorFakes {
    explicit WatchedStart(KillMoments& files) : MeetingCoordinatorFakes(files), writers(files) {
        files.watch(meetings.path());
        MeetingCoordinatorServices parts = services(appState, clock);
        // A build that journals its version, as every build of the program does.
        parts.appVersion = QString::fromUtf16(kFirstVersionOwingUnreadableNotes);
        coordinator = std::make_unique<MeetingCoordinator>(parts);
        coordinator->configure();
    }
    ~WatchedStart() {
        capture.startHold.release();
        spinUntil([&] { return coordinator->startStopActivity().starts() == 0; });
        coordinator.reset();
        store.openBackgroundGate();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Starts a Zoom meeting and holds it in its capture start, its session
    // made; the capture then makes its files there as the program's does:
    // the crash-safe copy, the compressed track, the microphone's file.
    QString startAndMakeTrackFiles(KillMoments& files) {
        capture.startHold.arm();
        files.setPhase(u"setup"_s);
        coordinator->startMeeting(MeetingApp::zoom, false);
        if (!spinUntil([&] { return capture.startHold.isWaiting(); }))
            return {};
        files.setPhase(u"track files made"_s);
        const QString folder = QFileInfo(capture.lastDestinations->systemAudioURL).path();
        copy.emplace(folder + u"/system-recovery.wav"_s, files);
        track.emplace(writers, capture.lastDestinations->systemAudioURL);
        files.take();
        microphone = MeetingMicrophoneFileSink::create(*capture.lastDestinations->microphoneAudioURL, files);
        files.take();
        return folder;
    }

    FakeMeetingAppState appState;
    FakeClock clock;
    FfmpegAudioFileWriters writers;
    std::unique_ptr<MeetingCoordinator> coordinator;
    std::optional<SystemAudioCrashRecoveryWriter> copy;
    std::optional<SystemAudioTrackWriter> track;
    std::unique_ptr<MeetingMicrophoneFileSink> microphone;
};

// What a start over the folder a kill left finds, and what it leaves.
struct NextStart {
    InterruptedMeetingSessions found;
    QStringList recoveryLines;
    QStringList sessionFoldersAfter;
    QStringList linesOfASecondStart;
};

NextStart nextStartOver(const FolderTree& left) {
    NextStart next;
    const TempDir meetings;
    plant(left, meetings.path());
    {
        MeetingTranscriptStorage store(meetingStoreOverFolder(meetings.path(), LinuxFileOps::shared()));
        LogCapture log;
        next.found = store.scanInterruptedSessions();
        next.recoveryLines = log.lines();
    }
    next.sessionFoldersAfter = sessionFoldersIn(meetings.path());
    MeetingTranscriptStorage again(meetingStoreOverFolder(meetings.path(), LinuxFileOps::shared()));
    LogCapture log;
    again.scanInterruptedSessions();
    next.linesOfASecondStart = log.lines();
    return next;
}

bool holdsARemovalLine(const QStringList& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(u"[MeetingRecovery] Removed session "_s) ||
               line == u"[MeetingRecovery] Removed 1 session folder(s) left by a start before it wrote its journal"_s;
    });
}

} // namespace

// A kill at any moment before the meeting recorded anything (the session
// folder made, its journal and manifest being written, the capture's track
// files made but empty) leaves a folder that the next start removes, saying
// so once; the start after it finds nothing to say.
TEST(MeetingStartLeftovers, aFolderLeftBeforeAnythingWasRecordedIsRemovedAtTheNextStart) {
    KillMoments files;
    WatchedStart start(files);
    ASSERT_FALSE(start.startAndMakeTrackFiles(files).isEmpty());
    files.setPhase(u"after"_s);

    const std::vector<KillMoments::Moment> moments = files.moments();
    ASSERT_FALSE(moments.empty());
    int withASession = 0;
    for (std::size_t at = 0; at < moments.size(); ++at) {
        const KillMoments::Moment& moment = moments[at];
        if (moment.phase == u"after"_s)
            continue;
        SCOPED_TRACE(testing::Message() << "moment " << at << " (" << moment.phase.toStdString() << ")");
        const bool leftASession = std::any_of(moment.tree.keyBegin(), moment.tree.keyEnd(),
                                              [](const QString& path) { return path.count(u'/') == 1; });
        withASession += leftASession ? 1 : 0;

        const NextStart next = nextStartOver(moment.tree);
        EXPECT_TRUE(next.found.recoverable.isEmpty());
        EXPECT_TRUE(next.found.unreadable.isEmpty());
        EXPECT_TRUE(next.sessionFoldersAfter.isEmpty()) << next.sessionFoldersAfter.join(u", "_s).toStdString();
        EXPECT_EQ(holdsARemovalLine(next.recoveryLines), leftASession) << next.recoveryLines.join(u'\n').toStdString();
        EXPECT_TRUE(next.linesOfASecondStart.isEmpty()) << next.linesOfASecondStart.join(u'\n').toStdString();
    }
    // Every part of the start was met: the folder alone, the journal, the
    // manifest, each track file.
    EXPECT_GT(withASession, 8);
    const auto lastOfTheStart = std::find_if(moments.rbegin(), moments.rend(), [](const KillMoments::Moment& moment) {
        return moment.phase == u"track files made"_s;
    });
    ASSERT_NE(lastOfTheStart, moments.rend());
    const FolderTree& last = lastOfTheStart->tree;
    const QStringList names = {u"session.json"_s, u"manifest.json"_s, u"system-recovery.wav"_s, u"system.m4a"_s,
                               u"mic.wav"_s};
    for (const QString& name : names)
        EXPECT_TRUE(std::any_of(last.keyBegin(), last.keyEnd(), [&](const QString& path) { return path.endsWith(name); }))
            << name.toStdString();
}

// A kill after anything of the user's reached the folder leaves it to the
// recovery as before: sound in the crash-safe copy makes a recoverable
// meeting; a meeting that had begun recording is owed its note even when
// no sound reached its files yet.
TEST(MeetingStartLeftovers, aFolderWithSoundOrARecordingThatHadBegunIsKeptForTheRecovery) {
    {
        KillMoments files;
        WatchedStart start(files);
        ASSERT_FALSE(start.startAndMakeTrackFiles(files).isEmpty());
        const std::vector<float> sound(1600, 0.25f);
        start.copy->append(sound);
        ASSERT_EQ(start.copy->storedSampleCount(), 1600);
        files.take();
        const NextStart next = nextStartOver(files.moments().back().tree);
        EXPECT_EQ(next.found.recoverable.size(), 1);
        EXPECT_EQ(next.sessionFoldersAfter.size(), 1);
        EXPECT_FALSE(holdsARemovalLine(next.recoveryLines));
    }
    {
        KillMoments files;
        WatchedStart start(files);
        ASSERT_FALSE(start.startAndMakeTrackFiles(files).isEmpty());
        start.capture.startHold.release();
        ASSERT_TRUE(spinUntil([&] { return start.coordinator->isRecording(); }));
        files.take();
        ASSERT_TRUE(start.coordinator->activeMeetingFolderURL());
        EXPECT_EQ(readMeetingSessionJournal(*start.coordinator->activeMeetingFolderURL(), LinuxFileOps::shared())
                      .lifecycle,
                  MeetingSessionJournal::Lifecycle::recording);
        const NextStart next = nextStartOver(files.moments().back().tree);
        EXPECT_EQ(next.found.unreadable.size(), 1);
        EXPECT_EQ(next.sessionFoldersAfter.size(), 1);
        EXPECT_FALSE(holdsARemovalLine(next.recoveryLines));
    }
}
