/*
 * Speaks the number of search results once the query has stopped changing for a set delay. Each
 * update drops the waiting announcement and may start a new timer; when it fires, the count is
 * fetched and spoken unless the same query and count were the last ones spoken.
 */
#include "ui/design/SearchCountAnnouncer.h"

#include "text/TextCharacters.h"
#include "ui/design/AccessibilityLabels.h"

SearchCountAnnouncer::SearchCountAnnouncer(TimerSource& timers, std::function<bool()> isEnabled,
                                           std::function<void(const QString&)> speak)
    : m_timers(timers), m_isEnabled(std::move(isEnabled)), m_speak(std::move(speak)) {}

void SearchCountAnnouncer::update(const QString& query, std::function<std::optional<int>()> countProvider) {
    m_pending.reset();
    const QString trimmed = trimmedWhitespace(query).toString();
    if (trimmed.isEmpty()) {
        // Typing the same query again later is news again.
        m_lastSpoken.reset();
        return;
    }
    // Checked when the query changes, not when the timer fires.
    if (!m_isEnabled || !m_isEnabled())
        return;
    // The timer has no context: this object owns its handle, so the
    // announcement dies with it.
    constexpr auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(delayNanoseconds);
    // The provider is called on firing, so the count is the one current after the delay.
    m_pending = m_timers.singleShot(delay, nullptr, [this, trimmed, provider = std::move(countProvider)] {
        announceSettled(trimmed, provider);
    });
}

void SearchCountAnnouncer::cancelPending() {
    m_pending.reset();
}

void SearchCountAnnouncer::announceSettled(const QString& query,
                                           const std::function<std::optional<int>()>& countProvider) {
    const std::optional<int> count = countProvider ? countProvider() : std::nullopt;
    // With no count nothing is spoken, and the last spoken result stays remembered.
    if (!count)
        return;
    const Spoken spoken{query, *count};
    // The same query with a different count is still spoken.
    if (m_lastSpoken == spoken)
        return;
    m_lastSpoken = spoken;
    if (m_speak)
        m_speak(searchResultCountText(*count));
}
