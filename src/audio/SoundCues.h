#pragma once

// Cue sounds and the output muting of dictation, as the shell uses them.
// The audio subsystem implements it; the null has no sounds and mutes nothing.
class SoundCues {
public:
    virtual ~SoundCues() = default;
    // Once per process: load and warm the three cues, recover a device that an
    // earlier run left muted.
    virtual void prepareOnce() = 0;
    // Quit path: unmute what dictation muted; never blocks the exit.
    virtual void emergencyUnmuteBeforeExit() = 0;
};

class NullSoundCues final : public SoundCues {
public:
    void prepareOnce() override {}
    void emergencyUnmuteBeforeExit() override {}
};
