// The asset installation of the capability service and the release of
// reservations it no longer needs.
#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "platform/os/OsFeatures.h"
#include "platform/speech/SpeechAssetInventory.h"
#include "platform/speech/SystemSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

using ErrorKind = AppleSpeechCapabilityError::Kind;

constexpr std::chrono::milliseconds kProgressPollInterval {150};

// The failure's user text, as the system's localised description would be.
QString describe(const std::exception_ptr& error) {
    QString description = u"unknown error"_s;
    visitError(error, [&](const std::exception& held) {
        if (const auto* own = dynamic_cast<const Error*>(&held))
            description = own->userText();
        else
            description = QString::fromUtf8(held.what());
    });
    return description;
}

bool isCancellation(const std::exception_ptr& error) {
    bool cancelled = false;
    visitError(error, [&](const std::exception& held) { cancelled = dynamic_cast<const CancelledError*>(&held); });
    return cancelled;
}

void send(const AppleSpeechCapabilityService::ProgressOwner& owner, double fraction) {
    if (owner)
        owner(fraction);
}

} // namespace

void AppleSpeechCapabilityService::lowerInstallCount(const QString& identifier) {
    const int remaining = m_activeInstallTargets.value(identifier, 1) - 1;
    if (remaining <= 0)
        m_activeInstallTargets.remove(identifier);
    else
        m_activeInstallTargets.insert(identifier, remaining);
}

