// The system speech backend's capability as the app-wide state shows it:
// the refresh that asks the capability service (and, to confirm, the engine)
// for a fresh answer and mirrors it into the generic model-state flags, the
// language the backend would use, and the way back to Parakeet where the
// backend can never run. GUI thread only.
#include "state/VirevidState.h"

#include "state/ModelLoadSupervision.h"
#include "state/ProgressTicker.h"
#include "state/VirevidStateSettings.h"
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

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

// Caps how many of the newest notes the refresh searches for locales, so its cost does not grow
// with the library.
constexpr qsizetype kSeedNoteLimit = 50;

// The parse gives an optional, and an empty optional equals no backend, so an identifier that is
// not recognised counts as some other backend here.
bool isAppleSpeechBackend(const QString& rawIdentifier) {
    return asrBackendFromRaw(rawIdentifier) == ASRBackend::appleSpeechTranscriber;
}

} // namespace

// --- The language ----------------------------------------------------------------------

bool VirevidState::hasStoredAppleSpeechLanguage() const {
    const SettingsStore& settings = m_services.settings;
    // Tests that a key is present, not what it holds. A stored choice of automatic therefore
    // counts as a choice and keeps the English default away.
    return settings.contains(languageSettingsKey(ASRBackend::appleSpeechTranscriber, m_currentModel)) ||
           settings.contains(Settings::selectedLanguageCode.name);
}

// English is the answer only if nothing is stored, automatic has no mapping and English has one.
// While the mappings are still empty the answer is automatic, so this has to be asked again once
// they have arrived.
TranscriptionLanguage VirevidState::appleSpeechDefaultLanguage() const {
    // On this platform the recogniser that works out of the box has an
    // English model; a user whose own language has none would otherwise
    // start with a backend that refuses every note.
    if (!hasStoredAppleSpeechLanguage() && !m_appleSpeechLanguageMappings.contains(TranscriptionLanguage::automatic) &&
        m_appleSpeechLanguageMappings.contains(TranscriptionLanguage::english))
        return TranscriptionLanguage::english;
    return TranscriptionLanguage::automatic;
}

// Works down a list: the current selection, the language stored for this backend or its default,
// automatic, and last the stored language even without a mapping. Say another backend is active,
// German is both selected and stored, and only automatic and English are mapped: German fails
// twice and automatic is returned. With no mappings at all the stored language comes back
// unchanged.
TranscriptionLanguage VirevidState::appleSpeechLanguage() const {
    const TranscriptionLanguage selected = selectedLanguage();
    // While this backend is active the selection stands even without a mapping, so the probe
    // answers for what the user chose and not for a substitute.
    if (isAppleSpeechBackend(activeBackend()))
        return selected;
    if (selected != TranscriptionLanguage::automatic && m_appleSpeechLanguageMappings.contains(selected))
        return selected;
    // A stored code that cannot be read counts as automatic. The default is consulted only where
    // nothing is stored.
    const TranscriptionLanguage stored =
        hasStoredAppleSpeechLanguage()
            ? transcriptionLanguageFromCode(storedLanguageCode(ASRBackend::appleSpeechTranscriber, m_currentModel))
                  .value_or(TranscriptionLanguage::automatic)
            : appleSpeechDefaultLanguage();
    if (m_appleSpeechLanguageMappings.contains(stored))
        return stored;
    if (!m_appleSpeechLanguageMappings.isEmpty() &&
        m_appleSpeechLanguageMappings.contains(TranscriptionLanguage::automatic))
        return TranscriptionLanguage::automatic;
    return stored;
}

void VirevidState::applyAppleSpeechDefaultLanguage() {
    // A definite selection is left alone; only automatic may be replaced. The mappings must be set
    // before this runs, because the default is worked out from them.
    if (!isAppleSpeechBackend(activeBackend()) || selectedLanguage() != TranscriptionLanguage::automatic)
        return;
    if (appleSpeechDefaultLanguage() != TranscriptionLanguage::english)
        return;
    // Not written back: it stays a default, so that a model for the user's
    // own language, installed later, is used with automatic again.
    setSelectedLanguageCode(transcriptionLanguageCode(TranscriptionLanguage::english));
    logLine(u"VirevidState",
            u"no system speech language stored and the system's language has no model \u2014 using English"_s);
}

