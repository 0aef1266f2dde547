// The transcription language per backend: the languages offered, the choice
// and its refusal, and the language a backend comes back with. GUI thread only.
#include "state/languages/LanguagesState.h"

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

QString LanguagesState::languageSettingsKey(ASRBackend backend, VirevidModel model) {
    QString key = Settings::selectedLanguageCodePrefix + asrBackendRawText(backend);
    // This backend remembers a language per model, the others one each. Reading and writing both
    // go through this key, so a changed format would leave earlier choices unread.
    if (backend == ASRBackend::virevid)
        key += u'_' + virevidModelFileStem(model);
    return key;
}

std::vector<TranscriptionLanguage> LanguagesState::availableLanguages() const {
    return asrBackendOfferedLanguages(backendOrParakeet(m_state.activeBackend()), m_state.appleSpeechLanguageMappings());
}

TranscriptionLanguage LanguagesState::selectedLanguage() const {
    return transcriptionLanguageFromCode(m_state.selectedLanguageCode()).value_or(TranscriptionLanguage::automatic);
}

bool LanguagesState::backendSupportsLanguage(ASRBackend backend, TranscriptionLanguage language) const {
    return asrBackendSupportsLanguage(backend, language, m_state.appleSpeechLanguageMappings());
}

QString LanguagesState::storedLanguageCode(ASRBackend backend, VirevidModel model) const {
    // Keys run from the most specific to the most general: three for the virevid backend, two for
    // any other.
    QStringList keys{languageSettingsKey(backend, model)};
    if (backend == ASRBackend::virevid)
        keys.append(Settings::selectedLanguageCodeVirevid.name);
    keys.append(Settings::selectedLanguageCode.name);
    for (const QString& key : keys) {
        const std::optional<QString> stored = m_services.settings.stringValue(key);
        if (!stored)
            continue;
        const std::optional<TranscriptionLanguage> language = transcriptionLanguageFromCode(*stored);
        // An unknown or unsupported code does not end the search. If the backend's own key holds
        // an unknown code and the general key holds a supported German one, German is returned.
        // The result is the language's own code, not the stored string.
        if (language && backendSupportsLanguage(backend, *language))
            return transcriptionLanguageCode(*language);
    }
    return transcriptionLanguageCode(TranscriptionLanguage::automatic);
}

void LanguagesState::restoreLanguageForBackend(ASRBackend backend, std::optional<TranscriptionLanguage> preferred) {
    const TranscriptionLanguage remembered =
        transcriptionLanguageFromCode(storedLanguageCode(backend, m_state.currentModel()))
            .value_or(TranscriptionLanguage::automatic);
    // Filled for the system speech analyser alone; other backends pass no set at all, which is
    // different from an empty one.
    std::optional<QSet<TranscriptionLanguage>> appleSpeechLanguages;
    if (backend == ASRBackend::appleSpeechTranscriber)
        appleSpeechLanguages = appleSpeechLanguageSet(m_state.appleSpeechLanguageMappings());
    const std::optional<TranscriptionLanguage> chosen =
        asrBackendFirstSupportedLanguage(preferred, remembered, backend, appleSpeechLanguages);
    // Returning here, before any setter runs, is what leaves the active backend and the stored
    // choice untouched.
    if (!chosen) {
        // Only the system speech analyser can lack even automatic; the
        // backend that is active stays so, with its language.
        rejectLanguageRequest(remembered, backend);
        return;
    }
    m_state.setActiveBackend(asrBackendRawText(backend));
    m_state.setSelectedLanguageCode(transcriptionLanguageCode(*chosen));
    // The saved value is read back from the state, so the code must be set first; otherwise the
    // previous backend's language would be stored under this backend's key.
    m_services.settings.setValue(languageSettingsKey(backend, m_state.currentModel()), m_state.selectedLanguageCode());
    // Drops whatever load error stands, whereas clearRejectedLanguageRequest brings back the one
    // from before a refusal.
    m_state.setModelLoadError(std::nullopt);
    logSelectedLanguage(backend, *chosen);
}

void LanguagesState::selectLanguage(TranscriptionLanguage language) {
    const ASRBackend backend = backendOrParakeet(m_state.activeBackend());
    // Checked before anything changes, so a refused choice leaves the selected and the stored
    // language as they were.
    if (!languageFitsBackend(backend, language, m_state.appleSpeechLanguageMappings())) {
        rejectLanguageRequest(language, backend);
        return;
    }
    m_state.setSelectedLanguageCode(transcriptionLanguageCode(language));
    m_services.settings.setValue(languageSettingsKey(backend, m_state.currentModel()), m_state.selectedLanguageCode());
    clearRejectedLanguageRequest();
    logSelectedLanguage(backend, language);
    if (backend == ASRBackend::appleSpeechTranscriber) {
        // The refresh is posted to run later, when the state may be gone. The lambda therefore
        // holds a QPointer to the state and not this slice, which the state owns.
        QPointer<VirevidState> self(&m_state);
        m_state.postToEventLoop([self] {
            if (self)
                self->services().modelLifecycle.refreshAppleSpeechCapability(true);
        });
    }
}

void LanguagesState::rejectLanguageRequest(TranscriptionLanguage language, ASRBackend backend) {
    const QString notice = transcriptionLanguageNativeName(language) + u": "_s + kModelLanguageUnsupportedText.text();
    // Saves the error a refusal is about to cover, but not an earlier refusal. With load error A
    // showing, a first refusal saves A; a second one finds the first notice showing and keeps A,
    // so clearing still brings A back. The comparison needs the old notice, so it must precede the
    // assignment below.
    if (m_state.modelLoadError() != rejectedLanguageRequestError)
        modelLoadErrorBeforeRejectedLanguage = m_state.modelLoadError();
    rejectedLanguageRequestError = notice;
    m_state.setModelLoadError(notice);
    if (backend == ASRBackend::appleSpeechTranscriber)
        m_state.setAppleSpeechAssetErrorMessage(notice);
    if (m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(notice);
    logLine(u"ASR Route", u"Rejected language request %1 for %2"_s.arg(transcriptionLanguageCode(language),
                                                                        asrBackendRawText(backend)));
}

void LanguagesState::clearRejectedLanguageRequest() {
    // The earlier error returns only while the notice is still the one showing; an error set since
    // then stays. Both fields are emptied either way, so the next refusal starts with nothing
    // saved.
    if (rejectedLanguageRequestError && m_state.modelLoadError() == rejectedLanguageRequestError)
        m_state.setModelLoadError(modelLoadErrorBeforeRejectedLanguage);
    rejectedLanguageRequestError.reset();
    modelLoadErrorBeforeRejectedLanguage.reset();
}