QCoro::Task<AppleSpeechCapabilitySnapshot>
AppleSpeechCapabilityService::probeEndingInstallation(QString requested, QString target) {
    std::optional<AppleSpeechCapabilitySnapshot> snapshot;
    std::exception_ptr failure;
    try {
        auto probing = probeLocale(requested);
        snapshot = co_await std::move(probing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A count left behind would protect the locale from eviction, and keep
    // it reserved after a failed installation, for the rest of the process.
    lowerInstallCount(target);
    if (failure)
        std::rethrow_exception(failure);
    co_return *snapshot;
}

QCoro::Task<AppleSpeechCapabilitySnapshot> AppleSpeechCapabilityService::installAssets(TranscriptionLanguage language,
                                                                                       ProgressOwner owner) {
    if (!m_locales.isAvailable())
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedHardware);
    const QString requested = localeIdentifier(language);
    auto resolving = resolveLocale(requested);
    const std::optional<QString> resolved = co_await std::move(resolving);
    if (!resolved)
        throw AppleSpeechCapabilityError(ErrorKind::unsupportedLocale, requested);
    const QString target = *resolved;

    auto asking = m_inventory.status(target);
    const SpeechAssetStatus status = co_await std::move(asking);
    if (status == SpeechAssetStatus::installed) {
        touchReservation(target);
        send(owner, 1.0);
        auto probing = probeLocale(requested);
        co_return co_await std::move(probing);
    }
    if (status != SpeechAssetStatus::supported && status != SpeechAssetStatus::downloading)
        throw AppleSpeechCapabilityError(ErrorKind::assetUnavailable, requested);

    // Counted from before the reservation, so that a failing installation of
    // the same locale leaves this one's reservation alone.
    m_activeInstallTargets.insert(target, m_activeInstallTargets.value(target, 0) + 1);

    AppleSpeechReservationResult reservation;
    std::exception_ptr failure;
    try {
        auto reserving = reserveLocale(target, std::nullopt);
        reservation = co_await std::move(reserving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The reservation restored its own evictions.
        lowerInstallCount(target);
        std::rethrow_exception(failure);
    }

    std::unique_ptr<SpeechAssetInstallationRequest> request;
    try {
        auto requesting = m_inventory.installationRequest(target);
        request = co_await std::move(requesting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto releasing = releaseAfterFailedInstall(target, reservation.reserved, reservation.evicted, 1);
        co_await std::move(releasing);
        lowerInstallCount(target);
        throw AppleSpeechCapabilityError(ErrorKind::installationFailed, describe(failure));
    }
    if (!request) {
        send(owner, 1.0);
        auto probing = probeEndingInstallation(requested, target);
        co_return co_await std::move(probing);
    }

    const std::shared_ptr<SpeechAssetProgress> progress = request->progress();
    m_activeInstallationProgress = progress;
    std::stop_source polling;
    // The download may outlive the service (nothing cancels it then); its
    // poller must not.
    const std::stop_callback stopWithService(m_installPollingStop.get_token(),
                                             [polling]() mutable { polling.request_stop(); });
    // Detached: it ends by itself once the stop is asked.
    pollInstallProgress(progress, owner, m_timers, polling.get_token());
    const auto endPolling = [&] {
        polling.request_stop();
        // Another installation may have started its own download meanwhile.
        if (m_activeInstallationProgress == progress)
            m_activeInstallationProgress.reset();
    };

    try {
        co_await request->downloadAndInstall();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Stopped first, so that no sampled fraction follows the final 1.0.
        endPolling();
        send(owner, 1.0);
        auto probing = probeEndingInstallation(requested, target);
        co_return co_await std::move(probing);
    }

    auto releasing = releaseAfterFailedInstall(target, reservation.reserved, reservation.evicted, 1);
    co_await std::move(releasing);
    endPolling();
    lowerInstallCount(target);
    if (isCancellation(failure) || progress->isCancelled())
        throw AppleSpeechCapabilityError(ErrorKind::installationCancelled);
    throw AppleSpeechCapabilityError(ErrorKind::installationFailed, describe(failure));
}

QCoro::Task<> AppleSpeechCapabilityService::pollInstallProgress(std::shared_ptr<SpeechAssetProgress> progress,
                                                                ProgressOwner owner, TimerSource& timers,
                                                                std::stop_token stop) {
    try {
        while (!stop.stop_requested() && !progress->isFinished() && !progress->isCancelled()) {
            const double fraction = progress->fractionCompleted();
            send(owner, std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
            auto pause = sleepOnTimer(timers, kProgressPollInterval, stop);
            co_await std::move(pause);
        }
    } catch (const std::exception& error) {
        // Nobody awaits this task, so its failure would otherwise vanish.
        logLine(u"Apple Speech", u"install progress polling failed: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> AppleSpeechCapabilityService::releaseAfterFailedInstall(QString target, bool reservationMade,
                                                                      QStringList evicted, int ownCount) {
    if (!reservationMade)
        co_return;
    auto acquiring = acquireReservationGate(std::nullopt);
    co_await std::move(acquiring);

    const int otherHolders = m_pendingReservationTargets.value(target, 0) +
                             std::max(0, m_activeInstallTargets.value(target, 0) - ownCount);
    bool released = false;
    QStringList restored;
    if (otherHolders == 0) {
        const AppleSpeechReservationOps ops = reservationOps();
        try {
            auto releasing = ops.release(target);
            released = co_await std::move(releasing);
        } catch (...) {
            // The gate must be given back whatever the system does.
            logLine(u"Apple Speech", u"release after failed install failed target="_s + target);
        }
        if (released) {
            m_reservationLRU.remove(target);
            persistReservationLRU();
            const auto mutate = [this](const AppleSpeechReservationLRUMutation& mutation) {
                applyReservationLRUMutation(mutation);
            };
            auto restoring = restoreEvictedLocales(evicted, mutate, ops.reserve);
            restored = co_await std::move(restoring);
        }
    }
    const QString event = u"target=%1 reason=download_failed other_holders=%2 released_target=%3 evicted=%4 "
                          u"restored=%5"_s.arg(target, QString::number(otherHolders),
                                               released ? u"true"_s : u"false"_s, appleSpeechListText(evicted),
                                               appleSpeechListText(restored));
    m_log.recordEviction(event);
    releaseReservationGate();
}

QCoro::Task<int> AppleSpeechCapabilityService::releaseReservations(std::optional<TranscriptionLanguage> keep) {
    if (!m_os.systemSpeechAnalyzerAvailable())
        co_return 0;
    std::optional<QString> kept;
    if (keep) {
        auto resolving = resolveLocale(localeIdentifier(*keep));
        kept = co_await std::move(resolving);
    }

    auto acquiring = acquireReservationGate(std::nullopt);
    co_await std::move(acquiring);
    int released = 0;
    std::exception_ptr failure;
    try {
        const QStringList reserved = co_await m_inventory.reservedLocales();
        for (const QString& locale : reserved) {
            if (locale == kept)
                continue;
            // The inventory itself, not the replaceable operations: this is
            // the user's explicit release of what the system holds.
            auto releasing = m_inventory.release(locale);
            if (co_await std::move(releasing))
                ++released;
        }
        co_await reconcileReservationLRU(true);
    } catch (...) {
        failure = std::current_exception();
    }
    releaseReservationGate();
    if (failure)
        std::rethrow_exception(failure);
    co_return released;
}
