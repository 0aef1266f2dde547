// The route decision of a note's transcription (which engine, which
// language, refused or not) and the system speech backend's side of it: the
// capability probes around a transcription, the readiness decision for a
// snapshot that is not ready, and the publication of what they found. GUI
// thread only.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/ASRRouteReceiptEdits.h"
#include "state/LiveSessionRecords.h"
#include "state/ProgressTicker.h"
#include "state/StateUserTexts.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/Log.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/storage/MessageIndexStore.h"
#include "meeting/MeetingControl.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/applespeech/AppleSpeechTransientAssetPolicy.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "core/WithTimeout.h"
#include "speakers/DiarizationActivity.h"
#include "state/statusbar/StatusBarControl.h"
#include "state/models/ModelsState.h"
#include "state/dispatch/DispatchState.h"
#include "state/import/MediaImportState.h"
#include "state/textservices/TextServicesState.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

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

// The model a route receipt names for the backend.
QString routeModelIdentifier(ASRBackend backend, VirevidModel virevidModel) {
    // Only the virevid backend has a choice of model, and any value but largeTurbo is named
    // ggml-small. There is no default case, so a new backend needs its own name here. The Parakeet
    // name has to stay equal to the one in fallbackReceipt, or receipts of direct and fallback
    // runs would name different models.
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

// The elapsed whole milliseconds since `start`, truncated.
qint64 elapsedMilliseconds(const Clock& clock, double start) {
    // From 12.0 s to 12.3456 s gives 345.6 and so 345. A difference of zero or below gives 0,
    // never a negative number.
    const double elapsed = (clock.monotonicSeconds() - start) * 1000.0;
    return elapsed > 0 ? static_cast<qint64>(std::floor(elapsed)) : 0;
}

} // namespace

// --- Route decision --------------------------------------------------------------------

QCoro::Task<AppleSpeechCapabilitySnapshot> SystemSpeechState::probeAppleSpeechCapability(TranscriptionLanguage language) {
    // Without a service nothing can be probed, and the last stored snapshot is the answer. This
    // function does not store what it finds; the caller publishes it.
    if (!appleSpeechCapabilityService) {
        const AppleSpeechCapabilitySnapshot stored = appleSpeechCapabilityStorage;
        co_return stored;
    }
    // The probe runs on the service, which may outlive this state.
    const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
    // The local shared pointer keeps the service alive until the probe has answered, even if the
    // member is replaced or cleared meanwhile.
    QCoro::Task<AppleSpeechCapabilitySnapshot> probe = service->capabilitySnapshot(language);
    const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probe);
    co_return snapshot;
}

