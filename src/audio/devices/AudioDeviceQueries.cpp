/*
 * Answers questions about one input device, or lists them all, from a snapshot taken anew in each
 * call, so two calls in a row may see different devices. The lookups by id share inputDeviceInfo,
 * which turns an absent device and a monitor into the same empty answer. The lookup by uid walks
 * the input sources instead.
 */
#include "audio/devices/AudioDeviceQueries.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

std::optional<AudioDeviceInfo> inputDeviceInfo(const AudioDeviceSnapshot& snapshot, AudioDeviceId id) {
    const AudioDeviceInfo* device = snapshot.source(id);
    if (!device || device->isMonitor)
        return std::nullopt;
    return *device;
}

QList<AudioInputDevice> discoverAudioCaptureDevices(const AudioDevices& devices) {
    QList<AudioInputDevice> list;
    for (const AudioDeviceInfo& device : devices.snapshot().inputSources())
        list.append({device.uid, device.name});
    return list;
}

std::optional<QString> audioDeviceUID(const AudioDevices& devices, AudioDeviceId id) {
    const auto device = inputDeviceInfo(devices.snapshot(), id);
    return device ? std::optional<QString>(device->uid) : std::nullopt;
}

QString audioDeviceName(const AudioDevices& devices, AudioDeviceId id) {
    const auto device = inputDeviceInfo(devices.snapshot(), id);
    return device ? device->name : u"Unknown Device"_s;
}

int inputChannelCount(const AudioDevices& devices, AudioDeviceId id) {
    const auto device = inputDeviceInfo(devices.snapshot(), id);
    return device ? device->channelCount : 0;
}

std::optional<AudioDeviceId> audioDeviceIDForUID(const AudioDevices& devices, const QString& uid) {
    const AudioDeviceSnapshot snapshot = devices.snapshot();
    // With the sound server unreachable nothing is known about the uid, so this leaves before the
    // search and its not-found log line.
    if (!snapshot.reachable)
        return std::nullopt;
    for (const AudioDeviceInfo& device : snapshot.inputSources()) {
        if (device.uid == uid)
            return device.id;
    }
    logLine(u"MicrophoneManager: AudioDeviceID not found for UID '%1'"_s.arg(uid));
    return std::nullopt;
}
