// Who records from the microphone, on a private PulseAudio daemon with a null
// source as the microphone and a null sink whose monitor carries what is
// played. The recorders are copies of pacat in record mode, named as the
// hosts' executables, so the daemon and /proc see them as those hosts.

#include "meeting/detection/SoundServerMicrophoneUse.h"

#include "meeting/detection/MicProcessListing.h"
#include "meeting/detection/ProcMicProcessEvidence.h"
#include "meeting/detection/ProcParentProcess.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "MicUsePrintTo.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace sound_server_microphone_daemon_test {
namespace {

const QString kChrome = u"com.google.Chrome"_s;
const QString kTeams = u"com.microsoft.teams"_s;
const QString kFirefox = u"org.mozilla.firefox"_s;

const AudioDeviceInfo* sourceNamed(const AudioDeviceSnapshot& snapshot, const QString& serverName) {
    for (const AudioDeviceInfo& source : snapshot.sources) {
        if (source.serverName == serverName)
            return &source;
    }
    return nullptr;
}

// A recording client the test started: the pid its stream names, and the
// recorder below a host's shell (none when the test started it itself).
struct Recorder {
    std::unique_ptr<QProcess> process;
    qint32 streamPid = 0;
    qint32 childPid = 0;
};

class SoundServerMicrophoneOnDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s, u"pacat"_s);
        daemon.emplace(QStringList {u"module-null-sink sink_name=speakers"_s,
                                    u"module-null-source source_name=mic"_s,
                                    u"module-null-source source_name=headset"_s});
        daemon->pactl({u"set-default-source"_s, u"mic"_s});
        devices.emplace(daemon->server());
        devices->addListener([this](const AudioDeviceEvent& event) { events.push_back(event); });
        use.emplace(*devices);
        ASSERT_TRUE(settle([](const AudioDeviceSnapshot& s) {
            const AudioDeviceInfo* mic = sourceNamed(s, u"mic"_s);
            return s.reachable && mic && s.defaultInputId() == mic->id && mic->state != AudioDeviceState::unknown;
        })) << "the client did not see the private daemon";
        QCoreApplication::sendPostedEvents();
        events.clear();
    }

    void TearDown() override {
        for (Recorder& recorder : recorders)
            stop(recorder);
    }

    bool settle(const std::function<bool(const AudioDeviceSnapshot&)>& done) {
        return spinUntil([&] { return done(devices->snapshot()); });
    }

    // pacat under the executable file name `name`, in record mode.
    QString recorderCopy(const QString& name) {
        const QString copy = bin.file(name);
        if (!QFile::exists(copy)) {
            EXPECT_TRUE(QFile::copy(QStandardPaths::findExecutable(u"pacat"_s), copy));
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return copy;
    }

    QStringList recordArguments(const QString& device, const QStringList& extra = {}) const {
        QStringList arguments {u"--record"_s, u"--raw"_s, u"--server="_s + daemon->server()};
        if (!device.isEmpty())
            arguments << u"--device="_s + device;
        return arguments + extra;
    }

    // Starts a recorder named `name` on `device` (the default source when
    // empty) and waits until the daemon lists its stream, uncorked, and the
    // source runs.
    Recorder& record(const QString& name, const QString& device, const QStringList& extra = {}) {
        Recorder& recorder = recorders.emplace_back();
        recorder.process = std::make_unique<QProcess>();
        recorder.process->setProcessEnvironment(pulseClientEnvironment(*daemon));
        recorder.process->setStandardOutputFile(QProcess::nullDevice());
        recorder.process->start(recorderCopy(name), recordArguments(device, extra));
        EXPECT_TRUE(recorder.process->waitForStarted(kHangBoundMs));
        recorder.streamPid = static_cast<qint32>(recorder.process->processId());
        return recorder;
    }

    // Starts a recorder under a shell named `shellName`: the shell stays the
    // recorder's parent and tells its pid. A copied shell, since a script's
    // own executable is its interpreter.
    Recorder& recordUnderShell(const QString& shellName, const QString& device) {
        const QString shell = bin.file(shellName);
        EXPECT_TRUE(QFile::copy(QStandardPaths::findExecutable(u"sh"_s), shell));
        QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Recorder& recorder = recorders.emplace_back();
        recorder.process = std::make_unique<QProcess>();
        recorder.process->setProcessEnvironment(pulseClientEnvironment(*daemon));
        QStringList command {u"-c"_s, u"\"$0\" \"$@\" >/dev/null & echo $!; wait"_s, recorderCopy(u"pacat"_s)};
        recorder.process->start(shell, command + recordArguments(device));
        EXPECT_TRUE(recorder.process->waitForStarted(kHangBoundMs));
        QDeadlineTimer deadline(kHangBound);
        while (!recorder.process->canReadLine() && !deadline.hasExpired())
            recorder.process->waitForReadyRead(100);
        recorder.childPid = recorder.process->readLine().trimmed().toInt();
        EXPECT_GT(recorder.childPid, 0);
        recorder.streamPid = recorder.childPid;
        return recorder;
    }

    void stop(Recorder& recorder) {
        if (!recorder.process || recorder.process->state() == QProcess::NotRunning)
            return;
        if (recorder.childPid > 0)
            ::kill(recorder.childPid, SIGTERM);
        recorder.process->terminate();
        if (!recorder.process->waitForFinished(kHangBoundMs))
            recorder.process->kill();
        recorder.process->waitForFinished(kHangBoundMs);
    }

    // The stream of the recorder is listed on `source`, uncorked, and the
    // source runs.
    bool recordsFrom(const AudioDeviceSnapshot& s, const Recorder& recorder, const QString& source) const {
        const AudioDeviceInfo* device = sourceNamed(s, source);
        if (!device || device->state != AudioDeviceState::running)
            return false;
        return std::any_of(s.sourceOutputs.cbegin(), s.sourceOutputs.cend(), [&](const AudioSourceOutputInfo& o) {
            return o.sourceId == device->id && !o.corked && o.processID == recorder.streamPid;
        });
    }

    bool waitUntilRecording(const Recorder& recorder, const QString& source) {
        return settle([&](const AudioDeviceSnapshot& s) { return recordsFrom(s, recorder, source); });
    }

    bool waitUntilIdle(const QString& source) {
        return settle([&](const AudioDeviceSnapshot& s) {
            const AudioDeviceInfo* device = sourceNamed(s, source);
            return device && (device->state == AudioDeviceState::idle || device->state == AudioDeviceState::suspended);
        });
    }

    MicProcessEvidence evidence(const QSet<QString>& hosts) {
        const MicProcessEvidenceSource microphone = micProcessEvidenceOverProc(*use);
        return microphone(hosts, static_cast<qint32>(QCoreApplication::applicationPid()),
                          u"app.murmurscribe.Murmurscribe"_s);
    }

    // The record of the recorder's stream.
    std::optional<AudioProcessRecord> recordOf(const Recorder& recorder) {
        const std::optional<QList<AudioProcessRecord>> records = use->processes();
        if (!records)
            return std::nullopt;
        for (const AudioProcessRecord& record : *records) {
            if (record.pid == recorder.streamPid)
                return record;
        }
        return std::nullopt;
    }

    TempDir bin;
    std::optional<PrivatePulseAudio> daemon;
    std::optional<PulseAudioDevices> devices;
    std::optional<SoundServerMicrophoneUse> use;
    std::vector<AudioDeviceEvent> events;
    // References stay valid while recorders are added.
    std::deque<Recorder> recorders;
};

} // namespace

