/*
 * Holds one failure record per stream generation in a hash that the whole process shares, with a
 * mutex taken by each read and write. A record stays until clearFailure removes it, and the
 * readers hand out copies, so nothing points into the hash once the lock is released.
 */
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"

AppleSpeechMeetingLiveInputStatus& AppleSpeechMeetingLiveInputStatus::shared() {
    static AppleSpeechMeetingLiveInputStatus instance;
    return instance;
}

void AppleSpeechMeetingLiveInputStatus::recordFailure(const QString& code, const QUuid& generation,
                                                      std::optional<qint64> heardSamples) {
    std::lock_guard lock(m_mutex);
    // QHash::insert would replace an existing value, so the check keeps the first failure. Both
    // steps run under one lock, so two threads cannot both find the generation missing.
    if (!m_failures.contains(generation))
        m_failures.insert(generation, Failure{code, heardSamples});
}

std::optional<QString> AppleSpeechMeetingLiveInputStatus::failure(const QUuid& generation) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_failures.constFind(generation);
    if (found == m_failures.cend())
        return std::nullopt;
    return found->code;
}

// None has two meanings here: no failure is recorded, or one is recorded without a sample count.
// Only failure() tells them apart.
std::optional<qint64> AppleSpeechMeetingLiveInputStatus::heardSamples(const QUuid& generation) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_failures.constFind(generation);
    if (found == m_failures.cend())
        return std::nullopt;
    return found->heardSamples;
}

void AppleSpeechMeetingLiveInputStatus::clearFailure(const QUuid& generation) {
    std::lock_guard lock(m_mutex);
    m_failures.remove(generation);
}