// True means that the engine can take the language, not that it is ready. A system speech locale
// that resolves but whose asset is missing still gives true, with transcription marked as not
// possible; handleAppleSpeechNotReady deals with that case. False means refused, or that the state
// went away during the probe.
QCoro::Task<bool> SystemSpeechState::decideASRRoute() {
    QPointer<VirevidState> self(&m_state);
    // A stored backend name that is not recognised is treated as Parakeet, so the route always has
    // a backend.
    const ASRBackend backend = asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);
    const TranscriptionLanguage language = m_state.languages().selectedLanguage();
    const QString backendName = asrBackendRawText(backend);
    const QString model = routeModelIdentifier(backend, m_state.currentModel());
    const QString requested = transcriptionLanguageCode(language);
    // The provider of the preferred languages is optional; without one an empty list is passed.
    // For system speech this value is provisional and gives way to the probed locale below.
    QString effective = asrBackendEffectiveLanguageIdentifier(
        language, backend, m_state.languages().systemPreferredLanguages ? m_state.languages().systemPreferredLanguages() : QStringList(), QLocale().name());

    bool supported = false;
    std::optional<AppleSpeechCapabilitySnapshot> probed;
    if (backend == ASRBackend::appleSpeechTranscriber) {
        QCoro::Task<AppleSpeechCapabilitySnapshot> probe = probeAppleSpeechCapability(language);
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probe);
        if (!self)
            co_return false;
        // The probe's findings are published whether or not the language turns out to be
        // supported, so the readiness shown to the user follows the newest snapshot.
        storeAppleSpeechCapability(snapshot);
        recordAppleSpeechAssetState();
        m_state.setCanTranscribe(snapshot.isReady());
        m_state.setModelLoadError(appleSpeechCapabilityReasonMessage(snapshot.reason));
        // For system speech, support is decided by the probe: a resolved locale is enough,
        // whatever the state of its asset. The other backends answer from their language set
        // without waiting.
        supported = snapshot.resolvedLocaleIdentifier.has_value();
        if (supported)
            effective = *snapshot.resolvedLocaleIdentifier;
        probed = snapshot;
    } else {
        supported = asrBackendSupportsLanguage(backend, language);
    }

    // The receipt is made before the refusal is decided, so a refused note also carries one, with
    // the unsupported language recorded in it.
    ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(m_services.clock.nowSeconds(), backendName, model,
                                                          requested, effective, supported);
    // The system's version, build and asset state are recorded only for system speech with a
    // resolved locale, where the model comes from the operating system and the model name alone
    // does not tell what ran.
    if (probed && supported) {
        receipt.resolvedLocaleIdentifier = probed->resolvedLocaleIdentifier;
        receipt.runtimeOSVersion = QSysInfo::prettyProductName();
        receipt.runtimeOSBuild = currentOSBuildVersion();
        receipt.systemAssetState = appleSpeechAssetStateRawText(probed->assetState);
    }
    // A note recycled or gone meanwhile gets no receipt.
    if (const std::optional<qsizetype> index = m_state.dispatch().currentTranscribingNoteIndex())
        m_state.messages().at(*index)->setAsrRouteReceipt(receipt);

    if (supported) {
        logLine(u"ASR Route", u"backend=%1 model=%2 requested=%3 engine=%4"_s.arg(backendName, model, requested,
                                                                                 receipt.effectiveLanguage));
        // The save is only queued here and not waited for, so the transcription can start without
        // it.
        m_services.messageIndex.enqueueMessagesSave(m_state.messages());
        co_return true;
    }

    const QString detail =
        transcriptionLanguageNativeName(language) + u" \u2014 "_s + kModelLanguageUnsupportedText.text();
    const QString message = u"Error: "_s + detail;
    logLine(u"ASR Route", message + u"; inference refused"_s);
    // When this returns true, nothing more is done here. Otherwise the note is marked as failed
    // and the status bar shows the message; the detail goes to the note without the leading
    // "Error: ".
    if (!m_state.dispatch().resolveTranscriptionFailure(message, detail)) {
        m_state.dispatch().markTranscribingMessageFailed(detail, true);
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(message);
    }
    co_return false;
}

// --- The stop re-probe -----------------------------------------------------------------

QCoro::Task<std::optional<AppleSpeechCapabilitySnapshot>> SystemSpeechState::reprobeAppleSpeechAtStop() {
    QPointer<VirevidState> self(&m_state);
    const TranscriptionLanguage language = languageForTranscribingNote();
    // The monotonic clock is used so that a change of the system time during the probe cannot
    // distort the measured duration.
    const double start = m_services.clock.monotonicSeconds();
    std::optional<AppleSpeechCapabilitySnapshot> snapshot;
    if (appleSpeechCapabilityService) {
        const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
        QCoro::Task<AppleSpeechCapabilitySnapshot> probe = service->capabilitySnapshot(language);
        // A probe that does not answer in time yields an empty optional after 1.5 s, and the stop
        // goes on without a new snapshot.
        auto bounded = withTimeoutOrNone(m_services.timers, kStopReprobeTimeoutSeconds, std::move(probe));
        snapshot = co_await std::move(bounded);
        if (!self)
            co_return std::nullopt;
    }
    co_return completeAppleSpeechStopReprobe(std::move(snapshot), elapsedMilliseconds(m_services.clock, start));
}

// An empty snapshot leaves the stored capability and the readiness as they were. A present one is
// returned in any case, even when an installation keeps it from being published, so the caller can
// still decide by it.
std::optional<AppleSpeechCapabilitySnapshot> SystemSpeechState::completeAppleSpeechStopReprobe(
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
    if (!m_state.isInstallingAppleSpeechAsset()) {
        storeAppleSpeechCapability(*snapshot);
        recordAppleSpeechAssetState();
        const bool ready = snapshot->isReady();
        m_state.setCanTranscribe(ready);
        // The progress shows only the two ends here: full for a ready snapshot, zero for any
        // other.
        m_state.progressTicker->setModelLoadingProgress(ready ? 1.0 : 0.0);
        m_state.setModelLoadError(appleSpeechCapabilityReasonMessage(snapshot->reason));
        // Counts only the probes that were published; a timed-out one, or one during an
        // installation, leaves the number alone.
        ++appleSpeechCapabilityRefreshGeneration;
    }
    return snapshot;
}