TEST_F(SoundServerMicrophoneOnDaemon, aChromeRecordingTheMicrophoneIsChromeHoldingIt) {
    EXPECT_EQ(use->anyInputDeviceRunning(), false);
    EXPECT_EQ(evidence({kChrome, kTeams}), MicProcessEvidence::available({{}, false}))
        << "nothing runs: the device check answers and nothing is listed";

    const Recorder& chrome = record(u"chrome"_s, u"mic"_s);
    ASSERT_TRUE(waitUntilRecording(chrome, u"mic"_s));
    EXPECT_EQ(use->anyInputDeviceRunning(), true);
    EXPECT_EQ(recordOf(chrome), (AudioProcessRecord {chrome.streamPid, kChrome, true}));
    EXPECT_EQ(evidence({kChrome, kTeams, kFirefox}), MicProcessEvidence::available({{kChrome}, true}));
    EXPECT_EQ(evidence({kTeams}), MicProcessEvidence::available({{}, true})) << "only watched hosts are told";

    // Streams and running states come and go with every recording; listeners
    // of the device list hear nothing of them.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(events.empty());
}

// What a monitor carries is played sound, not a microphone: a host recording
// it holds no microphone, whether or not a microphone runs beside it.
TEST_F(SoundServerMicrophoneOnDaemon, aChromeRecordingTheSpeakersMonitorHoldsNoMicrophone) {
    const Recorder& chrome = record(u"chrome"_s, u"speakers.monitor"_s);
    ASSERT_TRUE(waitUntilRecording(chrome, u"speakers.monitor"_s));
    EXPECT_EQ(use->anyInputDeviceRunning(), false);
    EXPECT_EQ(evidence({kChrome}), MicProcessEvidence::available({{}, false}));

    const Recorder& other = record(u"pacat"_s, u"mic"_s);
    ASSERT_TRUE(waitUntilRecording(other, u"mic"_s));
    EXPECT_EQ(use->anyInputDeviceRunning(), true);
    const std::optional<QList<AudioProcessRecord>> records = use->processes();
    ASSERT_TRUE(records);
    EXPECT_EQ(records->count(AudioProcessRecord {-1, std::nullopt, false}), 1) << "the monitor's stream";
    EXPECT_EQ(evidence({kChrome}), MicProcessEvidence::available({{}, true}));
}

