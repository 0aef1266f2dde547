// The route decision of a note's transcription (which engine, which
// language, refused or not) and the system speech backend's side of it: the
// capability probes around a transcription, the readiness refusal, and the
// publication of what they found. GUI thread only.
#include "app/state/VirevidState.h"

#include "app/state/ASRRouteReceiptEdits.h"
#include "app/state/LiveSessionRecords.h"
#include "app/state/ProgressTicker.h"
#include "app/state/StateUserTexts.h"
#include "core/Log.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/storage/MessageIndexStore.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/applespeech/AppleSpeechStateOperations.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "core/WithTimeout.h"
#include "ui/statusbar/StatusBarControl.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>

#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A hanging capability probe at stop costs at most this.
constexpr double kStopReprobeTimeoutSeconds = 1.5;

constexpr QStringView kAppleSpeechTag = u"Apple Speech";

// The model a route receipt names for the backend.
QString routeModelIdentifier(ASRBackend backend, VirevidModel virevidModel) {
    switch (backend) {
    case ASRBackend::virevid:
        return virevidModel == VirevidModel::largeTurbo ? u"ggml-large-v3-turbo"_s : u"ggml-small"_s;
    case ASRBackend::parakeet:
        return u"parakeet-tdt-0.6b-v3"_s;
    case ASRBackend::senseVoice:
        return u"sensevoice-small-mlx"_s;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        return u"qwen3-asr-1.7b-mlx-8bit-e5450a26"_s;
    case ASRBackend::appleSpeechTranscriber:
        return u"apple-speechtranscriber"_s;
    }
    Q_UNREACHABLE();
    return {};
}

QString flagText(bool value) {
    return value ? u"true"_s : u"false"_s;
}

// The elapsed whole milliseconds since `start`, truncated.
qint64 elapsedMilliseconds(const Clock& clock, double start) {
    const double elapsed = (clock.monotonicSeconds() - start) * 1000.0;
    return elapsed > 0 ? static_cast<qint64>(std::floor(elapsed)) : 0;
}

} // namespace

// --- Route decision --------------------------------------------------------------------

QCoro::Task<AppleSpeechCapabilitySnapshot> VirevidState::probeAppleSpeechCapability(TranscriptionLanguage language) {
    if (!appleSpeechCapabilityService) {
        const AppleSpeechCapabilitySnapshot stored = appleSpeechCapabilityStorage;
        co_return stored;
    }
    // The probe runs on the service, which may outlive this state.
    const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
    QCoro::Task<AppleSpeechCapabilitySnapshot> probe = service->capabilitySnapshot(language);
    const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probe);
    co_return snapshot;
}

