/*
 * Plays no sound and only logs the two calls, in its own list and in the shared recorder if there
 * is one.
 */
#pragma once

#include "audio/SoundCues.h"
#include "fakes/CallRecorder.h"

// Records "sound.prepareOnce" and "sound.emergencyUnmuteBeforeExit".
class FakeSoundCues final : public SoundCues {
public:
    // The recorder is not owned and must outlive this fake.
    explicit FakeSoundCues(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void prepareOnce() override { m_log.note(QStringLiteral("sound.prepareOnce")); }
    void emergencyUnmuteBeforeExit() override { m_log.note(QStringLiteral("sound.emergencyUnmuteBeforeExit")); }

    QStringList calls() const { return m_log.calls(); }

private:
    CallLog m_log;
};
