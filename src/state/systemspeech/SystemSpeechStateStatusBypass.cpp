// The status bypass of the system speech backend: a locale the inventory
// only reports as downloadable, although it was installed before, is tried
// with the analyser itself; when the analyser prepares, the run goes ahead,
// the locale is reserved explicitly, and a run that produced text corrects
// the published snapshot to ready. GUI thread only.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/ProgressTicker.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/WithTimeout.h"
#include "platform/os/OsFeatures.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The evidence of a bypass, and the explicit reservation after one, wait no
// longer than this.
constexpr double kBypassTimeoutSeconds = 1.0;

// Gathered on the service and the engine, which may outlive the state: the
// race in the caller drops this when it is late, and nothing here touches
// the state.
QCoro::Task<AppleSpeechStatusBypass::Check>
gatherStatusBypassEvidence(std::shared_ptr<AppleSpeechCapabilityService> service,
                           std::shared_ptr<AppleSpeechTranscriberEngine> engine, bool analyzerAvailable,
                           AppleSpeechCapabilitySnapshot snapshot, QSet<QString> everInstalled) {
    const QString id = snapshot.resolvedLocaleIdentifier.value_or(QString());
    AppleSpeechStatusBypass::Check check;
    // The lists come first because what the system reports as installed feeds the eligibility
    // below. Without the analyser or the service, the facts keep their defaults and eligibility
    // rests on those and the remembered locales.
    if (analyzerAvailable && service) {
        QCoro::Task<AppleSpeechCapabilityService::ReservedAndInstalled> listing =
            service->reservedAndInstalledLocaleIdentifiers();
        const AppleSpeechCapabilityService::ReservedAndInstalled lists = co_await std::move(listing);
        check.facts.systemInstalled = lists.installed.contains(id);
        check.facts.reserved = lists.reserved.contains(id);
        check.facts.reservedCount = static_cast<int>(lists.reserved.size());
        check.facts.capacity = service->maximumReservedLocales();
    }
    check.eligible = snapshot.wasLocaleEverInstalled(everInstalled, check.facts.systemInstalled);
    // The probe field tells three cases apart: it stays empty for a locale that is not eligible,
    // holds a default result when there is no engine to ask, and otherwise holds what the engine
    // found.
    if (check.eligible && engine) {
        QCoro::Task<AppleSpeechAnalyzerProbeResult> probing = engine->probeAnalyzer(id);
        check.probe = co_await std::move(probing);
    } else if (check.eligible) {
        check.probe = AppleSpeechAnalyzerProbeResult{};
    }
    co_return check;
}

// The explicit reservation after a bypass; it may end long after the note.
QCoro::Task<> reserveLocaleDetached(QPointer<VirevidState> self, std::shared_ptr<AppleSpeechCapabilityService> service,
                                    Clock* clock, QString id) {
    std::exception_ptr failure;
    try {
        QCoro::Task<AppleSpeechReservationResult> reserving = service->reserveLocale(id, kBypassTimeoutSeconds);
        co_await std::move(reserving);
    } catch (...) {
        failure = std::current_exception();
    }
    // A successful reservation leaves no trace in the history or the log. The check of self also
    // comes before the first use of the raw clock pointer, which this task does not keep alive.
    if (!failure || !self)
        co_return;
    QString text = u"unknown error"_s;
    bool reservationLimit = false;
    visitError(failure, [&](const std::exception& held) {
        text = QString::fromUtf8(held.what());
        const auto* capability = dynamic_cast<const AppleSpeechCapabilityError*>(&held);
        reservationLimit = capability && capability->kind() == AppleSpeechCapabilityError::Kind::reservationLimit;
    });
    self->systemSpeech().appleSpeechAssetHistory.recordBypass(u"locale=%1 reserve=failed (%2)"_s.arg(id, text), clock->nowSeconds());
    logLine(kAppleSpeechTag, u"explicit reservation after bypass failed for %1: %2"_s.arg(id, text));
    // Only a reached reservation limit is published as an asset error; other failures stay in the
    // history and the log. The failure is visited again because the publisher takes the exception
    // itself, not its text.
    if (reservationLimit) {
        visitError(failure, [&](const std::exception& held) { self->systemSpeech().publishAppleSpeechAssetError(held); });
    }
}

} // namespace

QCoro::Task<bool> SystemSpeechState::attemptAppleSpeechStatusBypass(AppleSpeechCapabilitySnapshot snapshot,
                                                                QString trigger) {
    if (!snapshot.resolvedLocaleIdentifier)
        co_return false;
    // The state may go away during the wait, and this object is reached through it, so after the
    // co_await no member may be touched before self is checked.
    QPointer<VirevidState> self(&m_state);
    const QSet<QString> ever = appleSpeechEverInstalledLocales();
    QCoro::Task<AppleSpeechStatusBypass::Check> gathering =
        gatherStatusBypassEvidence(appleSpeechCapabilityService, appleSpeechEngine,
                                   m_services.osFeatures.systemSpeechAnalyzerAvailable(), snapshot, ever);
    // The one limit covers the listing and the probe together: if the lists take 0.7 s, 0.3 s
    // remain for the analyser. Missing evidence does not end the attempt here; it is passed on so
    // that the outcome is still recorded.
    auto bounded = withTimeoutOrNone(m_services.timers, kBypassTimeoutSeconds, std::move(gathering));
    const std::optional<AppleSpeechStatusBypass::Check> evidence = co_await std::move(bounded);
    if (!self)
        co_return false;
    co_return completeAppleSpeechStatusBypass(snapshot, trigger, evidence);
}

