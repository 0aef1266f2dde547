#include "meeting/detection/SoundServerMicrophoneUse.h"

#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MicProcessListing.h"
#include "platform/pulse/AudioDevices.h"

namespace {

std::optional<bool> soundServerSourceRuns(const AudioDeviceInfo& source) {
    switch (source.state) {
    case AudioDeviceState::running:
        return true;
    case AudioDeviceState::idle:
    case AudioDeviceState::suspended:
        return false;
    case AudioDeviceState::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace

SoundServerMicrophoneUse::SoundServerMicrophoneUse(const AudioDevices& devices) : m_devices(devices) {}

SoundServerMicrophoneUse::SoundServerMicrophoneUse(std::shared_ptr<const AudioDevices> devices)
    : m_sharedDevices(std::move(devices)), m_devices(*m_sharedDevices) {}

std::optional<bool> SoundServerMicrophoneUse::anyInputDeviceRunning() {
    return anyInputDeviceRunning(m_devices.snapshot());
}

std::optional<QList<AudioProcessRecord>> SoundServerMicrophoneUse::processes() {
    return processes(m_devices.snapshot());
}

std::optional<bool> SoundServerMicrophoneUse::defaultInputDeviceInUse() const {
    return defaultInputDeviceInUse(m_devices.snapshot());
}

std::optional<bool> SoundServerMicrophoneUse::anyInputDeviceRunning(const AudioDeviceSnapshot& snapshot) {
    if (!snapshot.reachable)
        return std::nullopt;
    QList<std::optional<bool>> answers;
    for (const AudioDeviceInfo& source : snapshot.sources) {
        if (!source.isMonitor)
            answers.append(soundServerSourceRuns(source));
    }
    return MicProcessListing::combinedDeviceAnswer(answers);
}

std::optional<QList<AudioProcessRecord>> SoundServerMicrophoneUse::processes(const AudioDeviceSnapshot& snapshot) {
    if (!snapshot.reachable || snapshot.sourceOutputs.empty())
        return std::nullopt;
    QList<AudioProcessRecord> records;
    records.reserve(static_cast<qsizetype>(snapshot.sourceOutputs.size()));
    for (const AudioSourceOutputInfo& output : snapshot.sourceOutputs) {
        AudioProcessRecord record;
        const AudioDeviceInfo* source = snapshot.source(output.sourceId);
        if (!source) {
            records.append(record);
            continue;
        }
        record.isRunningInput = !output.corked && !source->isMonitor;
        if (*record.isRunningInput) {
            record.pid = output.processID.value_or(-1);
            record.bundleID = KnownCommunicationApps::applicationIDForExecutable(output.processBinary);
        }
        records.append(record);
    }
    return records;
}

std::optional<bool> SoundServerMicrophoneUse::defaultInputDeviceInUse(const AudioDeviceSnapshot& snapshot) {
    if (!snapshot.reachable)
        return std::nullopt;
    const AudioDeviceInfo* source = snapshot.source(snapshot.defaultInputId());
    if (!source)
        return std::nullopt;
    return soundServerSourceRuns(*source);
}
