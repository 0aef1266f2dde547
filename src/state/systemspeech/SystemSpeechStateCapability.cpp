// The system speech backend's capability as the app-wide state shows it:
// the refresh that asks the capability service (and, to confirm, the engine)
// for a fresh answer and mirrors it into the generic model-state flags, the
// language the backend would use, and the way back to Parakeet where the
// backend can never run. GUI thread only.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "state/ModelLoadSupervision.h"
#include "state/ProgressTicker.h"
#include "state/VirevidStateSettings.h"
#include "state/systemspeech/SystemSpeechStateCommon.h"
#include "core/Log.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "models/ModelInstallQueries.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechLocaleResolution.h"
#include "recognition/applespeech/AppleSpeechSettings.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "state/models/ModelsState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

// Counted in messages from the end of the list, whether or not they carry a system speech receipt.
constexpr qsizetype kSeedNoteLimit = 50;

} // namespace

// --- The language ----------------------------------------------------------------------

bool SystemSpeechState::hasStoredAppleSpeechLanguage() const {
    // Either the key for this backend and model or the general language key counts as a stored
    // choice; with one of them present, the English default is not applied.
    const SettingsStore& settings = m_services.settings;
    return settings.contains(m_state.languages().languageSettingsKey(ASRBackend::appleSpeechTranscriber, m_state.currentModel())) ||
           settings.contains(Settings::selectedLanguageCode.name);
}

TranscriptionLanguage SystemSpeechState::appleSpeechDefaultLanguage() const {
    // On this platform the recogniser that works out of the box has an
    // English model; a user whose own language has none would otherwise
    // start with a backend that refuses every note.
    if (!hasStoredAppleSpeechLanguage() && !m_state.appleSpeechLanguageMappings().contains(TranscriptionLanguage::automatic) &&
        m_state.appleSpeechLanguageMappings().contains(TranscriptionLanguage::english))
        return TranscriptionLanguage::english;
    return TranscriptionLanguage::automatic;
}

// The active backend uses the selection as it stands, even without a mapping. For an inactive
// backend this is a forecast: a mapped explicit selection first, then the stored or default
// language, then automatic if mapped. With Parakeet active on automatic and a mapped German stored
// for this backend, the result is German.
TranscriptionLanguage SystemSpeechState::appleSpeechLanguage() const {
    const TranscriptionLanguage selected = m_state.languages().selectedLanguage();
    if (isAppleSpeechBackend(m_state.activeBackend()))
        return selected;
    if (selected != TranscriptionLanguage::automatic && m_state.appleSpeechLanguageMappings().contains(selected))
        return selected;
    // A stored code that cannot be read counts as automatic.
    const TranscriptionLanguage stored =
        hasStoredAppleSpeechLanguage()
            ? transcriptionLanguageFromCode(m_state.languages().storedLanguageCode(ASRBackend::appleSpeechTranscriber, m_state.currentModel()))
                  .value_or(TranscriptionLanguage::automatic)
            : appleSpeechDefaultLanguage();
    if (m_state.appleSpeechLanguageMappings().contains(stored))
        return stored;
    if (!m_state.appleSpeechLanguageMappings().isEmpty() &&
        m_state.appleSpeechLanguageMappings().contains(TranscriptionLanguage::automatic))
        return TranscriptionLanguage::automatic;
    // Returned although it has no mapping, so that the probe is asked about the language that was
    // really chosen.
    return stored;
}

// Needs fresh mappings, so the refresh calls it right after setting them. An explicit selection is
// left alone, and so is a stored automatic, because the default is English only when nothing is
// stored.
void SystemSpeechState::applyAppleSpeechDefaultLanguage() {
    if (!isAppleSpeechBackend(m_state.activeBackend()) || m_state.languages().selectedLanguage() != TranscriptionLanguage::automatic)
        return;
    if (appleSpeechDefaultLanguage() != TranscriptionLanguage::english)
        return;
    // Not written back: it stays a default, so that a model for the user's
    // own language, installed later, is used with automatic again.
    m_state.setSelectedLanguageCode(transcriptionLanguageCode(TranscriptionLanguage::english));
    logLine(u"VirevidState",
            u"no system speech language stored and the system's language has no model \u2014 using English"_s);
}

// --- The refresh -----------------------------------------------------------------------

