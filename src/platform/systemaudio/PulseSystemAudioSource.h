#pragma once

#include "platform/systemaudio/SystemAudioSource.h"

#include <chrono>
#include <memory>

class OwnCueLedger;
class PulseAudioDevices;
class SerialExecutor;
class ThreadReaper;

// What the computer plays, from the sound server: a stream records the
// default output's monitor (float, 48 kHz, 2 channels) and follows the
// default output when it changes or goes away while another is left, with no
// end reported above. Its frames are steered onto CLOCK_MONOTONIC, so that a
// buffer's time and length are the machine's, whatever the card's clock.
//
// A monitor carries everything the output plays, this program's own sound
// included: the server offers no way to leave one client out of a monitor.
// With the ledger of the program's cues, a stream that excludes the current
// process's audio silences those cues where they sound on its sink.
//
// The devices' connection (and the ledger) must outlive the source, and the
// source its streams.
class PulseSystemAudioSource final : public SystemAudioSource {
public:
    // The longest wait for any answer of the server.
    static constexpr std::chrono::milliseconds kServerAnswerTimeout {10'000};

    // `answerTimeout`: shorter in tests of a server that hangs.
    explicit PulseSystemAudioSource(PulseAudioDevices& devices,
                                    std::chrono::milliseconds answerTimeout = kServerAnswerTimeout);
    // `ownCues`: none lets the program's cues through.
    PulseSystemAudioSource(PulseAudioDevices& devices, const OwnCueLedger* ownCues,
                           std::chrono::milliseconds answerTimeout = kServerAnswerTimeout);
    ~PulseSystemAudioSource() override;

    // The outputs (the default first) and the clients playing through them.
    QCoro::Task<SystemAudioShareableContent> shareableContent() override;
    std::shared_ptr<SystemAudioStream> makeStream(const SystemAudioStreamSetup& setup,
                                                  SystemAudioStreamDelegate& delegate) override;

private:
    PulseAudioDevices& m_devices;
    const OwnCueLedger* m_ownCues = nullptr;
    const std::chrono::milliseconds m_answerTimeout;
    std::unique_ptr<SerialExecutor> m_queries;
    // Joins the workers of streams destroyed from inside their own end
    // report.
    std::unique_ptr<ThreadReaper> m_reaper;
};
