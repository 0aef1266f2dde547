/*
 * Backs the AI section with cached switch values that QML reads and changes through setters. The
 * three switches are read from the state once, at construction, and afterwards change only through
 * their setters. Whether the section is enabled depends on a model being selected, and is worked
 * out again at every selection signal from the model manager. A change signal goes out only when
 * the cached value really changes.
 */
#include "ui/settings/AIFeaturesSettingsViewModel.h"

#include "llm/models/LLMModelManager.h"
#include "state/VirevidState.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/TextServicesSettingsTexts.h"
#include "ui/sidebar/SidebarTexts.h"

#include <utility>

namespace TextServicesTexts = TextServicesSettingsTexts;

// Takes the two services the section needs and leaves the rest, including the connection, to the
// other constructor.
AIFeaturesSettingsViewModel::AIFeaturesSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : AIFeaturesSettingsViewModel(services.state, services.languageModels, parent) {}

AIFeaturesSettingsViewModel::AIFeaturesSettingsViewModel(VirevidState& state, LLMModelManager& models,
                                                         QObject* parent)
    : QObject(parent), m_state(state), m_models(models), m_isEnabled(models.selectedModelID().has_value()),
      m_autoGenerateTitle(state.autoGenerateTitleEnabled()),
      m_useSourceFilename(state.useSourceFilenameForImportedFiles()), m_aiChat(state.aiChatEnabled()) {
    connect(&m_models, &LLMModelManager::llmSelectionChanged, this, &AIFeaturesSettingsViewModel::selectionChanged);
}

QString AIFeaturesSettingsViewModel::title() const {
    return TextServicesTexts::kAISectionHeader.text();
}

QString AIFeaturesSettingsViewModel::betaText() const {
    return SidebarTexts::kBeta.text();
}

QString AIFeaturesSettingsViewModel::requiresModelNote() const {
    return TextServicesTexts::kRequiresModel.text();
}

QString AIFeaturesSettingsViewModel::autoTitleTitle() const {
    return TextServicesTexts::kAutoTitle.text();
}

QString AIFeaturesSettingsViewModel::autoTitleDescription() const {
    return TextServicesTexts::kAutoTitleDescription.text();
}

QString AIFeaturesSettingsViewModel::importFilenameTitle() const {
    return TextServicesTexts::kImportFilenameTitle.text();
}

QString AIFeaturesSettingsViewModel::importFilenameDescription() const {
    return TextServicesTexts::kImportFilenameTitleDescription.text();
}

QString AIFeaturesSettingsViewModel::chatTitle() const {
    return TextServicesTexts::kChat.text();
}

QString AIFeaturesSettingsViewModel::chatDescription() const {
    return TextServicesTexts::kChatDescription.text();
}

void AIFeaturesSettingsViewModel::setAutoGenerateTitleEnabled(bool enabled) {
    if (!m_isEnabled)
        return;
    m_state.setAutoGenerateTitleEnabled(enabled);
    // std::exchange stores the new value and returns the old one, so a handler of the signal
    // already reads the new value. From false, a first call with true returns false and signals; a
    // second returns true and stays silent.
    if (std::exchange(m_autoGenerateTitle, enabled) != enabled)
        Q_EMIT autoGenerateTitleEnabledChanged();
}

void AIFeaturesSettingsViewModel::setUseSourceFilenameForImportedFiles(bool enabled) {
    // Stored only when it differs from what is stored.
    if (!m_isEnabled || enabled == m_state.useSourceFilenameForImportedFiles())
        return;
    m_state.setUseSourceFilenameForImportedFiles(enabled);
    if (std::exchange(m_useSourceFilename, enabled) != enabled)
        Q_EMIT useSourceFilenameForImportedFilesChanged();
}

void AIFeaturesSettingsViewModel::setAiChatEnabled(bool enabled) {
    // The check is made here too, so a call from QML cannot change the state while the section is
    // disabled.
    if (!m_isEnabled)
        return;
    m_state.setAiChatEnabled(enabled);
    if (std::exchange(m_aiChat, enabled) != enabled)
        Q_EMIT aiChatEnabledChanged();
}

void AIFeaturesSettingsViewModel::selectionChanged() {
    const bool enabled = m_models.selectedModelID().has_value();
    // Switching from one model to another leaves the value true, so no signal is sent.
    if (std::exchange(m_isEnabled, enabled) != enabled)
        Q_EMIT isEnabledChanged();
}