QCoro::Task<bool> VirevidState::decideASRRoute() {
    QPointer<VirevidState> self(this);
    const ASRBackend backend = asrBackendFromRaw(activeBackend()).value_or(ASRBackend::parakeet);
    const TranscriptionLanguage language = selectedLanguage();
    const QString backendName = asrBackendRawText(backend);
    const QString model = routeModelIdentifier(backend, m_currentModel);
    const QString requested = transcriptionLanguageCode(language);
    QString effective = asrBackendEffectiveLanguageIdentifier(
        language, backend, systemPreferredLanguages ? systemPreferredLanguages() : QStringList(), QLocale().name());

    bool supported = false;
    std::optional<AppleSpeechCapabilitySnapshot> probed;
    if (backend == ASRBackend::appleSpeechTranscriber) {
        QCoro::Task<AppleSpeechCapabilitySnapshot> probe = probeAppleSpeechCapability(language);
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probe);
        if (!self)
            co_return false;
        storeAppleSpeechCapability(snapshot);
        recordAppleSpeechAssetState();
        setCanTranscribe(snapshot.isReady());
        setModelLoadError(appleSpeechCapabilityReasonMessage(snapshot.reason));
        supported = snapshot.resolvedLocaleIdentifier.has_value();
        if (supported)
            effective = *snapshot.resolvedLocaleIdentifier;
        probed = snapshot;
    } else {
        supported = asrBackendSupportsLanguage(backend, language);
    }

    ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(m_services.clock.nowSeconds(), backendName, model,
                                                          requested, effective, supported);
    if (probed && supported) {
        receipt.resolvedLocaleIdentifier = probed->resolvedLocaleIdentifier;
        receipt.runtimeOSVersion = QSysInfo::prettyProductName();
        receipt.runtimeOSBuild = currentOSBuildVersion();
        receipt.systemAssetState = appleSpeechAssetStateRawText(probed->assetState);
    }
    // A note recycled or gone meanwhile gets no receipt.
    if (const std::optional<qsizetype> index = currentTranscribingNoteIndex())
        m_messages.at(*index)->setAsrRouteReceipt(receipt);

    if (supported) {
        logLine(u"ASR Route", u"backend=%1 model=%2 requested=%3 engine=%4"_s.arg(backendName, model, requested,
                                                                                 receipt.effectiveLanguage));
        m_services.messageIndex.enqueueMessagesSave(m_messages);
        co_return true;
    }

    const QString detail =
        transcriptionLanguageNativeName(language) + u" \u2014 "_s + kModelLanguageUnsupportedText.text();
    const QString message = u"Error: "_s + detail;
    logLine(u"ASR Route", message + u"; inference refused"_s);
    if (!resolveTranscriptionFailure(message, detail)) {
        markTranscribingMessageFailed(detail, true);
        if (m_statusBarController)
            m_statusBarController->updateStatusText(message);
    }
    co_return false;
}

// --- The stop re-probe -----------------------------------------------------------------

QCoro::Task<std::optional<AppleSpeechCapabilitySnapshot>> VirevidState::reprobeAppleSpeechAtStop() {
    QPointer<VirevidState> self(this);
    const TranscriptionLanguage language = transcriptionLanguageForTranscribingNote();
    const double start = m_services.clock.monotonicSeconds();
    std::optional<AppleSpeechCapabilitySnapshot> snapshot;
    if (appleSpeechCapabilityService) {
        const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
        QCoro::Task<AppleSpeechCapabilitySnapshot> probe = service->capabilitySnapshot(language);
        auto bounded = withTimeoutOrNone(m_services.timers, kStopReprobeTimeoutSeconds, std::move(probe));
        snapshot = co_await std::move(bounded);
        if (!self)
            co_return std::nullopt;
    }
    co_return completeAppleSpeechStopReprobe(std::move(snapshot), elapsedMilliseconds(m_services.clock, start));
}

std::optional<AppleSpeechCapabilitySnapshot> VirevidState::completeAppleSpeechStopReprobe(
    std::optional<AppleSpeechCapabilitySnapshot> snapshot, qint64 elapsedMs) {
    if (!snapshot) {
        logLine(kAppleSpeechTag,
                u"stop re-probe timed out after %1ms (cached can_transcribe=false)"_s.arg(elapsedMs));
        return std::nullopt;
    }
    logLine(kAppleSpeechTag, u"stop re-probe in %1ms: reason=%2 asset=%3 locale=%4"_s.arg(
                                 QString::number(elapsedMs), appleSpeechCapabilityReasonRawText(snapshot->reason),
                                 appleSpeechAssetStateShortName(snapshot->assetState),
                                 snapshot->resolvedLocaleIdentifier.value_or(u"none"_s)));
    // An installation publishes its own snapshots; a probe in the middle of
    // it would show a half-installed state.
    if (!m_isInstallingAppleSpeechAsset) {
        storeAppleSpeechCapability(*snapshot);
        recordAppleSpeechAssetState();
        const bool ready = snapshot->isReady();
        setCanTranscribe(ready);
        progressTicker->setModelLoadingProgress(ready ? 1.0 : 0.0);
        setModelLoadError(appleSpeechCapabilityReasonMessage(snapshot->reason));
        ++appleSpeechCapabilityRefreshGeneration;
    }
    return snapshot;
}

// --- Readiness refusal -----------------------------------------------------------------

