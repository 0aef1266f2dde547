// The reservation order, the reservation gate and the reservation of a
// locale, of the capability service.
#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include "core/Log.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/applespeech/AppleSpeechSettings.h"

#include <QObject>

#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

std::chrono::milliseconds delayFor(double seconds) {
    // Also catches NaN; the cap keeps the conversion in range.
    if (!(seconds > 0.0))
        return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(std::min(seconds, 1e9)));
}

// A number of seconds as a decimal that always shows its fraction: 1.0, 0.25.
QString decimalText(double seconds) {
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e') && std::isfinite(seconds))
        text += u".0"_s;
    return text;
}

} // namespace

AppleSpeechReservationOps AppleSpeechCapabilityService::reservationOps() const {
    // The version check is made each time, as the system's own defaults are.
    return m_injectedReservationOps ? *m_injectedReservationOps : AppleSpeechReservationOps::system(m_inventory, m_os);
}

AppleSpeechReservationHooks AppleSpeechCapabilityService::reservationHooks() {
    return {
        [this] { return m_reservationLRU.order; },
        [this] { return protectedReservationLocales(); },
        [this](const AppleSpeechReservationLRUMutation& mutation) { applyReservationLRUMutation(mutation); },
    };
}

void AppleSpeechCapabilityService::persistReservationLRU() {
    AppleSpeechSettings::appleSpeechReservationLRUIdentifiers.write(m_settings, m_reservationLRU.order);
    m_log.setLRU(m_reservationLRU.order);
}

QCoro::Task<> AppleSpeechCapabilityService::reconcileReservationLRU(bool force) {
    if (!force && m_reservationLRUReconciled)
        co_return;
    const AppleSpeechReservationOps ops = reservationOps();
    const QStringList systemReserved = co_await ops.systemReserved();
    if (systemReserved.isEmpty() && !m_reservationLRU.order.isEmpty() && !force) {
        // An empty answer while the order lists locales is more likely a
        // system that has not loaded its reservations yet than a loss of
        // them all, so the order is kept and read against the system again.
        logLine(u"Apple Speech", u"reservedLocales read empty while LRU lists %1 — not latching, retry later"_s.arg(
                                     m_reservationLRU.order.size()));
        co_return;
    }
    QSet<QString> seeds = m_reservationSeedHints;
    if (m_selectedLocaleIdentifier)
        seeds.insert(*m_selectedLocaleIdentifier);
    m_reservationLRU.reconcile(systemReserved, seeds);
    for (const QString& touched : std::as_const(m_pendingReservationTouches))
        m_reservationLRU.touch(touched, false);
    m_pendingReservationTouches.clear();
    m_reservationLRUReconciled = true;
    persistReservationLRU();
}

void AppleSpeechCapabilityService::touchReservation(const QString& identifier) {
    if (!m_reservationLRUReconciled) {
        // Replaying a touch moves its locale to the end, so only the latest
        // of each counts; a long session without a reconcile keeps one each.
        m_pendingReservationTouches.removeAll(identifier);
        m_pendingReservationTouches.append(identifier);
        return;
    }
    const QStringList before = m_reservationLRU.order;
    m_reservationLRU.touch(identifier, false);
    if (m_reservationLRU.order != before)
        persistReservationLRU();
}

QCoro::Task<> AppleSpeechCapabilityService::updateReservationSelection(TranscriptionLanguage language,
                                                                       QSet<QString> seeds) {
    if (!m_os.systemSpeechAnalyzerAvailable())
        co_return;
    m_reservationSeedHints.unite(seeds);
    auto resolving = resolveLocale(localeIdentifier(language));
    const std::optional<QString> resolved = co_await std::move(resolving);
    if (!resolved)
        co_return;
    m_selectedLocaleIdentifier = resolved;
    touchReservation(*resolved);
}