// --- Readiness decision ----------------------------------------------------------------

QCoro::Task<bool> SystemSpeechState::isParakeetFallbackAvailable(TranscriptionLanguage language) {
    QPointer<VirevidState> self(&m_state);
    std::optional<TranscriptionLanguage> known = language;
    // Automatic is judged by the first system language. If the list is empty, or that entry maps
    // to nothing or to automatic again, the language stays unknown.
    if (language == TranscriptionLanguage::automatic) {
        const QStringList preferred = m_state.languages().systemPreferredLanguages ? m_state.languages().systemPreferredLanguages() : QStringList();
        known = preferred.isEmpty() ? std::nullopt
                                    : transcriptionLanguageFromSystemPreferredLanguage(preferred.first());
        if (known == TranscriptionLanguage::automatic)
            known.reset();
    }
    // Only a known language outside the set rules Parakeet out; an unknown one passes. With
    // automatic and an empty list of system languages, the decision therefore rests on the model
    // tests below.
    if (known && !isInParakeetLanguageSet(*known))
        co_return false;
    // A loaded model settles the question alone, without a look at the files, the success marker
    // or an earlier failure. The local pointer keeps the object alive while it is asked.
    if (const std::shared_ptr<ParakeetContext> context = m_state.parakeetContext) {
        QCoro::Task<bool> asking = m_services.modelLoads.parakeetHoldsLoadedModel(context);
        const bool loaded = co_await std::move(asking);
        if (!self)
            co_return false;
        if (loaded)
            co_return true;
    }
    // A marker that was never written counts as false, so files on disk are not enough without a
    // recorded success for the current load tag.
    const bool marker = m_services.settings.boolValue(m_state.models().parakeetSuccessMarkerKey(m_state.models().parakeetLoadTag())).value_or(false);
    // All three must hold: files on disk, no failed fallback load since launch, and the marker.
    // One failed fallback load thus turns this path off until the next launch, while the
    // loaded-model path above still works.
    co_return m_services.modelLoads.parakeetModelFilesExist() && !parakeetFallbackLoadFailedThisLaunch && marker;
}

