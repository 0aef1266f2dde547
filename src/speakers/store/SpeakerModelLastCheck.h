#pragma once

#include <QString>

#include <mutex>

// The outcome of the last speaker model readiness check, as the diagnostics
// report shows it. One per program: the diarization manager writes it, the
// report reads it from any thread.
class SpeakerModelLastCheck {
public:
    static constexpr QStringView kNotChecked = u"not_checked";

    QString value() const {
        const std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(QString value) {
        const std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    QString m_value = kNotChecked.toString();
};
