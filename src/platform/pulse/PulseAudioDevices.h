#pragma once

#include "platform/pulse/AudioDevices.h"
#include "platform/pulse/OutputMuteControl.h"

#include <QString>

#include <chrono>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;

// The sound devices as a PulseAudio server (or PipeWire's PulseAudio
// service) reports them. A client-library thread keeps a table of sources,
// sinks and defaults up to date from the server's subscription events; reads
// copy that table, so they never wait for the server.
class PulseAudioDevices final : public AudioDevices, public OutputMuteControl {
public:
    // The longest wait for the server's answer to a mute; a local server
    // answers within a millisecond, one that hangs must not hold up the quit.
    static constexpr std::chrono::milliseconds kAnswerTimeout {500};

    // `server` is a server address such as "unix:/run/user/1000/pulse/native";
    // empty means the client library's usual lookup.
    explicit PulseAudioDevices(const QString& server = {});
    ~PulseAudioDevices() override;

    AudioDeviceSnapshot snapshot() const override;

    bool hasMuteControl(AudioDeviceId sink) const override;
    int setSinkMute(AudioDeviceId sink, bool muted) override;

    // For record streams on the same connection. Every use of the context
    // happens with the mainloop locked; the context is ready only while the
    // snapshot is reachable.
    pa_threaded_mainloop* mainloop() const;
    pa_context* context() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