// --- The refresh -----------------------------------------------------------------------

QCoro::Task<void> VirevidState::refreshAppleSpeechCapability(bool confirm) {
    // The state can be destroyed, or a newer refresh started, at each co_await below. Every call
    // raises the counter, so if call 8 starts while call 7 is waiting, call 7 finds 8 in the
    // counter when it resumes and leaves without overwriting the newer answer. Test current()
    // after a wait before touching members.
    QPointer<VirevidState> self(this);
    const quint64 generation = ++appleSpeechCapabilityRefreshGeneration;
    const auto current = [&self, generation] {
        return self && self->appleSpeechCapabilityRefreshGeneration == generation;
    };
    // Both may outlive this state while a request is under way.
    const std::shared_ptr<AppleSpeechCapabilityService> service = appleSpeechCapabilityService;
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = appleSpeechEngine;
    if (!service)
        co_return;

    // With the preview switched off or the analyzer absent, the service is still probed so that
    // the stored snapshot carries a reason. Mappings, reservations and confirmation are skipped.
    if (!isAppleSpeechTranscriberPreviewEnabled(m_services.settings) ||
        !m_services.osFeatures.systemSpeechAnalyzerAvailable()) {
        QCoro::Task<AppleSpeechCapabilitySnapshot> probing = service->probeCapability(appleSpeechLanguage());
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
        if (!current())
            co_return;
        storeAppleSpeechCapability(snapshot);
        recordAppleSpeechAssetState();
        if (!m_appleSpeechLanguageMappings.isEmpty())
            setAppleSpeechLanguageMappings({});
        // The body is reached when Parakeet was not restored, either because the reason is not a
        // lasting one or because its files are missing. The selection then stays, with an error on
        // show.
        if (isAppleSpeechBackend(activeBackend()) && !restoreParakeetIfAppleSpeechUnavailable(snapshot.reason)) {
            setModelLoaded(true);
            setCanTranscribe(false);
            // Whatever the probe said, the switch or the system is to blame.
            setModelLoadError(appleSpeechCapabilityReasonMessage(
                snapshot.reason == AppleSpeechCapabilityReason::rolloutDisabled
                    ? AppleSpeechCapabilityReason::rolloutDisabled
                    : AppleSpeechCapabilityReason::unsupportedOS));
        }
        co_return;
    }

    const QString requested = service->localeIdentifier(appleSpeechLanguage());
    // The checking state is published when the stored answer is for another locale or is itself
    // still checking. A repeated refresh for the same locale keeps the previous answer on show
    // until the new one arrives.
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
    // The order matters: the default language is derived from the mappings, and it may change the
    // selection that is read next.
    setAppleSpeechLanguageMappings(std::move(mappings));
    applyAppleSpeechDefaultLanguage();

    // Asked again and not taken from the locale requested above, since the new mappings or the
    // English default may have changed the answer.
    const TranscriptionLanguage language = appleSpeechLanguage();
    // Reservations are updated for the active backend only. The backend is looked up afresh after
    // each wait because it can be switched meanwhile.
    if (isAppleSpeechBackend(activeBackend())) {
        QCoro::Task<> selecting = service->updateReservationSelection(language, appleSpeechSeedLocales(kSeedNoteLimit));
        co_await std::move(selecting);
        if (!current())
            co_return;
    }

    QCoro::Task<AppleSpeechCapabilitySnapshot> probing = service->probeCapability(language);
    AppleSpeechCapabilitySnapshot working = co_await std::move(probing);
    if (!current())
        co_return;

    // Confirming goes beyond the probe: it demands an installed snapshot and warms the engine for
    // its resolved locale. If the demand throws, working still holds the probe's answer; if the
    // warming throws, it holds the confirmed one.
    if (isAppleSpeechBackend(activeBackend()) && confirm && working.isReady()) {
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
        // Only the lifetime is tested at this point. A refresh that has been overtaken still
        // reports its asset error below, and is dropped after that, before it can store its
        // snapshot.
        if (!self)
            co_return;
        if (failure) {
            working.reason = AppleSpeechCapabilityReason::failed;
            working.diagnosticMessage = ModelLoadSupervision::describe(failure);
            visitError(failure, [&](const std::exception& error) { publishAppleSpeechAssetError(error); });
        }
        if (!current())
            co_return;
    }

    storeAppleSpeechCapability(working);
    recordAppleSpeechAssetState();
    // For an inactive backend the work ends with the snapshot, because the generic flags describe
    // the active one. It ends as well once Parakeet was restored, as that load now owns the flags.
    if (!isAppleSpeechBackend(activeBackend()) || restoreParakeetIfAppleSpeechUnavailable(working.reason))
        co_return;
    const bool ready = working.isReady();
    // Loaded is set even when the backend is not ready, and canTranscribe carries the difference.
    // Otherwise transcribeAudio would go into its polling wait for a model load that is not under
    // way.
    setModelLoaded(true);
    setCanTranscribe(ready);
    progressTicker->setModelLoadingProgress(ready ? 1.0 : 0.0);
    setModelLoadError(ready ? std::nullopt : appleSpeechCapabilityReasonMessage(working.reason));
}