QCoro::Task<bool> VirevidState::appleSpeechReadinessDecision(std::optional<AppleSpeechCapabilitySnapshot> snapshot,
                                                             QString triggerReason, bool allowsParakeetFallback) {
    QPointer<VirevidState> self(this);
    AppleSpeechStateOperations& operations = m_services.appleSpeechOperations;

    // The finalisation of a live dictation runs on what its live session
    // already verified.
    if (isAppleSpeechLiveSessionForTranscribingNote()) {
        if (appleSpeechLiveVoiceTypingState->startedOnStatusBypass)
            appleSpeechStatusBypassLocale = appleSpeechLiveVoiceTypingState->resolvedLocale;
        co_return false;
    }
    if (snapshot) {
        if (snapshot->isReady())
            co_return false;
        if (const std::optional<QString>& locale = snapshot->resolvedLocaleIdentifier) {
            if (locale == appleSpeechStatusBypassLocale)
                co_return false;
            QCoro::Task<bool> bypass = operations.attemptStatusBypass(*snapshot, triggerReason);
            const bool bypassed = co_await std::move(bypass);
            if (!self)
                co_return true;
            if (bypassed) {
                appleSpeechStatusBypassLocale = *snapshot->resolvedLocaleIdentifier;
                co_return false;
            }
        }
    }
    if (!allowsParakeetFallback)
        co_return false;

    const bool liveDictation =
        m_currentTranscribingMessage && m_currentTranscribingMessage->sourceType() == MessageSourceType::fnQuick;
    const TranscriptionLanguage language = transcriptionLanguageForTranscribingNote();
    AppleSpeechStateOperations::ParakeetFallbackCheck fallback;
    if (liveDictation) {
        QCoro::Task<AppleSpeechStateOperations::ParakeetFallbackCheck> check =
            operations.checkParakeetFallback(language);
        fallback = co_await std::move(check);
        if (!self)
            co_return true;
        // Availability is only a question once the fallback is allowed.
        if (!fallback.allowed)
            fallback.available = false;
    }
    const bool toParakeet = liveDictation && fallback.allowed && fallback.available;
    logLine(kAppleSpeechTag,
            u"%1: %2 live_dictation=%3 language=%4 parakeet_allowed=%5 parakeet_fallback_available=%6 decision=%7"_s
                .arg(triggerReason, notReadyCode(snapshot), flagText(liveDictation),
                     transcriptionLanguageCode(language), flagText(liveDictation && fallback.allowed),
                     flagText(fallback.available),
                     toParakeet ? u"fallbackToParakeet"_s : u"failVisibly"_s));

    if (toParakeet) {
        QUrl audioFile;
        if (m_currentTranscribingMessage && m_currentTranscribingMessage->audioFileURLString())
            audioFile = QUrl(*m_currentTranscribingMessage->audioFileURLString());
        QCoro::Task<void> run = operations.transcribeWithParakeetFallback(audioFile, snapshot);
        co_await std::move(run);
        co_return true;
    }

    // A locale that was installed before and now only reads as downloadable
    // usually comes back after a restart.
    if (snapshot && snapshot->resolvedLocaleIdentifier && m_currentTranscribingMessage) {
        QSet<QString> everInstalled = operations.everInstalledLocales();
        if (const std::optional<QString> debugLocale = appleSpeechDebugEverInstalledLocale(m_services.settings))
            everInstalled.insert(*debugLocale);
        if (everInstalled.contains(*snapshot->resolvedLocaleIdentifier)) {
            QSet<QUuid> suggested = m_appleSpeechRestartSuggestedMessageIDs;
            suggested.insert(m_currentTranscribingMessage->id());
            setAppleSpeechRestartSuggestedMessageIDs(std::move(suggested));
        }
    }
    QString reason = u"apple_speech_not_ready_non_dictation"_s;
    if (liveDictation) {
        reason = u"apple_speech_not_ready_no_parakeet_fallback"_s;
    } else if (snapshot && snapshot->resolvedLocaleIdentifier) {
        publishAppleSpeechAssetError(
            AppleSpeechTranscriptionError::assetNotInstalled(*snapshot->resolvedLocaleIdentifier));
    }
    reportBackendNotReady(modelNotReadyMessage(snapshot), modelFailureDetailLine(snapshot), reason);
    co_return true;
}

