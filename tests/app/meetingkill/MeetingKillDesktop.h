#pragma once

// A desktop of the test's own on which the real program records a meeting:
// an X server under openbox, a PulseAudio daemon whose default sink (a null
// sink, its monitor the far side) and default microphone (a pipe the test
// speaks into) the meeting captures, and a fake Zoom call (two processes
// named as Zoom's) that the program's detection records on its own, as a
// user who chose automatic recording has it. The program runs on a home of
// the test's own; the test reads what it wrote to that home.
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "support/FloatWavFile.h"
#include "support/AppProcess.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivateProcessSpace.h"
#include "support/PrivatePulseAudio.h"
#include "support/PrivateXvfb.h"
#include "support/PulseClientProcess.h"
#include "support/PulsePipeSource.h"
#include "support/RequiredTools.h"
#include "support/SpeechClip.h"
#include "support/SpinUntil.h"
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
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <sys/types.h>

namespace meeting_kill {

// What the two sides of a meeting first say.
inline const QString kRemoteSentence = QStringLiteral("The remote speaker says the quarterly budget is ready for review.");
inline const QString kNearSentence = QStringLiteral("Here on my side I answer that the schedule looks fine to me.");

// The lines of the program the rig waits for.
inline const QString kInitialised = QStringLiteral("VirevidState initialization completed");
inline const QString kDetecting = QStringLiteral("[MeetingCoordinator] Started meeting detection");
inline const QString kSpeechReady = QStringLiteral("[Apple Speech] asset_state locale=en_US");
inline const QString kCaptureStarted = QStringLiteral("[MeetingCoordinator] ✅ ScreenCaptureKit capture started successfully");
inline const QString kSystemFirstFrame = QStringLiteral("[MeetingCapture] System audio session delivered its first frame");
inline const QString kStopping = QStringLiteral("[MeetingCoordinator] Stopping ScreenCaptureKit");
inline const QString kStartupComplete = QStringLiteral("[PersistenceBench] ---- startup complete ----");
inline const QString kRecovered = QStringLiteral("[MeetingRecovery] Restored ");
inline const QString kMixed = QStringLiteral("[MeetingAudioMixer] ✅ Mixed to combined.m4a");

// The first program, package or model a meeting of the real program needs
// that is not here; empty when all are.
inline QString missingForMeetings() {
    for (const QString& tool : {QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("pulseaudio"),
                                QStringLiteral("pactl"), QStringLiteral("paplay"), QStringLiteral("espeak-ng"),
                                QStringLiteral("sox"), QStringLiteral("ffprobe"), QStringLiteral("unshare"),
                                QStringLiteral("nsenter")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    if (!QFileInfo::exists(PocketSphinxSpeechLocales::defaultModelRoot() + QStringLiteral("/en-us/en-us/mdef")))
        return QStringLiteral("pocketsphinx-en-us");
    return {};
}

inline bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kHangBoundMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// espeak-ng saying `text` into `wav`, at `rate` Hz mono. The same clip
// every time: espeak-ng's voice is, and sox's conversion adds no dither,
// whose fresh noise at each run made PocketSphinx hear other words of the
// same sentence from run to run.
inline bool speakInto(const QString& wav, const QString& text, int rate, const QString& voice) {
    const QString raw = wav + QStringLiteral(".espeak.wav");
    const bool made =
        runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-s"), QStringLiteral("150"),
                                              QStringLiteral("-w"), raw, text}) &&
        runTool(QStringLiteral("sox"), {QStringLiteral("-D"), raw, QStringLiteral("-r"), QString::number(rate),
                                        QStringLiteral("-c"), QStringLiteral("1"), wav});
    QFile::remove(raw);
    return made;
}

// The samples of a 16 kHz mono clip as 32-bit floats; empty when unreadable.
inline std::vector<float> floatSamples(const QString& wav) {
    const QString raw = wav + QStringLiteral(".f32");
    if (!runTool(QStringLiteral("sox"), {wav, QStringLiteral("-e"), QStringLiteral("float"), QStringLiteral("-b"),
                                         QStringLiteral("32"), QStringLiteral("-t"), QStringLiteral("raw"), raw}))
        return {};
    std::vector<float> samples = readRawFloatSamples(raw);
    QFile::remove(raw);
    return samples;
}

// A file's length in seconds as ffprobe reads it; none when it does not read.
inline std::optional<double> probedSeconds(const QString& path) {
    QByteArray output;
    if (!runTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                             QStringLiteral("format=duration"), QStringLiteral("-of"),
                                             QStringLiteral("default=noprint_wrappers=1:nokey=1"), path},
                 &output))
        return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(output).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

inline QJsonObject readJsonObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One line of a manifest: its side and text.
struct ManifestLine {
    bool fromMicrophone = false;
    double start = 0;
    double end = 0;
    QString text;
};

