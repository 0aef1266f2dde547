/*
 * Turns the state's active engine, chosen language and transcription mode into picker rows for
 * QML, and carries the user's picks back. A new engine replaces the whole language row, while a
 * new language or mode moves the selection in a row that stays. Picks go the other way, into the
 * state and, for the mode, into the settings store first. After a language pick the row is set
 * again from the state, so it shows what was accepted and not what was clicked.
 */
#include "ui/settings/TranscriptionSettingsViewModel.h"

#include "recognition/catalog/ASRBackend.h"
#include "recognition/catalog/TranscriptionMode.h"
#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "state/languages/LanguagesState.h"
#include "text/TranscriptionLanguage.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/SettingsSectionTexts.h"
#include "ui/sidebar/LanguageDropdownViewModel.h"
#include "ui/sidebar/StyledDropdownViewModel.h"
#include "ui/sidebar/StyledMicrophoneDropdownViewModel.h"

using namespace Qt::Literals::StringLiterals;

namespace Texts = SettingsSectionTexts;

TranscriptionSettingsViewModel::TranscriptionSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_state(services.state), m_settings(services.settings), m_timers(services.timers),
      m_microphone(new StyledMicrophonePickerRowViewModel(services.microphones, this)),
      m_mode(StyledPickerRowViewModel::create<TranscriptionMode>(
          Texts::kMode.text(), Texts::kModeDescription.text(), u"speedometer"_s,
          transcriptionModeFromStoredValue(VirevidStateSettings::transcriptionMode.read(services.settings)), this)),
      m_removeFillerWords(services.state.removeFillerWordsEnabled()) {
    // The first row has to exist before the connections below, because the selected language
    // handler dereferences m_language.
    rebuildLanguageRow();
    connect(&m_state, &VirevidState::activeBackendChanged, this, &TranscriptionSettingsViewModel::rebuildLanguageRow);
    // The choice itself can change elsewhere (the sidebar's picker, a refused
    // request put right): the open row shows it without being made anew.
    connect(&m_state, &VirevidState::selectedLanguageCodeChanged, this,
            [this] { m_language->dropdown()->setSelectedLanguage(m_state.languages().selectedLanguage()); });
    connect(m_mode->dropdown(), &StyledDropdownViewModel::picked, this, &TranscriptionSettingsViewModel::modePicked);
    connect(&m_state, &VirevidState::transcriptionModeChanged, this, &TranscriptionSettingsViewModel::showStoredMode);
}

TranscriptionSettingsViewModel::~TranscriptionSettingsViewModel() = default;

QString TranscriptionSettingsViewModel::title() const {
    return Texts::kTranscription.text();
}

ASRBackend TranscriptionSettingsViewModel::engine() const {
    // A raw value that names no known engine counts as parakeet, which also gives it the disabled
    // language row.
    return asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);
}

QString TranscriptionSettingsViewModel::backendKey() const {
    return asrBackendRawText(engine());
}

bool TranscriptionSettingsViewModel::showsModeRow() const {
    return engine() == ASRBackend::virevid;
}

QString TranscriptionSettingsViewModel::removeFillerWordsTitle() const {
    return Texts::kRemoveFillerWords.text();
}

QString TranscriptionSettingsViewModel::removeFillerWordsDescription() const {
    return Texts::kRemoveFillerWordsDescription.text();
}

void TranscriptionSettingsViewModel::rebuildLanguageRow() {
    const ASRBackend backend = engine();
    const bool isSystemSpeech = backend == ASRBackend::appleSpeechTranscriber;
    LanguagePickerOptions options;
    options.availableLanguages = m_state.languages().availableLanguages();
    options.backendKey = asrBackendRawText(backend);
    // Parakeet gets a disabled picker, appleSpeechTranscriber an enabled one with its own texts,
    // and Virevid an enabled one with the option defaults.
    options.isDisabled = backend == ASRBackend::parakeet;
    options.disabledHint = Texts::kParakeetAutoLanguageOnly.text();
    if (isSystemSpeech) {
        options.autoDisplayName = Texts::kSystemSpeechLanguage.text();
        options.descriptionText = Texts::kSystemSpeechLanguageDescription.text();
    }
    // Kept until the new row is stored and announced, so that a reader woken by languageChanged
    // finds the replacement while the old row is still alive. Null on the constructor's call.
    LanguagePickerRowViewModel* previous = m_language;
    m_language =
        new LanguagePickerRowViewModel(m_settings, m_timers, m_state.languages().selectedLanguage(), options, this);
    connect(m_language->dropdown(), &LanguageDropdownViewModel::languagePicked, this,
            &TranscriptionSettingsViewModel::languagePicked);
    Q_EMIT languageChanged();
    // The engine may change from inside a pick of the old row; it goes once
    // that call has returned.
    if (previous)
        previous->deleteLater();
}

// An unknown code selects nothing but still resets the row. m_language is read after the selection
// and not before, since an engine change on the way would have put a new row there.
void TranscriptionSettingsViewModel::languagePicked(const QString& code) {
    if (const std::optional<TranscriptionLanguage> language = transcriptionLanguageFromCode(code))
        m_state.languages().selectLanguage(*language);
    // A refused language leaves the state's choice, which the row shows.
    m_language->dropdown()->setSelectedLanguage(m_state.languages().selectedLanguage());
}

void TranscriptionSettingsViewModel::modePicked() {
    const std::optional<TranscriptionMode> mode = m_mode->dropdown()->selectionAs<TranscriptionMode>();
    if (!mode)
        return;
    // Stored before the state is told: showStoredMode answers transcriptionModeChanged by reading
    // the store, and in the other order it could put the previous mode back in the row.
    VirevidStateSettings::transcriptionMode.write(m_settings, transcriptionModeRawText(*mode));
    m_state.setTranscriptionMode(*mode);
}

void TranscriptionSettingsViewModel::showStoredMode() {
    const TranscriptionMode stored =
        transcriptionModeFromStoredValue(VirevidStateSettings::transcriptionMode.read(m_settings));
    m_mode->dropdown()->setSelection(transcriptionModeRawText(stored));
}

void TranscriptionSettingsViewModel::setRemoveFillerWords(bool enabled) {
    if (enabled == m_removeFillerWords)
        return;
    // The copy changes before the signal, so a binding that rereads it gets the new value.
    m_removeFillerWords = enabled;
    Q_EMIT removeFillerWordsChanged();
    m_state.setRemoveFillerWordsEnabled(enabled);
}
