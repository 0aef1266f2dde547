#pragma once

#include "core/Clock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Speaks the result count of the main window's search once the query has
// settled: 0.7 s after the last change, with the count as it is then, and
// not again for the same query and count. One per main window; GUI thread.
class SearchCountAnnouncer {
public:
    // Between the last change and the announcement.
    static constexpr std::chrono::nanoseconds delayNanoseconds{700'000'000};

    // `isEnabled` says whether announcements are wanted (a screen reader
    // runs); `speak` says a text.
    SearchCountAnnouncer(TimerSource& timers, std::function<bool()> isEnabled,
                         std::function<void(const QString&)> speak);

    // On every change of the search text. The count is read when the delay
    // ends; none then means nothing is said.
    void update(const QString& query, std::function<std::optional<int>()> countProvider);
    // Drops the scheduled announcement, as when the search is closed.
    void cancelPending();

private:
    struct Spoken {
        QString query;
        int count = 0;
        bool operator==(const Spoken&) const = default;
    };

    void announceSettled(const QString& query, const std::function<std::optional<int>()>& countProvider);

    TimerSource& m_timers;
    std::function<bool()> m_isEnabled;
    std::function<void(const QString&)> m_speak;
    // Destroying the handle cancels the announcement it schedules.
    std::unique_ptr<TimerSource::Timer> m_pending;
    std::optional<Spoken> m_lastSpoken;
};
