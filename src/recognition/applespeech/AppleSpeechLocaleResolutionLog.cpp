/*
 * Keeps an in-memory record of how locale requests were resolved and which locales are reserved or
 * evicted, and renders it as report lines. The record methods store finished text, and the report
 * only puts it together. One mutex guards all of this state, so recording and reading may happen
 * on different threads.
 */
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"

#include "core/Clock.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Bounds the eviction history, which would otherwise grow for as long as the log lives.
constexpr qsizetype kMaxEvictions = 10;

} // namespace

QString appleSpeechListText(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items)
        quoted.append(u'"' + item + u'"');
    return u'[' + quoted.join(u", "_s) + u']';
}

AppleSpeechLocaleResolutionLog::AppleSpeechLocaleResolutionLog(const Clock& clock) : m_clock(clock) {}

// Built on the first call; C++ makes that initialisation thread-safe.
AppleSpeechLocaleResolutionLog& AppleSpeechLocaleResolutionLog::shared() {
    static AppleSpeechLocaleResolutionLog log(SystemClock::shared());
    return log;
}

void AppleSpeechLocaleResolutionLog::recordResolution(const QString& request, const QString& identifier,
                                                      AppleSpeechLocaleResolutionKind kind) {
    const QString text = u"requested="_s + request + u" → resolved="_s + identifier + u" via="_s +
                         appleSpeechLocaleResolutionKindName(kind);
    QMutexLocker lock(&m_lock);
    // Keyed by request, so a repeated request replaces its earlier line.
    m_entries.insert(request, text);
}

void AppleSpeechLocaleResolutionLog::recordReservations(const QStringList& reserved, int maximum) {
    QStringList sorted = reserved;
    std::sort(sorted.begin(), sorted.end());
    // With fr_FR and de_DE reserved and a maximum of 5, the text is "reserved_locales=2/5 [de_DE,
    // fr_FR]".
    const QString text = u"reserved_locales=%1/%2 [%3]"_s.arg(reserved.size()).arg(maximum).arg(sorted.join(u", "_s));
    QMutexLocker lock(&m_lock);
    m_reservations = text;
}

void AppleSpeechLocaleResolutionLog::recordEviction(const QString& text) {
    // Whole seconds, rounded down: 12.9 becomes 12.
    const auto seconds = static_cast<qint64>(std::floor(m_clock.nowSeconds()));
    const QString stamp = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
    const QString entry = u"at="_s + stamp + u' ' + text;
    QMutexLocker lock(&m_lock);
    m_evictions.append(entry);
    // An eleventh entry pushes out the oldest, which is at the front.
    if (m_evictions.size() > kMaxEvictions)
        m_evictions.remove(0, m_evictions.size() - kMaxEvictions);
}

void AppleSpeechLocaleResolutionLog::setLRU(const QStringList& order) {
    QMutexLocker lock(&m_lock);
    // Stored as given; the report labels it oldest first, so the caller must pass it in that
    // order.
    m_lru = order;
}

QStringList AppleSpeechLocaleResolutionLog::reportLines() const {
    // Held for the whole report, so its lines all describe the same moment.
    QMutexLocker lock(&m_lock);
    QStringList lines{u"System speech locale resolution (this launch):"_s,
                      m_reservations.value_or(u"reserved_locales=unknown"_s),
                      u"reservation_lru(oldest first)=["_s + m_lru.join(u", "_s) + u']'};
    for (const QString& eviction : m_evictions)
        lines.append(u"reservation_eviction "_s + eviction);
    if (m_entries.isEmpty())
        lines.append(u"none"_s);
    else
        lines.append(m_entries.values());
    // Resolutions come out in ascending order of request, as QMap keeps its keys sorted, not in
    // the order they were recorded.
    return lines;
}

QMap<QString, QString> AppleSpeechLocaleResolutionLog::entries() const {
    // The copy is made under the lock, so later recording does not change what the caller holds.
    // The getters below do the same.
    QMutexLocker lock(&m_lock);
    return m_entries;
}

std::optional<QString> AppleSpeechLocaleResolutionLog::reservations() const {
    QMutexLocker lock(&m_lock);
    return m_reservations;
}

QStringList AppleSpeechLocaleResolutionLog::lru() const {
    QMutexLocker lock(&m_lock);
    return m_lru;
}

QStringList AppleSpeechLocaleResolutionLog::evictions() const {
    QMutexLocker lock(&m_lock);
    return m_evictions;
}
