// The real program recording a real meeting over a private PulseAudio
// daemon, told to end by signals at several moments of it, and recording on
// a small file system that fills up under its library. A meeting starts as
// a user's would with automatic recording: a "zoom" process and Zoom's
// meeting helper "CptHost" run (copies of sleep under those names), and the
// detector starts the recording. The other side is espeak-ng speech played
// into the default output; the system speech backend over PocketSphinx
// gives the live text, whose words are PocketSphinx's, so only what was
// saved is compared with what the note holds.

#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/PrintTo.h"
#include "support/PrivateProcessSpace.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/RequiredTools.h"
#include "support/SpeechClip.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace meeting_signal_executable_test {
namespace {

const QString kRecording = u"[MeetingCoordinator] ✅ ScreenCaptureKit capture started successfully"_s;
const QString kStopping = u"[MeetingCoordinator] Stopping ScreenCaptureKit (captureManager.isCapturing: true)"_s;
const QString kDiskFull =
    u"[MeetingCoordinator] Meeting files cannot be written (disk full): the transcript is kept in memory and saved "
    u"again"_s;
const QString kWrittenAgain = u"[MeetingCoordinator] Meeting files are written again"_s;
const QString kKeptWritten = u"[MeetingCoordinator] Kept transcript of session "_s;
const QString kStartDiskFull = u"[MeetingCoordinator] The meeting could not start: the disk is full"_s;
const QString kRecovered = u"[MeetingRecovery] Restored 1 finalized session(s)"_s;

// A meeting app with a meeting open, as the detector sees one: two running
// programs with Zoom's names in the process space. Ends both when it goes.
class ZoomMeeting {
public:
    ZoomMeeting(const PrivateProcessSpace& space, const TempDir& folder) {
        for (const QString& name : {u"zoom"_s, u"CptHost"_s}) {
            const QString copy = folder.file(name);
            if (!QFile::exists(copy) && !QFile::copy(u"/bin/sleep"_s, copy))
                throw std::runtime_error("cannot copy sleep");
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            auto process = std::make_unique<QProcess>();
            QStringList arguments = space.launcher();
            const QString program = arguments.takeFirst();
            process->start(program, arguments + QStringList{copy, u"3600"_s});
            if (!process->waitForStarted(5000))
                throw std::runtime_error("cannot start a meeting app");
            m_processes.push_back(std::move(process));
        }
    }
    ~ZoomMeeting() {
        while (!m_processes.empty())
            end(m_processes.size() - 1);
    }
    // The meeting ends in the app: its helper quits.
    void endMeeting() { end(m_processes.size() - 1); }

private:
    void end(std::size_t index) {
        QProcess& process = *m_processes[index];
        QDeadlineTimer deadline(std::chrono::seconds(5));
        pid_t app = 0;
        while ((app = firstChildOf(process.processId())) == 0 && !deadline.hasExpired() && process.state() == QProcess::Running)
            process.waitForFinished(10);
        if (app != 0)
            ::kill(app, SIGKILL);
        process.waitForFinished(3000);
        m_processes.erase(m_processes.begin() + static_cast<std::ptrdiff_t>(index));
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Sends `signal` to the program that nsenter started.
bool signalProgram(AppProcess& program, int signal) {
    const pid_t child = firstChildOf(program.pid());
    return child != 0 && ::kill(child, signal) == 0;
}

// The texts of the segments in the manifests of every session folder, as
// they are on disk now; `root` reaches the library (the namespace's view).
QStringList savedSegmentTexts(const QString& libraryFolder) {
    QStringList texts;
    QDirIterator folders(libraryFolder + u"/Audio/Meetings"_s, {u"manifest.json"_s}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        QFile file(folders.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QJsonValue& segment : QJsonDocument::fromJson(file.readAll())[u"segments"_s].toArray())
            texts.append(segment[u"text"_s].toString());
    }
    return texts;
}

// The meeting notes of the library's index.
std::vector<QJsonObject> meetingNotes(const QString& indexFile) {
    std::vector<QJsonObject> notes;
    QFile file(indexFile);
    if (!file.open(QIODevice::ReadOnly))
        return notes;
    for (const QJsonValue& note : QJsonDocument::fromJson(file.readAll()).array()) {
        if (note[u"sourceType"_s].toString() == u"meeting"_s)
            notes.push_back(note.toObject());
    }
    return notes;
}

class MeetingSignalExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s, u"paplay"_s, u"espeak-ng"_s, u"unshare"_s, u"nsenter"_s);
        REQUIRE_NOTHING_MISSING(
            QFileInfo::exists(PocketSphinxSpeechLocales::defaultModelRoot() + u"/en-us/en-us/mdef"_s)
                ? QString()
                : u"pocketsphinx-en-us"_s);
        m_pulse = std::make_unique<PrivatePulseAudio>(
            QStringList{u"module-null-sink sink_name=speakers"_s, u"module-null-source source_name=desk"_s});
        m_pulse->pactl({u"set-default-sink"_s, u"speakers"_s});
        m_pulse->pactl({u"set-default-source"_s, u"desk"_s});
        ASSERT_TRUE(writeSpeechClip(m_clips.file(u"first.wav"_s),
                                    u"the quarterly budget review starts with the marketing numbers"_s));
        ASSERT_TRUE(writeSpeechClip(m_clips.file(u"second.wav"_s),
                                    u"after the break we will discuss the new office and the holiday schedule"_s));
        recordMeetingsOnTheirOwn(m_home);
    }

