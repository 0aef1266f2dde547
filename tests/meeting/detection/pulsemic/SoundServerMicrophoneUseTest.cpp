// How the sound server's device snapshot is read as microphone use: the
// input devices' states, the record streams and the default input.

#include "meeting/detection/SoundServerMicrophoneUse.h"

#include "platform/pulse/AudioDevices.h"
#include "MicUsePrintTo.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace sound_server_microphone_use_test {
namespace {

constexpr AudioDeviceId kMic = 3;
constexpr AudioDeviceId kHeadset = 4;
constexpr AudioDeviceId kMonitor = 5;

AudioDeviceInfo source(AudioDeviceId id, AudioDeviceState state, bool isMonitor = false) {
    AudioDeviceInfo info;
    info.id = id;
    info.uid = u"source-%1"_s.arg(id);
    info.serverName = info.uid;
    info.isMonitor = isMonitor;
    info.state = state;
    return info;
}

AudioDeviceSnapshot reachableWith(std::vector<AudioDeviceInfo> sources) {
    AudioDeviceSnapshot snapshot;
    snapshot.reachable = true;
    snapshot.sources = std::move(sources);
    return snapshot;
}

AudioSourceOutputInfo output(AudioDeviceId source, std::optional<qint32> pid, const QString& binary,
                             bool corked = false) {
    return {source, corked, pid, binary};
}

} // namespace

// A device runs when some microphone runs; monitors, which carry what is
// played, never count, and a microphone of unknown state leaves the answer
// open only when nothing else is known.
TEST(SoundServerMicrophoneUse, anInputDeviceRunsWhenSomeNonMonitorSourceRuns) {
    using S = AudioDeviceState;
    struct Case {
        const char* label;
        std::vector<AudioDeviceInfo> sources;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"no sources", {}, false},
        {"only a running monitor", {source(kMonitor, S::running, true)}, false},
        {"an idle microphone beside a running monitor",
         {source(kMic, S::idle), source(kMonitor, S::running, true)},
         false},
        {"a suspended microphone", {source(kMic, S::suspended)}, false},
        {"a running microphone", {source(kMic, S::idle), source(kHeadset, S::running)}, true},
        {"a microphone of unknown state", {source(kMic, S::unknown)}, std::nullopt},
        {"unknown beside idle", {source(kMic, S::unknown), source(kHeadset, S::idle)}, false},
        {"unknown beside running", {source(kMic, S::unknown), source(kHeadset, S::running)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SoundServerMicrophoneUse::anyInputDeviceRunning(reachableWith(c.sources)), c.expected);
    }

    AudioDeviceSnapshot gone;
    gone.sources = {source(kMic, S::running)};
    EXPECT_EQ(SoundServerMicrophoneUse::anyInputDeviceRunning(gone), std::nullopt)
        << "a server out of reach tells nothing";
}

// Each record stream is one record, in order. Only an uncorked stream of a
// microphone runs input, and only such a record carries the process and the
// application id of its executable, which is matched exactly.
TEST(SoundServerMicrophoneUse, recordsEveryStreamAndIdentifiesOnlyThoseThatRecordAMicrophone) {
    AudioDeviceSnapshot snapshot = reachableWith(
        {source(kMic, AudioDeviceState::running), source(kMonitor, AudioDeviceState::running, true)});
    snapshot.sourceOutputs = {
        output(kMic, 42, u"chrome"_s),
        output(kMic, 43, u"chrome"_s, true),
        output(kMonitor, 44, u"chrome"_s),
        output(0, 45, u"chrome"_s),
        output(kMic, std::nullopt, u"pacat"_s),
        output(kMic, 46, u"Chrome"_s),
        output(kMic, 47, u"teams"_s),
        output(kMic, 48, {}),
    };
    const QList<AudioProcessRecord> expected = {
        {42, u"com.google.Chrome"_s, true},
        {-1, std::nullopt, false},
        {-1, std::nullopt, false},
        {-1, std::nullopt, std::nullopt},
        {-1, std::nullopt, true},
        {46, std::nullopt, true},
        {47, u"com.microsoft.teams"_s, true},
        {48, std::nullopt, true},
    };
    EXPECT_EQ(SoundServerMicrophoneUse::processes(snapshot), expected);
}

TEST(SoundServerMicrophoneUse, hasNoRecordsWithoutStreamsOrServer) {
    AudioDeviceSnapshot idle = reachableWith({source(kMic, AudioDeviceState::running)});
    EXPECT_EQ(SoundServerMicrophoneUse::processes(idle), std::nullopt) << "an empty list tells nothing";

    AudioDeviceSnapshot gone = idle;
    gone.reachable = false;
    gone.sourceOutputs = {output(kMic, 42, u"chrome"_s)};
    EXPECT_EQ(SoundServerMicrophoneUse::processes(gone), std::nullopt);
}

// The default input is busy while it runs; a monitor as the default source
// is no input device, so it tells nothing, as no default does.
TEST(SoundServerMicrophoneUse, theDefaultInputIsInUseWhileItRuns) {
    using S = AudioDeviceState;
    struct Case {
        const char* label;
        AudioDeviceInfo defaultSource;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"running", source(kMic, S::running), true},
        {"idle", source(kMic, S::idle), false},
        {"suspended", source(kMic, S::suspended), false},
        {"unknown state", source(kMic, S::unknown), std::nullopt},
        {"a running monitor", source(kMonitor, S::running, true), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Another microphone runs, which is not the default's business.
        AudioDeviceSnapshot snapshot = reachableWith({c.defaultSource, source(kHeadset, S::running)});
        snapshot.defaultSourceId = c.defaultSource.id;
        EXPECT_EQ(SoundServerMicrophoneUse::defaultInputDeviceInUse(snapshot), c.expected);
    }

    AudioDeviceSnapshot noDefault = reachableWith({source(kMic, S::running)});
    EXPECT_EQ(SoundServerMicrophoneUse::defaultInputDeviceInUse(noDefault), std::nullopt);
    AudioDeviceSnapshot gone = noDefault;
    gone.defaultSourceId = kMic;
    gone.reachable = false;
    EXPECT_EQ(SoundServerMicrophoneUse::defaultInputDeviceInUse(gone), std::nullopt);
}

} // namespace sound_server_microphone_use_test