// --- Back to Parakeet ------------------------------------------------------------------

bool VirevidState::restoreParakeetIfAppleSpeechUnavailable(AppleSpeechCapabilityReason reason) {
    // Returns true only when Parakeet has been put back, and callers then leave the model flags
    // alone. Passing reasons such as checking or failed give false and keep the selection.
    if (reason != AppleSpeechCapabilityReason::rolloutDisabled &&
        reason != AppleSpeechCapabilityReason::unsupportedOS &&
        reason != AppleSpeechCapabilityReason::unsupportedHardware)
        return false;
    const QString reasonName = appleSpeechCapabilityReasonRawText(reason);
    // Without Parakeet's files there is nothing to go back to. The false result makes the caller
    // publish the reason as an error.
    if (!m_services.models.parakeetModelFilesExist()) {
        logLine(u"VirevidState", u"Apple Speech unavailable (%1) and Parakeet is not installed \u2014 leaving the "
                                 u"selection visible as an error"_s.arg(reasonName));
        return false;
    }
    restoreLanguageForBackend(ASRBackend::parakeet, std::nullopt);
    models().loadParakeetModel(false);
    logLine(u"VirevidState", u"Apple Speech unavailable (%1) \u2014 restored Parakeet"_s.arg(reasonName));
    return true;
}

// --- Seed locales ----------------------------------------------------------------------

QSet<QString> VirevidState::appleSpeechSeedLocales(qsizetype limit) const {
    // Starts from a copy of the locales that were ever installed, so these are included whatever
    // the limit. The set drops duplicates found in the notes.
    QSet<QString> seeds = appleSpeechAssetHistory.everInstalledLocales;
    // Clamped at both ends. With 120 notes and a limit of 50 the scan starts at index 70; with 30
    // notes the difference is -20 and it starts at 0. A negative limit counts as 0, which reads no
    // note.
    const qsizetype first = std::max<qsizetype>(0, m_messages.size() - std::max<qsizetype>(0, limit));
    for (qsizetype index = first; index < m_messages.size(); ++index) {
        const std::optional<ASRRouteReceipt>& receipt = m_messages.at(index)->asrRouteReceipt();
        if (receipt && receipt->backend == asrBackendRawText(ASRBackend::appleSpeechTranscriber) &&
            receipt->resolvedLocaleIdentifier)
            seeds.insert(*receipt->resolvedLocaleIdentifier);
    }
    return seeds;
}