QCoro::Task<void> SystemSpeechState::refreshAppleSpeechCapability(bool confirm) {
    QPointer<VirevidState> self(&m_state);
    // Each refresh takes a new number, and one that finds a higher number after a wait returns
    // without storing its snapshot. If refresh 7 is waiting when refresh 8 starts, 7 gives way and
    // only 8 stores its answer. The number is taken before the service is tested, so even a call
    // without a service overtakes earlier ones.
    const quint64 generation = ++appleSpeechCapabilityRefreshGeneration;
    // The weak pointer is tested first, because the counter lives in the state. This has to be
    // asked after each wait, before any member is used.
    const auto current = [&self, generation] {
        return self && self->systemSpeech().appleSpeechCapabilityRefreshGeneration == generation;
    };
    // Both may outlive this state while a request is under way.
    const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = appleSpeechEngine;
    if (!service)
        co_return;

    // With the feature switched off or the system too old, the service is still probed for a
    // snapshot to show, but mappings, reservations and the engine are left out.
    if (!isAppleSpeechTranscriberPreviewEnabled(m_services.settings) ||
        !m_services.osFeatures.systemSpeechAnalyzerAvailable()) {
        QCoro::Task<AppleSpeechCapabilitySnapshot> probing = service->probeCapability(appleSpeechLanguage());
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
        if (!current())
            co_return;
        storeAppleSpeechCapability(snapshot);
        recordAppleSpeechAssetState();
        // An empty table offers no language for this backend; the test avoids setting it when
        // nothing changes.
        if (!m_state.appleSpeechLanguageMappings().isEmpty())
            m_state.setAppleSpeechLanguageMappings({});
        // When Parakeet is restored, the model flags belong to its loading and must not be
        // overwritten here. They are set only if the selection stays on this backend.
        if (isAppleSpeechBackend(m_state.activeBackend()) && !restoreParakeetIfAppleSpeechUnavailable(snapshot.reason)) {
            m_state.setModelLoaded(true);
            m_state.setCanTranscribe(false);
            // Whatever the probe said, the switch or the system is to blame.
            m_state.setModelLoadError(appleSpeechCapabilityReasonMessage(
                snapshot.reason == AppleSpeechCapabilityReason::rolloutDisabled
                    ? AppleSpeechCapabilityReason::rolloutDisabled
                    : AppleSpeechCapabilityReason::unsupportedOS));
        }
        co_return;
    }

    const QString requested = service->localeIdentifier(appleSpeechLanguage());
    // An answer for another locale must not stand while the new one is awaited, so it is replaced
    // by "checking". For an unchanged locale the settled answer stays visible until the new one
    // arrives. The unknown asset state keeps the record from taking this placeholder for an
    // installation or a loss.
    if (appleSpeechCapabilityStorage.reason == AppleSpeechCapabilityReason::checking ||
        appleSpeechCapabilityStorage.requestedLocaleIdentifier != requested) {
        AppleSpeechCapabilitySnapshot checking;
        checking.reason = AppleSpeechCapabilityReason::checking;
        checking.requestedLocaleIdentifier = requested;
        checking.assetState = AppleSpeechAssetState::unknown;
        storeAppleSpeechCapability(checking);
        recordAppleSpeechAssetState();
    }

    QCoro::Task<QHash<TranscriptionLanguage, QString>> mapping = service->languageMappings(allTranscriptionLanguages());
    QHash<TranscriptionLanguage, QString> mappings = co_await std::move(mapping);
    if (!current())
        co_return;
    m_state.setAppleSpeechLanguageMappings(std::move(mappings));
    applyAppleSpeechDefaultLanguage();

    // Asked again, not reused from above: the new mappings and the English default may both have
    // changed the language since the locale was requested.
    const TranscriptionLanguage language = appleSpeechLanguage();
    if (isAppleSpeechBackend(m_state.activeBackend())) {
        // Done before the probe and only for the active backend, so that merely looking at an
        // inactive one does not alter the reservation selection.
        QCoro::Task<> selecting = service->updateReservationSelection(language, appleSpeechSeedLocales(kSeedNoteLimit));
        co_await std::move(selecting);
        if (!current())
            co_return;
    }

    QCoro::Task<AppleSpeechCapabilitySnapshot> probing = service->probeCapability(language);
    AppleSpeechCapabilitySnapshot working = co_await std::move(probing);
    if (!current())
        co_return;

    // The costlier confirmation runs only on request and only if the probe already reports ready.
    // It replaces the probe's snapshot, then warms the engine for the resolved locale.
    if (isAppleSpeechBackend(m_state.activeBackend()) && confirm && working.isReady()) {
        std::exception_ptr failure;
        try {
            QCoro::Task<AppleSpeechCapabilitySnapshot> confirming = service->requireInstalledSnapshot(language);
            working = co_await std::move(confirming);
            if (working.resolvedLocaleIdentifier && engine) {
                QCoro::Task<> warming = engine->prewarm(*working.resolvedLocaleIdentifier);
                co_await std::move(warming);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // Only reason and message change; the asset state of the last answer is kept, so a
            // failed warm-up is not recorded as a lost asset.
            working.reason = AppleSpeechCapabilityReason::failed;
            working.diagnosticMessage = ModelLoadSupervision::describe(failure);
            visitError(failure, [&](const std::exception& error) { m_state.systemSpeech().publishAppleSpeechAssetError(error); });
        }
        if (!current())
            co_return;
    }

    // Stored and recorded before the backend is looked at, because the snapshot and its history
    // are kept for an inactive backend as well. The model flags below describe the active backend
    // only.
    storeAppleSpeechCapability(working);
    recordAppleSpeechAssetState();
    if (!isAppleSpeechBackend(m_state.activeBackend()) || restoreParakeetIfAppleSpeechUnavailable(working.reason))
        co_return;
    const bool ready = working.isReady();
    // Set whether or not the backend is ready; readiness is carried by the next flag, the progress
    // of 1.0 or 0.0 and the error, which is cleared on success.
    m_state.setModelLoaded(true);
    m_state.setCanTranscribe(ready);
    m_state.progressTicker->setModelLoadingProgress(ready ? 1.0 : 0.0);
    m_state.setModelLoadError(ready ? std::nullopt : appleSpeechCapabilityReasonMessage(working.reason));
}

// --- Back to Parakeet ------------------------------------------------------------------

bool SystemSpeechState::restoreParakeetIfAppleSpeechUnavailable(AppleSpeechCapabilityReason reason) {
    // Only these three reasons lead back to Parakeet. Others, such as a failure or a running
    // download, can pass, so the user's selection is kept. True means that the switch was made and
    // the caller must leave the model flags alone.
    if (reason != AppleSpeechCapabilityReason::rolloutDisabled &&
        reason != AppleSpeechCapabilityReason::unsupportedOS &&
        reason != AppleSpeechCapabilityReason::unsupportedHardware)
        return false;
    const QString reasonName = appleSpeechCapabilityReasonRawText(reason);
    if (!m_services.models.parakeetModelFilesExist()) {
        logLine(u"VirevidState", u"Apple Speech unavailable (%1) and Parakeet is not installed \u2014 leaving the "
                                 u"selection visible as an error"_s.arg(reasonName));
        return false;
    }
    // The language is restored first, so that Parakeet loads with its own language and not with
    // the one chosen for system speech.
    m_state.languages().restoreLanguageForBackend(ASRBackend::parakeet, std::nullopt);
    m_state.models().loadParakeetModel(false);
    logLine(u"VirevidState", u"Apple Speech unavailable (%1) \u2014 restored Parakeet"_s.arg(reasonName));
    return true;
}

// --- Seed locales ----------------------------------------------------------------------

QSet<QString> SystemSpeechState::appleSpeechSeedLocales(qsizetype limit) const {
    // Starts from the locales known as installed and adds those that recent messages were
    // transcribed with; the set drops duplicates.
    QSet<QString> seeds = appleSpeechAssetHistory.everInstalledLocales;
    // With 120 messages and a limit of 50 the scan starts at index 70; with 30 messages it starts
    // at 0. A negative limit counts as 0, which starts the scan at the end and adds nothing.
    const qsizetype first = std::max<qsizetype>(0, m_state.messages().size() - std::max<qsizetype>(0, limit));
    for (qsizetype index = first; index < m_state.messages().size(); ++index) {
        const std::optional<ASRRouteReceipt>& receipt = m_state.messages().at(index)->asrRouteReceipt();
        if (receipt && receipt->backend == asrBackendRawText(ASRBackend::appleSpeechTranscriber) &&
            receipt->resolvedLocaleIdentifier)
            seeds.insert(*receipt->resolvedLocaleIdentifier);
    }
    return seeds;
}