// True tells the caller that the note has been dealt with, or that the state is gone, and that it
// must stop. False lets the system speech run go ahead. The order is: live session, ready
// snapshot, status bypass, and only then the choice between Parakeet and a visible failure.
QCoro::Task<bool> SystemSpeechState::handleAppleSpeechNotReady(QUrl audioFile,
                                                          std::optional<AppleSpeechCapabilitySnapshot> snapshot,
                                                          QString trigger, bool decide) {
    using namespace AppleSpeechTransientAssetPolicy;
    QPointer<VirevidState> self(&m_state);

    // The finalisation of a live dictation runs on what its live session
    // already verified.
    if (m_state.dispatch().isAppleSpeechLiveSessionForTranscribingNote()) {
        // A session that itself started on a bypass hands its locale over, so the final run works
        // under the same exception as the live one.
        if (m_state.voiceTyping().appleSpeechLiveVoiceTypingState->startedOnStatusBypass)
            appleSpeechStatusBypassLocale = m_state.voiceTyping().appleSpeechLiveVoiceTypingState->resolvedLocale;
        co_return false;
    }
    // A missing snapshot, as after a timed-out probe, skips the ready test and the bypass and goes
    // straight on to the decision.
    if (snapshot) {
        if (snapshot->isReady())
            co_return false;
        if (const std::optional<QString> locale = snapshot->resolvedLocaleIdentifier) {
            // A locale that already has the bypass is let through without another attempt. After a
            // success the locale is remembered below, so the next call with it ends here.
            if (locale == appleSpeechStatusBypassLocale)
                co_return false;
            QCoro::Task<bool> bypass = attemptAppleSpeechStatusBypass(*snapshot, trigger);
            const bool bypassed = co_await std::move(bypass);
            // True although nothing was decided: with the state gone, the caller must not start a
            // run.
            if (!self)
                co_return true;
            if (bypassed) {
                appleSpeechStatusBypassLocale = *locale;
                co_return false;
            }
        }
    }
    // Without permission to decide, the call only tries the bypass. It returns false even for a
    // snapshot that is still not ready, and reports nothing.
    if (!decide)
        co_return false;

    // Only a note from the fnQuick source counts as a dictation; imports, meetings and other
    // sources never reach the Parakeet fallback.
    const bool liveDictation =
        m_state.currentTranscribingMessage() && m_state.currentTranscribingMessage()->sourceType() == MessageSourceType::fnQuick;
    const TranscriptionLanguage language = languageForTranscribingNote();
    const QStringList preferred = m_state.languages().systemPreferredLanguages ? m_state.languages().systemPreferredLanguages() : QStringList();
    const std::optional<TranscriptionLanguage> systemLanguage =
        preferred.isEmpty() ? std::nullopt : transcriptionLanguageFromSystemPreferredLanguage(preferred.first());
    const bool allowed = isParakeetFallbackAllowed(language, systemLanguage);
    // Stays false when the question is not asked. For a meeting note the log below therefore shows
    // parakeet_fallback_available=false even if the model is loaded.
    bool available = false;
    // Availability is only a question for a dictation the fallback may take.
    if (liveDictation && allowed) {
        QCoro::Task<bool> asking = isParakeetFallbackAvailable(language);
        available = co_await std::move(asking);
        if (!self)
            co_return true;
    }
    // All three conditions must hold. A dictation in an allowed language without a usable Parakeet
    // model fails visibly, just as an import does with the model at hand.
    const NotReadyDecision decision =
        liveDictation && allowed && available ? NotReadyDecision::fallbackToParakeet : NotReadyDecision::failVisibly;
    logLine(kAppleSpeechTag,
            u"%1: %2 live_dictation=%3 language=%4 parakeet_allowed=%5 parakeet_fallback_available=%6 decision=%7"_s
                .arg(trigger, notReadyCode(snapshot), boolText(liveDictation), transcriptionLanguageCode(language),
                     boolText(allowed), boolText(available), notReadyDecisionName(decision)));

    if (decision == NotReadyDecision::fallbackToParakeet) {
        // The fallback reports its own failures, time-outs and cancellations, so the answer is
        // true whatever became of it, and no second failure is reported below.
        QCoro::Task<void> run = transcribeWithParakeetFallback(audioFile, snapshot);
        co_await std::move(run);
        co_return true;
    }

    // A locale that was installed before and now only reads as downloadable
    // usually comes back after a restart.
    if (snapshot && snapshot->resolvedLocaleIdentifier && m_state.currentTranscribingMessage()) {
        if (appleSpeechEverInstalledLocales().contains(*snapshot->resolvedLocaleIdentifier)) {
            // The set is copied, extended and handed back whole through the setter; inserting the
            // same note twice changes nothing.
            QSet<QUuid> suggested = m_state.appleSpeechRestartSuggestedMessageIDs();
            suggested.insert(m_state.currentTranscribingMessage()->id());
            m_state.setAppleSpeechRestartSuggestedMessageIDs(std::move(suggested));
        }
    }
    // The reason tells the cases apart: a dictation names the lack of a Parakeet fallback,
    // anything else the plain non-dictation failure. The asset error is published only for a
    // non-dictation whose locale was resolved, because the error has to name that locale.
    QString reason = u"apple_speech_not_ready_non_dictation"_s;
    if (liveDictation) {
        reason = u"apple_speech_not_ready_no_parakeet_fallback"_s;
    } else if (snapshot && snapshot->resolvedLocaleIdentifier) {
        m_state.systemSpeech().publishAppleSpeechAssetError(
            AppleSpeechTranscriptionError::assetNotInstalled(*snapshot->resolvedLocaleIdentifier));
    }
    m_state.dispatch().reportBackendNotReady(m_state.dispatch().modelNotReadyMessage(snapshot), m_state.dispatch().modelFailureDetailLine(snapshot), reason);
    co_return true;
}

