#pragma once

#include "platform/systemaudio/SystemAudioSource.h"

#include <chrono>
#include <cstdint>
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
// included. A stream that excludes the current process's audio therefore
// records, where the server can, each other application's playback stream
// on its own and gives out their mix on the monitor's clock; this process's
// streams (its cues, its media players) are never recorded. Where the server
// cannot, the monitor's mix is given out, and with the ledger of the
// program's cues those cues are silenced where they sound on its sink.
//
// The devices' connection (and the ledger) must outlive the source, and the
// source its streams.
// Whether a stream records each other application's stream where the
// server offers it, or always the monitor's mix (as on a server without).
enum class PerStreamCapture { whenServerOffers, never };

class PulseSystemAudioSource final : public SystemAudioSource {
public:
    // The longest wait for any answer of the server.
    static constexpr std::chrono::milliseconds kServerAnswerTimeout {10'000};

    // `answerTimeout`: shorter in tests of a server that hangs.
    explicit PulseSystemAudioSource(PulseAudioDevices& devices,
                                    std::chrono::milliseconds answerTimeout = kServerAnswerTimeout);
    // `ownCues`: none lets the program's cues through.
    PulseSystemAudioSource(PulseAudioDevices& devices, const OwnCueLedger* ownCues,
                           std::chrono::milliseconds answerTimeout = kServerAnswerTimeout,
                           PerStreamCapture perStream = PerStreamCapture::whenServerOffers);

    // Whether a server of this native protocol version records a single
    // playback stream (a record stream of one sink input).
    static bool offersPerStreamCapture(std::uint32_t serverProtocolVersion);
    ~PulseSystemAudioSource() override;

    // The outputs (the default first) and the clients playing through them.
    QCoro::Task<SystemAudioShareableContent> shareableContent() override;
    std::shared_ptr<SystemAudioStream> makeStream(const SystemAudioStreamSetup& setup,
                                                  SystemAudioStreamDelegate& delegate) override;

private:
    PulseAudioDevices& m_devices;
    const OwnCueLedger* m_ownCues = nullptr;
    PerStreamCapture m_perStream = PerStreamCapture::whenServerOffers;
    const std::chrono::milliseconds m_answerTimeout;
    std::unique_ptr<SerialExecutor> m_queries;
    // Joins the workers of streams destroyed from inside their own end
    // report.
    std::unique_ptr<ThreadReaper> m_reaper;
};