QSet<QString> AppleSpeechCapabilityService::protectedReservationLocales() const {
    QSet<QString> locales;
    for (auto it = m_pendingReservationTargets.cbegin(); it != m_pendingReservationTargets.cend(); ++it)
        locales.insert(it.key());
    for (auto it = m_activeInstallTargets.cbegin(); it != m_activeInstallTargets.cend(); ++it)
        locales.insert(it.key());
    if (m_selectedLocaleIdentifier)
        locales.insert(*m_selectedLocaleIdentifier);
    return locales;
}

void AppleSpeechCapabilityService::applyReservationLRUMutation(const AppleSpeechReservationLRUMutation& mutation) {
    mutation.applyTo(m_reservationLRU);
    persistReservationLRU();
}

QCoro::Task<bool> AppleSpeechCapabilityService::acquireReservationGate(std::optional<double> timeoutSeconds) {
    if (!m_reservationGateHeld) {
        m_reservationGateHeld = true;
        co_return true;
    }
    const QUuid id = QUuid::createUuid();
    auto continuation = std::make_shared<OneShotResult<bool>>();
    if (timeoutSeconds) {
        // With the service as the timer's context the time-out never reaches
        // a service that is gone.
        const auto expire = [this, id] { expireReservationGateWaiter(id); };
        m_reservationGateTimeouts[id] = m_timers.singleShot(delayFor(*timeoutSeconds), this, expire);
    }
    m_reservationGateWaiters.push_back({id, continuation});
    QObject anchor;
    const bool granted = co_await continuation->wait(anchor);
    m_reservationGateTimeouts.erase(id);
    co_return granted;
}

void AppleSpeechCapabilityService::expireReservationGateWaiter(const QUuid& id) {
    const auto waiter = std::find_if(m_reservationGateWaiters.begin(), m_reservationGateWaiters.end(),
                                     [&](const ReservationGateWaiter& queued) { return queued.id == id; });
    // A waiter that was handed the gate already is no longer queued.
    if (waiter == m_reservationGateWaiters.end())
        return;
    const std::shared_ptr<OneShotResult<bool>> continuation = waiter->continuation;
    m_reservationGateWaiters.erase(waiter);
    continuation->resolve(false);
}

void AppleSpeechCapabilityService::releaseReservationGate() {
    if (m_reservationGateWaiters.empty()) {
        m_reservationGateHeld = false;
        return;
    }
    // The gate passes straight to the first waiter without becoming free.
    const std::shared_ptr<OneShotResult<bool>> next = m_reservationGateWaiters.front().continuation;
    m_reservationGateWaiters.pop_front();
    next->resolve(true);
}

void AppleSpeechCapabilityService::finishReservationTarget(const QString& identifier) {
    const int remaining = m_pendingReservationTargets.value(identifier, 1) - 1;
    if (remaining <= 0)
        m_pendingReservationTargets.remove(identifier);
    else
        m_pendingReservationTargets.insert(identifier, remaining);
}

QCoro::Task<AppleSpeechReservationResult>
AppleSpeechCapabilityService::reserveLocale(QString identifier, std::optional<double> gateTimeoutSeconds) {
    // Protected from eviction from here on, also while it waits at the gate.
    m_pendingReservationTargets.insert(identifier, m_pendingReservationTargets.value(identifier, 0) + 1);
    auto acquiring = acquireReservationGate(gateTimeoutSeconds);
    const bool acquired = co_await std::move(acquiring);
    if (!acquired) {
        logLine(u"Apple Speech", u"reservation gate busy > %1s — continuing %2 unreserved"_s.arg(
                                     decimalText(gateTimeoutSeconds.value_or(0.0)), identifier));
        m_log.recordEviction(u"target=%1 reserve=skipped reason=gate_timeout"_s.arg(identifier));
        finishReservationTarget(identifier);
        co_return AppleSpeechReservationResult{};
    }

    AppleSpeechReservationResult result;
    std::exception_ptr failure;
    try {
        co_await reconcileReservationLRU(false);
        auto reserving = reserveWithEviction(identifier, reservationHooks(), reservationOps(), m_log);
        result = co_await std::move(reserving);
    } catch (...) {
        failure = std::current_exception();
    }
    releaseReservationGate();
    finishReservationTarget(identifier);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}