// A stream that names this process as its client is this application's own
// recording, whatever executable it names.
TEST_F(SoundServerMicrophoneOnDaemon, aStreamOfThisProcessIsNeverAHost) {
    const qint32 ownPid = static_cast<qint32>(QCoreApplication::applicationPid());
    Recorder& chrome =
        record(u"chrome"_s, u"mic"_s, {u"--property=application.process.id=%1"_s.arg(ownPid)});
    chrome.streamPid = ownPid;
    ASSERT_TRUE(waitUntilRecording(chrome, u"mic"_s));
    EXPECT_EQ(recordOf(chrome), (AudioProcessRecord {ownPid, kChrome, true}))
        << "the record itself names Chrome";
    EXPECT_EQ(evidence({kChrome}), MicProcessEvidence::available({{}, true}));
}

// The recorder itself is no host (pacat maps to nothing); its parent, a
// process running the "teams" executable, is.
TEST_F(SoundServerMicrophoneOnDaemon, aRecorderStartedByTeamsIsTracedToTeamsThroughItsParent) {
    const Recorder& helper = recordUnderShell(u"teams"_s, u"mic"_s);
    ASSERT_TRUE(waitUntilRecording(helper, u"mic"_s));
    EXPECT_EQ(procParentProcessID(helper.streamPid), static_cast<qint32>(helper.process->processId()));
    EXPECT_EQ(recordOf(helper), (AudioProcessRecord {helper.streamPid, std::nullopt, true}));
    EXPECT_EQ(evidence({kTeams, kChrome}), MicProcessEvidence::available({{kTeams}, true}));
    EXPECT_EQ(evidence({kChrome}), MicProcessEvidence::available({{}, true}));
}

TEST_F(SoundServerMicrophoneOnDaemon, theDefaultInputIsBusyWhileSomeoneRecordsItAndIdleAfter) {
    EXPECT_EQ(use->defaultInputDeviceInUse(), false);

    // Another microphone in use leaves the default idle.
    Recorder& headset = record(u"pacat"_s, u"headset"_s);
    ASSERT_TRUE(waitUntilRecording(headset, u"headset"_s));
    EXPECT_EQ(use->defaultInputDeviceInUse(), false);
    EXPECT_EQ(use->anyInputDeviceRunning(), true);
    stop(headset);

    Recorder& recorder = record(u"pacat"_s, {});
    ASSERT_TRUE(waitUntilRecording(recorder, u"mic"_s)) << "the default source is mic";
    EXPECT_EQ(use->defaultInputDeviceInUse(), true);

    stop(recorder);
    ASSERT_TRUE(waitUntilIdle(u"mic"_s));
    EXPECT_EQ(use->defaultInputDeviceInUse(), false);
    ASSERT_TRUE(settle([](const AudioDeviceSnapshot& s) { return s.sourceOutputs.empty(); }));
    EXPECT_EQ(use->processes(), std::nullopt);

    // A monitor as the default source is no input device.
    daemon->pactl({u"set-default-source"_s, u"speakers.monitor"_s});
    ASSERT_TRUE(settle([](const AudioDeviceSnapshot& s) { return s.defaultInputId() == 0 && s.defaultSourceId != 0; }));
    EXPECT_EQ(use->defaultInputDeviceInUse(), std::nullopt);
}

TEST_F(SoundServerMicrophoneOnDaemon, aServerThatIsGoneTellsNothing) {
    const Recorder& chrome = record(u"chrome"_s, u"mic"_s);
    ASSERT_TRUE(waitUntilRecording(chrome, u"mic"_s));
    daemon->kill();
    ASSERT_TRUE(settle([](const AudioDeviceSnapshot& s) { return !s.reachable; }));
    EXPECT_EQ(use->anyInputDeviceRunning(), std::nullopt);
    EXPECT_EQ(use->processes(), std::nullopt);
    EXPECT_EQ(use->defaultInputDeviceInUse(), std::nullopt);
    EXPECT_EQ(evidence({kChrome}), MicProcessEvidence::unavailable());
}

} // namespace sound_server_microphone_daemon_test
