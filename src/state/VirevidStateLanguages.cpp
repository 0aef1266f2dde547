// The transcription language per backend: the languages offered, the choice
// and its refusal, and the language a backend comes back with. GUI thread only.
#include "state/VirevidState.h"

#include "state/StateUserTexts.h"
#include "state/VirevidStateSettings.h"
#include "core/Log.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/ModelLifecycle.h"
#include "state/statusbar/StatusBarControl.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

// A stored identifier that names no backend is looked up as Parakeet.
ASRBackend backendOrParakeet(const QString& rawIdentifier) {
    return asrBackendFromRaw(rawIdentifier).value_or(ASRBackend::parakeet);
}

// Whether the backend can transcribe the language now. The system speech
// analyser takes only the languages it has a locale for; the catalogue's
// support test says yes to every language there, which is right for reading
// a remembered code but not for choosing one.
bool languageFitsBackend(ASRBackend backend, TranscriptionLanguage language,
                         const QHash<TranscriptionLanguage, QString>& appleSpeechLanguageMappings) {
    if (backend == ASRBackend::appleSpeechTranscriber)
        return appleSpeechLanguageMappings.contains(language);
    return asrBackendSupportsLanguage(backend, language);
}

void logSelectedLanguage(ASRBackend backend, TranscriptionLanguage language) {
    logLine(u"Selected transcription language (%1): %2 (%3)"_s.arg(
        asrBackendRawText(backend), transcriptionLanguageNativeName(language), transcriptionLanguageCode(language)));
}

} // namespace

std::vector<TranscriptionLanguage> VirevidState::availableLanguages() const {
    return asrBackendOfferedLanguages(backendOrParakeet(activeBackend()), m_appleSpeechLanguageMappings);
}

TranscriptionLanguage VirevidState::selectedLanguage() const {
    // A stored code that names no language reads as automatic, so callers get a usable value
    // without a check.
    return transcriptionLanguageFromCode(m_selectedLanguageCode).value_or(TranscriptionLanguage::automatic);
}

bool VirevidState::backendSupportsLanguage(ASRBackend backend, TranscriptionLanguage language) const {
    return asrBackendSupportsLanguage(backend, language, m_appleSpeechLanguageMappings);
}

// Tries the keys from the most specific to the most general: backend and model, then the
// Virevid-wide key for that backend, then the key shared by all. A missing, unknown or unsupported
// code only moves the search on. Example: if the first key holds a language the backend lacks and
// the shared key holds one it supports, the shared one is returned. Nothing is written.
QString VirevidState::storedLanguageCode(ASRBackend backend, VirevidModel model) const {
    QStringList keys{languageSettingsKey(backend, model)};
    if (backend == ASRBackend::virevid)
        keys.append(Settings::selectedLanguageCodeVirevid.name);
    keys.append(Settings::selectedLanguageCode.name);
    for (const QString& key : keys) {
        const std::optional<QString> stored = m_services.settings.stringValue(key);
        if (!stored)
            continue;
        const std::optional<TranscriptionLanguage> language = transcriptionLanguageFromCode(*stored);
        if (language && backendSupportsLanguage(backend, *language))
            return transcriptionLanguageCode(*language);
    }
    return transcriptionLanguageCode(TranscriptionLanguage::automatic);
}

// Switches the active backend together with its language. The preferred language is a wish for
// this call; the remembered one comes from storedLanguageCode. Callers that pass no preference
// rely on the latter.
void VirevidState::restoreLanguageForBackend(ASRBackend backend, std::optional<TranscriptionLanguage> preferred) {
    const TranscriptionLanguage remembered =
        transcriptionLanguageFromCode(storedLanguageCode(backend, m_currentModel))
            .value_or(TranscriptionLanguage::automatic);
    // Stays empty for the other backends; only the system speech analyser has a language set that
    // is known at run time.
    std::optional<QSet<TranscriptionLanguage>> appleSpeechLanguages;
    if (backend == ASRBackend::appleSpeechTranscriber)
        appleSpeechLanguages = appleSpeechLanguageSet(m_appleSpeechLanguageMappings);
    const std::optional<TranscriptionLanguage> chosen =
        asrBackendFirstSupportedLanguage(preferred, remembered, backend, appleSpeechLanguages);
    if (!chosen) {
        // Only the system speech analyser can lack even automatic; the
        // backend that is active stays so, with its language.
        rejectLanguageRequest(remembered, backend);
        // Leaves before the setters below, so neither the active backend nor the stored language
        // has changed.
        return;
    }
    setActiveBackend(asrBackendRawText(backend));
    setSelectedLanguageCode(transcriptionLanguageCode(*chosen));
    // The key is built from the backend argument, and the value is the code just set. A fallback
    // language is thus what the backend comes back with next time.
    m_services.settings.setValue(languageSettingsKey(backend, m_currentModel), m_selectedLanguageCode);
    // Wipes whatever model error is showing, so a caller that wants to report one must do so after
    // this call.
    setModelLoadError(std::nullopt);
    logSelectedLanguage(backend, *chosen);
}

// A refused language leaves the selection and the stored setting as they were; only the notice
// changes.
void VirevidState::selectLanguage(TranscriptionLanguage language) {
    const ASRBackend backend = backendOrParakeet(activeBackend());
    if (!languageFitsBackend(backend, language, m_appleSpeechLanguageMappings)) {
        rejectLanguageRequest(language, backend);
        return;
    }
    setSelectedLanguageCode(transcriptionLanguageCode(language));
    m_services.settings.setValue(languageSettingsKey(backend, m_currentModel), m_selectedLanguageCode);
    // Comes after the choice is stored and takes down the notice of an earlier refusal, if it
    // still shows.
    clearRejectedLanguageRequest();
    logSelectedLanguage(backend, language);
    if (backend == ASRBackend::appleSpeechTranscriber) {
        QPointer<VirevidState> self(this);
        postToEventLoop([self] {
            if (self)
                self->m_services.modelLifecycle.refreshAppleSpeechCapability(true);
        });
    }
}

void VirevidState::rejectLanguageRequest(TranscriptionLanguage language, ASRBackend backend) {
    const QString notice = transcriptionLanguageNativeName(language) + u": "_s + kModelLanguageUnsupportedText.text();
    // Saves the error only if the one showing is not itself a refusal. Example: error A shows and
    // two languages are refused in a row. The first call saves A; the second sees the first notice
    // and keeps A, so A can still be brought back.
    if (m_modelLoadError != rejectedLanguageRequestError)
        modelLoadErrorBeforeRejectedLanguage = m_modelLoadError;
    rejectedLanguageRequestError = notice;
    setModelLoadError(notice);
    if (backend == ASRBackend::appleSpeechTranscriber)
        setAppleSpeechAssetErrorMessage(notice);
    if (m_statusBarController)
        m_statusBarController->updateStatusText(notice);
    logLine(u"ASR Route", u"Rejected language request %1 for %2"_s.arg(transcriptionLanguageCode(language),
                                                                        asrBackendRawText(backend)));
}

void VirevidState::clearRejectedLanguageRequest() {
    // The earlier error returns only while the refusal is still what shows; a newer error set
    // since then is kept.
    if (rejectedLanguageRequestError && m_modelLoadError == rejectedLanguageRequestError)
        setModelLoadError(modelLoadErrorBeforeRejectedLanguage);
    // Both are cleared in either case, so the next refusal does not restore an outdated error.
    rejectedLanguageRequestError.reset();
    modelLoadErrorBeforeRejectedLanguage.reset();
}
