#pragma once

#include "audio/SoundCues.h"
#include "fakes/CallRecorder.h"

// Records "sound.prepareOnce" and "sound.emergencyUnmuteBeforeExit".
class FakeSoundCues final : public SoundCues {
public:
    explicit FakeSoundCues(CallRecorder* recorder = nullptr) : m_recorder(recorder) {}

    void prepareOnce() override {
        ++prepareCalls;
        if (m_recorder)
            m_recorder->record(QStringLiteral("sound.prepareOnce"));
    }
    void emergencyUnmuteBeforeExit() override {
        ++unmuteCalls;
        if (m_recorder)
            m_recorder->record(QStringLiteral("sound.emergencyUnmuteBeforeExit"));
    }

    int prepareCalls = 0;
    int unmuteCalls = 0;

private:
    CallRecorder* m_recorder = nullptr;
};