    // Detected meetings are recorded without a question.
    static void recordMeetingsOnTheirOwn(const IsolatedHome& home) {
        home.writeSettings("[General]\nhasCompletedOnboarding=true\nmeetingRecording.isEnabled=true\n"
                           "meetingRecording.recordingMode=automatic\nmeetingAutoRecordReoptIn_1_5_7=true\n"
                           "meetingRecording.hasCompletedOnboarding=true\n");
    }

    std::unique_ptr<AppProcess> startProgram(const QStringList& launcher = {}) { return startProgram(m_home, launcher); }
    std::unique_ptr<AppProcess> startProgram(const IsolatedHome& home, const QStringList& launcher = {}) {
        QProcessEnvironment environment = home.environment();
        environment.insert(u"PULSE_SERVER"_s, m_pulse->server());
        auto program = std::make_unique<AppProcess>(environment);
        if (!launcher.isEmpty())
            program->setLauncher(launcher);
        program->start();
        return program;
    }
    // Plays a clip to the others' side and waits until it has been played.
    void say(const QString& clip) {
        QProcess player;
        startPaplay(player, *m_pulse, u"speakers"_s, m_clips.file(clip));
        ASSERT_TRUE(player.waitForFinished(kHangBoundMs));
    }
    // Waits until the manifests on disk hold more than `count` segments.
    static bool waitForSavedSegments(AppProcess& program, const QString& library, qsizetype count) {
        QDeadlineTimer deadline(kHangBound);
        while (savedSegmentTexts(library).size() <= count) {
            if (deadline.hasExpired() || !program.running())
                return false;
            // Reads the program's lines meanwhile, so its output never blocks it.
            program.collectFor(std::chrono::milliseconds(100));
        }
        return true;
    }
    static void expectNoteHolds(const QJsonObject& note, const QStringList& texts) {
        const QString text = note[u"text"_s].toString();
        for (const QString& said : texts)
            EXPECT_TRUE(text.contains(said)) << "a saved segment is missing from the note";
    }

