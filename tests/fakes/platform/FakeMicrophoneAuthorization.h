#pragma once

#include "platform/permissions/MicrophoneAuthorization.h"

#include <atomic>
#include <mutex>
#include <vector>

// Microphone access in any state. A request is held until the test answers
// it (late, from any thread) or never does.
class FakeMicrophoneAuthorization final : public MicrophoneAuthorization {
public:
    explicit FakeMicrophoneAuthorization(MicrophoneAuthorizationStatus status = MicrophoneAuthorizationStatus::notDetermined)
        : m_status(status) {}

    MicrophoneAuthorizationStatus status() const override { return m_status.load(); }
    void setStatus(MicrophoneAuthorizationStatus status) { m_status = status; }

    void requestAccess(Answer answer) override {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(answer));
        ++m_prompts;
    }

    // The user's answer to every open prompt; the status follows it as the
    // system's would.
    void answer(bool granted) {
        answer(granted, granted ? MicrophoneAuthorizationStatus::authorized : MicrophoneAuthorizationStatus::denied);
    }
    void answer(bool granted, MicrophoneAuthorizationStatus statusAfter) {
        std::vector<Answer> answers;
        {
            std::lock_guard lock(m_mutex);
            answers.swap(m_pending);
        }
        m_status = statusAfter;
        for (const Answer& a : answers)
            a(granted);
    }

    int prompts() const {
        std::lock_guard lock(m_mutex);
        return m_prompts;
    }

private:
    std::atomic<MicrophoneAuthorizationStatus> m_status;
    mutable std::mutex m_mutex;
    std::vector<Answer> m_pending;
    int m_prompts = 0;
};
