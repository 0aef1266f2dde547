/*
 * Folds the requests of many (source, owner) keys into one inhibitor hold. The first key takes the
 * hold and schedules a cap check on the awake clock; the last key to clear gives it back. When the
 * check finds the cap reached, it drops the hold but leaves the keys in place, and the capped
 * state then blocks a new hold until the set is empty.
 */
#include "audio/power/InhibitorIdleSystemSleepHold.h"

#include "core/Log.h"
#include "core/RawText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Cuts the fraction instead of rounding: 59.9 gives "59".
QString wholeSeconds(double seconds) {
    return QString::number(static_cast<qint64>(std::trunc(seconds)));
}

} // namespace

QString idleSleepSourceRawText(IdleSystemSleepHold::Source source) {
    switch (source) {
    case IdleSystemSleepHold::Source::transcriptionGate: return u"transcription"_s;
    case IdleSystemSleepHold::Source::imports: return u"import"_s;
    case IdleSystemSleepHold::Source::meetingStop: return u"meeting-stop"_s;
    case IdleSystemSleepHold::Source::speakerDetection: return u"speaker-detection"_s;
    }
    return {};
}

// Its candidates come from kAllIdleSleepSources, so a new source has to be added there as well as
// to the switch above.
std::optional<IdleSystemSleepHold::Source> idleSleepSourceFromRaw(QStringView raw) {
    return valueFromRawText<IdleSystemSleepHold::Source>(kAllIdleSleepSources, raw, idleSleepSourceRawText);
}

InhibitorIdleSystemSleepHold::InhibitorIdleSystemSleepHold(SleepInhibitor& inhibitor, AwakeClock awake)
    : m_inhibitor(inhibitor), m_awake(awake) {}

InhibitorIdleSystemSleepHold::~InhibitorIdleSystemSleepHold() {
    // The scheduled check captures this object, so it must not outlive it.
    if (m_cancelCapCheck)
        m_cancelCapCheck();
}

void InhibitorIdleSystemSleepHold::setActive(bool active, Source source, const void* owner) {
    const Key key(source, owner);
    // True when the set did not change: the key was already in it, or was not there to erase. Only
    // real changes go on.
    if (active ? !m_activeKeys.insert(key).second : m_activeKeys.erase(key) == 0)
        return;
    if (!m_activeKeys.empty()) {
        if (m_activity || m_isCapped)
            return;
        m_activity = m_inhibitor.acquire(reason());
        const double now = m_awake.now();
        m_heldSince = now;
        scheduleCapCheck(kCapSeconds);
        // With a release at 100 s, a take at 130 s stays quiet and one at 161 s is logged; the
        // first take is logged too.
        m_takeWasLogged = !m_releasedAt || now - *m_releasedAt > kQuietLogSeconds;
        if (m_takeWasLogged)
            logLine(u"IdleSleep", u"holding idle system sleep off (first: %1)"_s.arg(idleSleepSourceRawText(source)));
        return;
    }
    if (m_isCapped) {
        m_isCapped = false;
        logLine(u"IdleSleep", u"cap re-armed (all sources cleared)"_s);
    }
    // After a cap the hold is already gone and this is empty, so m_releasedAt keeps its earlier
    // value.
    if (!m_heldSince)
        return;
    const double held = m_awake.now() - *m_heldSince;
    // A quiet take that lasted 75 s still logs its release; one of 20 s leaves no line at all.
    if (!m_takeWasLogged && held <= kQuietLogSeconds)
        release(std::nullopt);
    else
        release(u"released (last: %1, held_s=%2)"_s.arg(idleSleepSourceRawText(source), wholeSeconds(held)));
    m_releasedAt = m_awake.now();
}

void InhibitorIdleSystemSleepHold::scheduleCapCheck(double delay) {
    // At most one check is pending: a new one replaces the old.
    if (m_cancelCapCheck)
        m_cancelCapCheck();
    m_cancelCapCheck = scheduleAfterAwakeTime(m_awake, std::max(delay, 0.0), &m_context, [this] { capCheck(); });
}

void InhibitorIdleSystemSleepHold::release(std::optional<QString> message) {
    // Emptied before the call, so the same cancel action is not run twice.
    if (m_cancelCapCheck)
        std::exchange(m_cancelCapCheck, {})();
    m_heldSince.reset();
    if (!m_activity)
        return;
    m_activity.reset();
    m_takeWasLogged = false;
    if (message)
        logLine(u"IdleSleep", *message);
}

void InhibitorIdleSystemSleepHold::capCheck() {
    // This check has fired, so its cancel action is spent.
    m_cancelCapCheck = {};
    if (!m_activity || !m_heldSince)
        return;
    const double held = m_awake.now() - *m_heldSince;
    // Held for 14,000 s, for example, the next check comes 400 s later.
    if (held < kCapSeconds) {
        // The awake-time wait gave up early; wait for the rest.
        scheduleCapCheck(kCapSeconds - held);
        return;
    }
    m_isCapped = true;
    ++m_capCount;
    QStringList sources;
    // One entry per key: a source with two owners is listed twice.
    for (const Key& key : m_activeKeys)
        sources.append(idleSleepSourceRawText(key.first));
    sources.sort();
    release(u"cap sources=%1 held_s=%2 — released; not re-taken until every source clears"_s.arg(
        sources.join(u','), wholeSeconds(held)));
}