inline QList<ManifestLine> manifestLines(const QJsonObject& manifest) {
    QList<ManifestLine> lines;
    for (const QJsonValue& value : manifest.value(QStringLiteral("segments")).toArray()) {
        const QJsonObject segment = value.toObject();
        lines.append({segment.value(QStringLiteral("speaker")).toObject().contains(QStringLiteral("me")),
                      segment.value(QStringLiteral("startTime")).toDouble(),
                      segment.value(QStringLiteral("endTime")).toDouble(),
                      segment.value(QStringLiteral("text")).toString().trimmed()});
    }
    return lines;
}

// The spoken lines of a manifest, and whether each side has one.
struct SpokenLines {
    QList<ManifestLine> spoken;
    bool remote = false;
    bool near = false;
    double lastEnd = 0;

    void add(const ManifestLine& line) {
        spoken.append(line);
        (line.fromMicrophone ? near : remote) = true;
        lastEnd = std::max(lastEnd, line.end);
    }
};

inline SpokenLines spokenLines(const QJsonObject& manifest) {
    SpokenLines lines;
    for (const ManifestLine& line : manifestLines(manifest)) {
        if (holdsWord(line.text))
            lines.add(line);
    }
    return lines;
}

// The X server, the window manager and the sound server, shared by the
// meetings of one test program; each meeting has its own home and program.
class MeetingDesktop {
public:
    MeetingDesktop()
        : m_openbox(m_xvfb.display()),
          m_pulse({QStringLiteral("module-null-sink sink_name=out")}),
          m_microphone(m_pulse, {.name = QStringLiteral("voice"), .rate = 16'000}) {
        m_pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("out")});
        m_pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("voice")});
    }

    bool windowManagerReady() const { return m_openbox.isReady(); }
    PrivatePulseAudio& pulse() { return m_pulse; }
    PulsePipeSource& microphone() { return m_microphone; }

    QProcessEnvironment environmentFor(const IsolatedHome& home) const {
        QProcessEnvironment environment = home.environment();
        environment.insert(QStringLiteral("DISPLAY"), m_xvfb.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse.server());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    // Plays a WAV file into the default sink, where the meeting hears the
    // far side, as a new stream whose sound waits until `joined` answers
    // (see MeetingHome::joinsNextStream): the capture records another
    // application's stream only from its set-up on, which a loaded machine
    // can put off past the first words. The player runs on its own.
    std::unique_ptr<QProcess> playRemote(const QString& wav, const std::function<bool()>& joined) {
        auto player = std::make_unique<QProcess>();
        if (!startHeldPlayback(*player, m_pulse, QStringLiteral("out"), wav, 44'100, {}, joined))
            ADD_FAILURE() << "the far side's player did not start, or the capture never joined its stream";
        return player;
    }

private:
    PrivateXvfb m_xvfb;
    PrivateOpenbox m_openbox;
    PrivatePulseAudio m_pulse;
    PulsePipeSource m_microphone;
};

// A test on the desktop its suite shares: one X server, window manager and
// sound server serve all of the suite's meetings.
class MeetingDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (missingForMeetings().isEmpty())
            s_desktop = new MeetingDesktop;
    }
    static void TearDownTestSuite() {
        delete s_desktop;
        s_desktop = nullptr;
    }
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(missingForMeetings());
        ASSERT_TRUE(s_desktop->windowManagerReady());
    }

    static inline MeetingDesktop* s_desktop = nullptr;
};

// One home with the program on it and, while a call runs, the fake Zoom,
// both in a process space of their own; with `libraryMegabytes`, the
// library is a file system of that size, which the test can fill.
class MeetingHome {
public:
    explicit MeetingHome(MeetingDesktop& desktop, int libraryMegabytes = 0)
        : m_desktop(desktop), m_space(m_home.libraryFolder(), libraryMegabytes),
          m_libraryOfItsOwn(libraryMegabytes > 0) {
        m_home.writeSettings("[General]\nhasCompletedOnboarding=true\nmeetingRecording.isEnabled=true\n"
                             "meetingRecording.recordingMode=automatic\nmeetingAutoRecordReoptIn_1_5_7=true\n"
                             "meetingRecording.hasCompletedOnboarding=true\n");
        QDir().mkpath(m_home.home.file(QStringLiteral("bin")));
        // Zoom's processes as the detection knows them, by their executables'
        // names; they only wait.
        for (const QString& name : {QStringLiteral("zoom"), QStringLiteral("CptHost")})
            QFile::copy(QStringLiteral("/bin/sleep"), m_home.home.file(QStringLiteral("bin/") + name));
    }
    ~MeetingHome() { endCall(); }

    bool isReady() const { return m_space.isReady(); }

    // A path of the home as the program sees it: the library of its own
    // is reached through the process space.
    QString seen(const QString& path) const { return m_libraryOfItsOwn ? m_space.seen(path) : path; }

    // The library's disk with no room left, and with room again.
    bool fillLibrary() const { return fillDiskUnder(seen(m_home.libraryFolder())); }
    void freeLibrary() const { freeDiskUnder(seen(m_home.libraryFolder())); }
    const IsolatedHome& home() const { return m_home; }
    AppProcess& program() { return *m_program; }