    // A meeting that records a first sentence to disk, then the disk fills
    // and a second sentence is heard while the program says the disk is full.
    struct MeetingOnAFullDisk {
        std::unique_ptr<AppProcess> program;
        std::unique_ptr<ZoomMeeting> zoom;
        QString library;
        qsizetype savedBeforeFull = 0;
    };
    void fillTheDiskDuringAMeeting(const PrivateProcessSpace& space, MeetingOnAFullDisk& meeting) {
        meeting.library = space.seen(m_home.libraryFolder());
        meeting.program = startProgram(space.launcher());
        ASSERT_TRUE(meeting.program->waitForLine(u"VirevidState initialization completed"_s));
        meeting.zoom = std::make_unique<ZoomMeeting>(space, m_apps);
        ASSERT_TRUE(meeting.program->waitForLine(kRecording));
        say(u"first.wav"_s);
        ASSERT_TRUE(waitForSavedSegments(*meeting.program, meeting.library, 0));
        meeting.savedBeforeFull = savedSegmentTexts(meeting.library).size();

        ASSERT_TRUE(fillDiskUnder(meeting.library));
        say(u"second.wav"_s);
        ASSERT_TRUE(meeting.program->waitForLine(kDiskFull));
    }

    IsolatedHome m_home;
    TempDir m_apps;
    TempDir m_clips;
    std::unique_ptr<PrivatePulseAudio> m_pulse;
};

// The space a test runs the program in; it fails in CI, where the setup is
// root, and is skipped elsewhere when namespaces cannot be had.
#define REQUIRE_SPACE(space)                                                                                       \
    do {                                                                                                           \
        if (!(space).isReady()) {                                                                                  \
            if (qEnvironmentVariableIsSet("CI"))                                                                   \
                FAIL() << "needs PID and mount namespaces with tmpfs (unshare -p -m as root)";                     \
            GTEST_SKIP() << "needs PID and mount namespaces with tmpfs (unshare -p -m as root)";                   \
        }                                                                                                          \
    } while (false)

// Signals at several moments of a meeting, one at a time or several in a
// row: the meeting is stopped once, saved as a note with everything that was
// saved of its live text, and the program exits with success, with no alert
// keeping it alive.
TEST_F(MeetingSignalExecutable, aSignalAtAnyMomentOfAMeetingSavesItAsANoteAndEndsTheProgram) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        bool afterStop;
    };
    const Case cases[] = {
        {"SIGTERM while it records", {SIGTERM}, false},
        {"SIGHUP, SIGTERM and SIGHUP in a row while it records", {SIGHUP, SIGTERM, SIGHUP}, false},
        {"SIGHUP once the meeting ended in the app", {SIGHUP}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateProcessSpace space;
        REQUIRE_SPACE(space);
        IsolatedHome home;
        recordMeetingsOnTheirOwn(home);
        std::unique_ptr<AppProcess> program = startProgram(home, space.launcher());
        ASSERT_TRUE(program->waitForLine(u"VirevidState initialization completed"_s));
        ZoomMeeting zoom(space, m_apps);
        ASSERT_TRUE(program->waitForLine(kRecording));
        say(u"first.wav"_s);
        ASSERT_TRUE(waitForSavedSegments(*program, home.libraryFolder(), 0));

        if (c.afterStop) {
            zoom.endMeeting();
            ASSERT_TRUE(program->waitForLine(kStopping));
        }
        const QStringList saved = savedSegmentTexts(home.libraryFolder());
        for (const int signal : c.signals)
            ASSERT_TRUE(signalProgram(*program, signal));
        ASSERT_TRUE(program->waitForExit(std::chrono::seconds(30))) << "an alert keeps the program alive";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_EQ(program->count(kStopping), 1);
        // After Stop the signal may find the stop under way or over.
        if (!c.afterStop) {
            EXPECT_EQ(program->countStartingWith(u"[AppDelegate] termination during a meeting"_s), 1);
        }

        const std::vector<QJsonObject> notes = meetingNotes(home.indexFile());
        ASSERT_EQ(notes.size(), 1u);
        expectNoteHolds(notes.front(), saved);
    }
}

