/*
 * Guards one flag with a mutex so that threads can raise it, take it or only look at it, and makes
 * the process-wide instance on the first call of shared().
 */
#include "recognition/sensevoice/SenseVoiceProcessState.h"

SenseVoiceProcessState& SenseVoiceProcessState::shared() {
    static SenseVoiceProcessState state;
    return state;
}

void SenseVoiceProcessState::markStaleMLXError() {
    std::lock_guard lock(m_staleErrorLock);
    m_staleError = true;
}

bool SenseVoiceProcessState::takeStaleMLXError() {
    std::lock_guard lock(m_staleErrorLock);
    // Read and cleared under one lock, so of two threads taking at once only one gets true.
    const bool pending = m_staleError;
    m_staleError = false;
    return pending;
}

bool SenseVoiceProcessState::hasStaleMLXError() const {
    std::lock_guard lock(m_staleErrorLock);
    return m_staleError;
}