// --- After a run that produced text ----------------------------------------------------

void VirevidState::markAppleSpeechStatusBypassSucceeded(const QString& locale, const QString& requestedIdentifier) {
    const AppleSpeechCapabilitySnapshot stored = appleSpeechCapabilityStorage;
    const bool appleSpeechActive = asrBackendFromRaw(activeBackend()) == ASRBackend::appleSpeechTranscriber;
    if (!appleSpeechActive || stored.isReady() || stored.resolvedLocaleIdentifier != locale ||
        stored.requestedLocaleIdentifier != requestedIdentifier) {
        logLine(kAppleSpeechTag,
                u"run for %1 produced text but the published snapshot is for %2/%3 \u2014 not marking ready"_s.arg(
                    locale, stored.resolvedLocaleIdentifier.value_or(u"none"_s), stored.requestedLocaleIdentifier));
        return;
    }
    m_services.appleSpeechOperations.recordBypassEvent(u"locale=%1 bypass=succeeded"_s.arg(locale));
    logLine(kAppleSpeechTag, u"status bypass succeeded for %1 \u2014 marking ready"_s.arg(locale));
    AppleSpeechCapabilitySnapshot ready = stored;
    ready.reason = AppleSpeechCapabilityReason::ready;
    ready.assetState = AppleSpeechAssetState::installed;
    ready.diagnosticMessage = u"status_bypass_succeeded"_s;
    storeAppleSpeechCapability(ready);
    recordAppleSpeechAssetState();
    ++appleSpeechCapabilityRefreshGeneration;
    setCanTranscribe(true);
    progressTicker->setModelLoadingProgress(1.0);
    setModelLoadError(std::nullopt);
}

QCoro::Task<void> VirevidState::releaseParkedParakeetFallbackContext(QString reason) {
    const bool appleSpeechActive = asrBackendFromRaw(activeBackend()) == ASRBackend::appleSpeechTranscriber;
    if (!appleSpeechActive || !appleSpeechCapabilityStorage.isReady() || parakeetModelLoadingTask || !parakeetContext)
        co_return;
    const std::shared_ptr<ParakeetContext> parked = std::exchange(parakeetContext, nullptr);
    setParakeetModelLoaded(false);
    QCoro::Task<void> unloading = m_services.modelLoads.unloadParakeetModel(parked);
    co_await std::move(unloading);
    logLine(kAppleSpeechTag, u"released parked Parakeet fallback context (%1)"_s.arg(reason));
}

// --- Publication -----------------------------------------------------------------------

void VirevidState::storeAppleSpeechCapability(const AppleSpeechCapabilitySnapshot& snapshot) {
    if (appleSpeechCapabilityStorage == snapshot)
        return;
    appleSpeechCapabilityStorage = snapshot;
    Q_EMIT appleSpeechCapabilityStorageChanged();
}

void VirevidState::recordAppleSpeechAssetState() {
    m_services.appleSpeechOperations.recordAssetState(appleSpeechCapabilityStorage);
}

QString VirevidState::appleSpeechDebugOverrideLogField() const {
    const std::optional<QString> locale = appleSpeechDebugEverInstalledLocale(m_services.settings);
    return locale ? u" debug_override="_s + *locale : QString();
}

TranscriptionLanguage VirevidState::transcriptionLanguageForTranscribingNote() const {
    if (m_currentTranscribingMessage) {
        const std::optional<QUuid> session = transcribingVoiceTypingSessionID();
        const QUuid key = session.value_or(m_currentTranscribingMessage->id());
        const auto found = voiceTypingLanguageAtStartBySession.constFind(key);
        if (found != voiceTypingLanguageAtStartBySession.cend())
            return *found;
    }
    return selectedLanguage();
}
