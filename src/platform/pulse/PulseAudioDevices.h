#pragma once

#include "platform/pulse/AudioDevices.h"
#include "platform/pulse/OutputMuteControl.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;

// A lost or refused connection is tried again after `first`, then after
// twice as long each time, up to `longest`.
struct PulseReconnectDelays {
    std::chrono::milliseconds first {500};
    std::chrono::milliseconds longest {16'000};
};

// The sound devices as a PulseAudio server (or PipeWire's PulseAudio
// service) reports them. A client-library thread keeps a table of sources,
// sinks, defaults and record streams up to date from the server's
// subscription events; reads copy that table, so they never wait for the
// server.
class PulseAudioDevices final : public AudioDevices, public OutputMuteControl {
public:
    // The longest wait for the server's answer to a mute; a local server
    // answers within a millisecond, one that hangs must not hold up the quit.
    static constexpr std::chrono::milliseconds kAnswerTimeout {500};

    // `server` is a server address such as "unix:/run/user/1000/pulse/native";
    // empty means the client library's usual lookup.
    explicit PulseAudioDevices(const QString& server = {}, PulseReconnectDelays reconnectDelays = {});
    ~PulseAudioDevices() override;

    AudioDeviceSnapshot snapshot() const override;

    bool hasMuteControl(AudioDeviceId sink) const override;
    int setSinkMute(AudioDeviceId sink, bool muted) override;

    // For record streams on the same connection. The context is read and used
    // with the mainloop locked, and read again for every new stream: after the
    // server went away it is null, then a new connection's. Streams keep their
    // own reference; a failed context is let go at once.
    pa_threaded_mainloop* mainloop() const;
    pa_context* context() const;
    // Counts the server's reports of playback streams coming, changing or
    // going (and every new connection), so that a reader can tell when to
    // list them again without asking.
    std::uint64_t playbackStreamChanges() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