// Puts the evidence into one history entry and one log line, then answers whether the run may go
// ahead. That needs a probe that succeeded, so missing evidence, a locale that is not eligible and
// a failed probe all give false.
bool SystemSpeechState::completeAppleSpeechStatusBypass(const AppleSpeechCapabilitySnapshot& snapshot,
                                                   const QString& trigger,
                                                   const std::optional<AppleSpeechStatusBypass::Check>& evidence) {
    if (!snapshot.resolvedLocaleIdentifier)
        return false;
    const QString id = *snapshot.resolvedLocaleIdentifier;
    const QSet<QString> ever = appleSpeechEverInstalledLocales();

    QString status = u"locale=%1 status=%2 ever_installed=%3"_s.arg(
        id, appleSpeechAssetStateShortName(snapshot.assetState), boolText(ever.contains(id)));
    // Without evidence these fields are left out, since defaults would read like measured facts.
    // With 2 of 5 places reserved, the entry says reserved_count=2/5.
    if (evidence) {
        const AppleSpeechInventoryFacts& facts = evidence->facts;
        status += u" installed_locales=%1 reserved=%2 reserved_count=%3/%4"_s.arg(
            boolText(facts.systemInstalled), boolText(facts.reserved), QString::number(facts.reservedCount),
            QString::number(facts.capacity));
    }
    status += u" install_request=not_queried"_s + appleSpeechDebugOverrideLogField();

    const QString outcome = AppleSpeechStatusBypass::outcomeText(evidence, kBypassTimeoutSeconds);
    appleSpeechAssetHistory.recordBypass(status + u' ' + outcome + u" trigger="_s + trigger,
                                         m_services.clock.nowSeconds());
    logLine(kAppleSpeechTag, u"status bypass: "_s + status + u' ' + outcome);

    if (evidence && evidence->probe && evidence->probe->succeeded) {
        // Started but not awaited: true means the analyser prepared, not that the locale is
        // reserved, and a later reservation failure does not take the answer back.
        reserveAppleSpeechLocaleAfterBypass(id);
        return true;
    }
    return false;
}

void SystemSpeechState::reserveAppleSpeechLocaleAfterBypass(const QString& localeIdentifier) {
    if (!m_services.osFeatures.systemSpeechAnalyzerAvailable() || !appleSpeechCapabilityService)
        return;
    // A QCoro task starts at the call and runs on when its handle is dropped. The coroutine takes
    // the locale by value, so it does not depend on the caller's reference.
    reserveLocaleDetached(QPointer<VirevidState>(&m_state), appleSpeechCapabilityService, &m_services.clock,
                          localeIdentifier);
}

void SystemSpeechState::markAppleSpeechReadyAfterRun(const QString& locale, const QString& requestedIdentifier) {
    const AppleSpeechCapabilitySnapshot stored = appleSpeechCapabilityStorage;
    const bool appleSpeechActive = asrBackendFromRaw(m_state.activeBackend()) == ASRBackend::appleSpeechTranscriber;
    // The snapshot may have been replaced while the run was going, so both identifiers must still
    // match. If the run was for de-DE and fr-FR is published by now, nothing changes. An empty
    // resolved locale equals no string and is refused as well.
    if (!appleSpeechActive || stored.isReady() || stored.resolvedLocaleIdentifier != locale ||
        stored.requestedLocaleIdentifier != requestedIdentifier) {
        logLine(kAppleSpeechTag,
                u"run for %1 produced text but the published snapshot is for %2/%3 \u2014 not marking ready"_s.arg(
                    locale, stored.resolvedLocaleIdentifier.value_or(u"none"_s), stored.requestedLocaleIdentifier));
        return;
    }
    appleSpeechAssetHistory.recordBypass(u"locale=%1 bypass=succeeded"_s.arg(locale), m_services.clock.nowSeconds());
    logLine(kAppleSpeechTag, u"status bypass succeeded for %1 \u2014 marking ready"_s.arg(locale));
    AppleSpeechCapabilitySnapshot ready = stored;
    ready.reason = AppleSpeechCapabilityReason::ready;
    ready.assetState = AppleSpeechAssetState::installed;
    ready.diagnosticMessage = u"status_bypass_succeeded"_s;
    storeAppleSpeechCapability(ready);
    recordAppleSpeechAssetState();
    ++appleSpeechCapabilityRefreshGeneration;
    // The snapshot is not the only place that tells whether transcription can start, so the
    // permission, the loading progress and the load error are brought into line with it.
    m_state.setCanTranscribe(true);
    m_state.progressTicker->setModelLoadingProgress(1.0);
    m_state.setModelLoadError(std::nullopt);
}