// A picture of this moment, collected without changing anything. It goes stale as soon as control
// returns to the event loop, so it should be taken right before it is used.
AppleSpeechTransientAssetPolicy::RestartBlockers SystemSpeechState::appleSpeechRestartBlockers() const {
    AppleSpeechTransientAssetPolicy::RestartBlockers blockers;
    blockers.isRecording = m_state.isRecording();
    blockers.isTranscribing = m_state.isTranscribing();
    blockers.hasTranscriptionOwner = m_state.currentTranscribingMessage() != nullptr;
    blockers.transcriptionGateBusy = m_services.transcriptionGate.activeLease().has_value();
    blockers.importsActive = !m_state.mediaImport().activeAudioImportIDs.isEmpty() || !m_state.activeVideoImportIDs().isEmpty();
    blockers.translating = m_state.isTranslating();
    // This hook and the update and diarization members below are optional; one that is not set
    // counts as not busy and blocks nothing.
    blockers.llmBusy = m_state.textServices().isLanguageModelBusy && m_state.textServices().isLanguageModelBusy();
    blockers.installingAppleSpeechAsset = m_state.isInstallingAppleSpeechAsset();
    // The meeting control is asked only where the system can capture meetings at all.
    blockers.meetingActive =
        m_services.osFeatures.meetingCaptureAvailable() && m_services.meetings.isMeetingLifecycleActive();
    blockers.installingUpdate = m_state.isInstallingUpdate && m_state.isInstallingUpdate();
    blockers.speakerDetectionRunning = m_state.diarizationActivity && m_state.diarizationActivity->isRunning();
    return blockers;
}

// --- After a run that produced text ----------------------------------------------------

QCoro::Task<void> SystemSpeechState::releaseParkedParakeetFallbackContext(QString reason) {
    const bool appleSpeechActive = asrBackendFromRaw(m_state.activeBackend()) == ASRBackend::appleSpeechTranscriber;
    if (!appleSpeechActive || !appleSpeechCapabilityStorage.isReady() || m_state.models().parakeetModelLoadingTask || !m_state.parakeetContext)
        co_return;
    // The pointer is taken out of the state before the wait, so nothing else can pick up an engine
    // object that is being unloaded. The local one keeps it alive until the unload has finished.
    const std::shared_ptr<ParakeetContext> parked = std::exchange(m_state.parakeetContext, nullptr);
    m_state.setParakeetModelLoaded(false);
    QCoro::Task<void> unloading = m_services.modelLoads.unloadParakeetModel(parked);
    co_await std::move(unloading);
    // After the wait only the log and the coroutine's own parameter are used, so no check for a
    // vanished state is needed.
    logLine(kAppleSpeechTag, u"released parked Parakeet fallback context (%1)"_s.arg(reason));
}

// --- Publication -----------------------------------------------------------------------

void SystemSpeechState::storeAppleSpeechCapability(const AppleSpeechCapabilitySnapshot& snapshot) {
    // An equal snapshot is dropped without a signal, so repeated probes with the same result do
    // not disturb listeners. Otherwise the value is stored first, and a slot that reads it during
    // the signal sees the new one.
    if (appleSpeechCapabilityStorage == snapshot)
        return;
    appleSpeechCapabilityStorage = snapshot;
    Q_EMIT m_state.appleSpeechCapabilityStorageChanged();
}

// The debug locale is added only to the returned copy; the recorded history is not changed by it.
QSet<QString> SystemSpeechState::appleSpeechEverInstalledLocales() const {
    QSet<QString> everInstalled = appleSpeechAssetHistory.everInstalledLocales;
    if (const std::optional<QString> debugLocale = appleSpeechDebugEverInstalledLocale(m_services.settings))
        everInstalled.insert(*debugLocale);
    return everInstalled;
}

QString SystemSpeechState::appleSpeechDebugOverrideLogField() const {
    const std::optional<QString> locale = appleSpeechDebugEverInstalledLocale(m_services.settings);
    // The leading space lets the field be appended straight to a log line: de_DE gives "
    // debug_override=de_DE", and no override gives an empty string.
    return locale ? u" debug_override="_s + *locale : QString();
}

// Prefers the language recorded when the voice typing session began. If a dictation began in
// German and the user switches to English before it ends, the note is still handled as German.
TranscriptionLanguage SystemSpeechState::languageForTranscribingNote() const {
    if (m_state.currentTranscribingMessage()) {
        const std::optional<QUuid> session = m_state.dispatch().transcribingVoiceTypingSessionID();
        // The record is looked up by session ID, or by the note's own ID when it has no session.
        // If neither a note nor an entry exists, the current selection applies.
        const QUuid key = session.value_or(m_state.currentTranscribingMessage()->id());
        const auto found = m_state.voiceTyping().voiceTypingLanguageAtStartBySession.constFind(key);
        if (found != m_state.voiceTyping().voiceTypingLanguageAtStartBySession.cend())
            return *found;
    }
    return m_state.languages().selectedLanguage();
}
