#pragma once

#include "platform/pulse/CuePlayers.h"

class OwnCueLedger;
class PulseAudioDevices;

// Cues as playback streams on the connection of a PulseAudioDevices, which
// must outlive every player. Each play is a new stream on the default sink
// with the "event" role; the client library's write callback copies the
// cue into the server's buffer and allocates nothing. A play while the
// sound server is not reachable plays nothing.
//
// With a ledger (which must outlive the players), every play is written
// into it: its samples, its sink and, from the stream's timing, when it
// sounds.
class PulseCuePlayers final : public CuePlayers {
public:
    explicit PulseCuePlayers(PulseAudioDevices& devices, OwnCueLedger* ledger = nullptr);

    std::unique_ptr<CuePlayer> create(const QByteArray& wav) override;

private:
    PulseAudioDevices& m_devices;
    OwnCueLedger* m_ledger;
};