// The disk fills while the meeting records and is still full at Stop: the
// user is told at the first failed write, the text heard meanwhile stays in
// memory, and once there is room again it is written; the next start makes
// the note with the whole text.
TEST_F(MeetingSignalExecutable, aDiskThatFillsDuringAMeetingLosesNoTextOfIt) {
    PrivateProcessSpace space(m_home.libraryFolder(), 6);
    REQUIRE_SPACE(space);
    MeetingOnAFullDisk meeting;
    ASSERT_NO_FATAL_FAILURE(fillTheDiskDuringAMeeting(space, meeting));
    AppProcess& program = *meeting.program;
    const QString& library = meeting.library;
    EXPECT_EQ(savedSegmentTexts(library).size(), meeting.savedBeforeFull) << "nothing reached the full disk";

    meeting.zoom->endMeeting();
    ASSERT_TRUE(program.waitForLineStartingWith(u"[MeetingCoordinator] Keeping the transcript of session "_s));
    EXPECT_TRUE(meetingNotes(space.seen(m_home.indexFile())).empty());

    freeDiskUnder(library);
    ASSERT_TRUE(program.waitForLineStartingWith(kKeptWritten));
    EXPECT_GT(savedSegmentTexts(library).size(), meeting.savedBeforeFull) << "the text heard on the full disk was kept";
    meeting.zoom.reset();

    const QStringList saved = savedSegmentTexts(library);
    ASSERT_TRUE(signalProgram(program, SIGTERM));
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 0);

    std::unique_ptr<AppProcess> again = startProgram(space.launcher());
    ASSERT_TRUE(again->waitForLineStartingWith(kRecovered));
    ASSERT_TRUE(signalProgram(*again, SIGTERM));
    ASSERT_TRUE(again->waitForExit());
    const std::vector<QJsonObject> notes = meetingNotes(space.seen(m_home.indexFile()));
    ASSERT_EQ(notes.size(), 1u);
    expectNoteHolds(notes.front(), saved);
}

// The disk fills and empties again before Stop: the notice comes and goes,
// and the note is made at Stop with all of the text.
TEST_F(MeetingSignalExecutable, aDiskWithRoomAgainBeforeStopCommitsTheWholeNote) {
    PrivateProcessSpace space(m_home.libraryFolder(), 6);
    REQUIRE_SPACE(space);
    MeetingOnAFullDisk meeting;
    ASSERT_NO_FATAL_FAILURE(fillTheDiskDuringAMeeting(space, meeting));
    AppProcess& program = *meeting.program;
    freeDiskUnder(meeting.library);
    ASSERT_TRUE(program.waitForLine(kWrittenAgain));
    ASSERT_TRUE(waitForSavedSegments(program, meeting.library, meeting.savedBeforeFull));
    const QStringList saved = savedSegmentTexts(meeting.library);

    meeting.zoom->endMeeting();
    ASSERT_TRUE(program.waitForLineStartingWith(u"[MeetingCoordinator] ✅ Meeting transcription complete"_s));
    const std::vector<QJsonObject> notes = meetingNotes(space.seen(m_home.indexFile()));
    ASSERT_EQ(notes.size(), 1u);
    expectNoteHolds(notes.front(), saved);
    ASSERT_TRUE(signalProgram(program, SIGTERM));
    ASSERT_TRUE(program.waitForExit());
    EXPECT_EQ(program.exitCode(), 0);
}

// A meeting that starts on a full disk says so rather than that no capture
// source is available.
TEST_F(MeetingSignalExecutable, aMeetingStartOnAFullDiskNamesTheFullDisk) {
    PrivateProcessSpace space(m_home.libraryFolder(), 2);
    REQUIRE_SPACE(space);
    std::unique_ptr<AppProcess> program = startProgram(space.launcher());
    ASSERT_TRUE(program->waitForLine(u"VirevidState initialization completed"_s));
    ASSERT_TRUE(fillDiskUnder(space.seen(m_home.libraryFolder())));
    ZoomMeeting zoom(space, m_apps);
    ASSERT_TRUE(program->waitForLine(kStartDiskFull));
    EXPECT_EQ(program->count(kRecording), 0);
    ASSERT_TRUE(signalProgram(*program, SIGTERM));
    ASSERT_TRUE(program->waitForExit());
}

} // namespace
} // namespace meeting_signal_executable_test
