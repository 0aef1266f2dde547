#pragma once

#include "meeting/detection/AudioInputProcessSource.h"
#include "meeting/detection/MeetingEvidenceSources.h"

#include <memory>

class AudioDevices;
struct AudioDeviceSnapshot;

// Who records from the microphone, as the sound server's device snapshot
// shows it: the input devices' running states, the default input's, and the
// record streams with the process each client names. Monitor sources carry
// what is played, never a microphone, so they and their streams count for
// nothing. Reads copy the snapshot, which the client-library thread keeps up
// to date, so no call waits for the server and a hung server cannot hang a
// capture. Any thread.
class SoundServerMicrophoneUse final : public AudioInputProcessSource, public MeetingInputDeviceSource {
public:
    explicit SoundServerMicrophoneUse(const AudioDevices& devices);
    // Keeps the devices alive as long as itself, for a reader that may
    // outlive their other owners (an evidence capture given up on).
    explicit SoundServerMicrophoneUse(std::shared_ptr<const AudioDevices> devices);

    std::optional<bool> anyInputDeviceRunning() override;
    std::optional<QList<AudioProcessRecord>> processes() override;
    std::optional<bool> defaultInputDeviceInUse() const override;

    // The same answers from one snapshot.
    // Some non-monitor source runs; none while the server is out of reach.
    static std::optional<bool> anyInputDeviceRunning(const AudioDeviceSnapshot& snapshot);
    // One record per record stream, in the server's order: running input when
    // it is not corked and its source is no monitor, unknown while its source
    // is not listed. Only a running one carries its pid and the application
    // id of its executable. None while the server is out of reach or when
    // there is no record stream.
    static std::optional<QList<AudioProcessRecord>> processes(const AudioDeviceSnapshot& snapshot);
    // The default source runs; none while the server is out of reach, when
    // there is no default input (a monitor as the default is none) or its
    // state is not known.
    static std::optional<bool> defaultInputDeviceInUse(const AudioDeviceSnapshot& snapshot);

private:
    std::shared_ptr<const AudioDevices> m_sharedDevices;
    const AudioDevices& m_devices;
};