    // Starts the program and waits until it would notice a call.
    bool startProgram() {
        m_program = std::make_unique<AppProcess>(m_desktop.environmentFor(m_home));
        m_program->setLauncher(m_space.launcher());
        m_program->start();
        return waitFor([&] {
            return m_program->count(kInitialised) > 0 && m_program->count(kDetecting) > 0 &&
                   m_program->countStartingWith(kSpeechReady) > 0;
        });
    }

    // The call begins; the program starts recording it by itself.
    void startCall() {
        for (const QString& name : {QStringLiteral("zoom"), QStringLiteral("CptHost")}) {
            auto process = std::make_unique<QProcess>();
            QStringList arguments = m_space.launcher();
            const QString program = arguments.takeFirst();
            process->start(program, arguments + QStringList{m_home.home.file(QStringLiteral("bin/") + name),
                                                            QStringLiteral("3600")});
            process->waitForStarted(kHangBoundMs);
            m_call.push_back(std::move(process));
        }
    }
    // The call's meeting process ends; the program stops its recording.
    void leaveMeeting() {
        if (m_call.size() == 2) {
            end(*m_call.back());
            m_call.pop_back();
        }
    }
    void endCall() {
        while (!m_call.empty()) {
            end(*m_call.back());
            m_call.pop_back();
        }
    }

    // SIGKILL, as the user's crash or a kill from outside.
    void killProgram() {
        if (const pid_t child = launchedChild(m_program->pid()))
            ::kill(child, SIGKILL);
        m_program->waitForExit();
        m_killedRuns.append(m_program->lines());
    }

    // Runs the event loop (and reads the program's output, so that its pipe
    // never fills) until `done` holds; false on the hang bound or when the
    // program ended first.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = kHangBound) {
        bool held = false;
        spinUntil(
            [&] {
                if (m_program)
                    m_program->lines();
                return (held = held || done()) || (m_program && !m_program->running());
            },
            bound);
        return held || done();
    }

    // Waits, when called, until the running program's capture has joined
    // one more other application's stream than it had when this was asked.
    std::function<bool()> joinsNextStream() {
        const int before = m_program ? m_program->countStartingWith(kCaptureJoinedStreamLine) : 0;
        return [this, before] {
            return waitFor([&] { return m_program && m_program->countStartingWith(kCaptureJoinedStreamLine) > before; });
        };
    }

    // Every line every run of the program printed.
    QStringList allLines() {
        QStringList lines;
        for (const QStringList& killed : m_killedRuns)
            lines += killed;
        if (m_program && m_program->running())
            lines += m_program->lines();
        return lines;
    }

    // The one session folder of the library's meetings, when there is one.
    std::optional<QString> sessionFolder() const {
        QStringList folders;
        QDirIterator days(seen(m_home.libraryFolder()) + QStringLiteral("/Audio/Meetings"),
                          QDir::Dirs | QDir::NoDotAndDotDot);
        while (days.hasNext()) {
            QDirIterator sessions(days.next(), QDir::Dirs | QDir::NoDotAndDotDot);
            while (sessions.hasNext())
                folders.append(sessions.next());
        }
        if (folders.size() != 1)
            return std::nullopt;
        return folders.front();
    }
    QJsonObject manifest() const {
        const std::optional<QString> folder = sessionFolder();
        return folder ? readJsonObject(*folder + QStringLiteral("/manifest.json")) : QJsonObject();
    }
    QJsonObject journal() const {
        const std::optional<QString> folder = sessionFolder();
        return folder ? readJsonObject(*folder + QStringLiteral("/session.json")) : QJsonObject();
    }
    QJsonArray notes() const {
        return QJsonDocument::fromJson(readBytes(seen(m_home.indexFile()))).array();
    }
    // The folders of the program's private temporary folder that hold a
    // meeting's audio while it is worked on: the live windows' spools and
    // the finished tracks' windows the system speech analyser reads.
    QStringList meetingCacheFolders() const {
        const QString tmp = m_home.home.file(QStringLiteral("cache/Murmurscribe/tmp/"));
        return {tmp + QStringLiteral("MurmurscribeMeetingChunks"), tmp + QStringLiteral("Murmurscribe-AppleSpeechMeeting")};
    }
    // What is left of meetings in those folders.
    QStringList meetingCacheLeftovers() const {
        QStringList left;
        for (const QString& folder : meetingCacheFolders()) {
            for (const QString& name :
                 QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                left.append(QFileInfo(folder).fileName() + u'/' + name);
        }
        return left;
    }

private:
    // The program nsenter runs, once it has started it.
    static pid_t launchedChild(qint64 nsenter) {
        pid_t child = 0;
        spinUntil([&] { return (child = firstChildOf(nsenter)) != 0; });
        return child;
    }
    static void end(QProcess& launcher) {
        if (const pid_t child = launchedChild(launcher.processId()))
            ::kill(child, SIGKILL);
        launcher.waitForFinished(kHangBoundMs);
    }

    MeetingDesktop& m_desktop;
    IsolatedHome m_home;
    PrivateProcessSpace m_space;
    const bool m_libraryOfItsOwn;
    std::unique_ptr<AppProcess> m_program;
    QList<QStringList> m_killedRuns;
    std::vector<std::unique_ptr<QProcess>> m_call;
};

} // namespace meeting_kill
