#include "ui/settings/AIFeaturesSettingsViewModel.h"

#include "llm/models/LLMModelManager.h"
#include "state/VirevidState.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/TextServicesSettingsTexts.h"
#include "ui/sidebar/SidebarTexts.h"

#include <utility>

namespace TextServicesTexts = TextServicesSettingsTexts;

AIFeaturesSettingsViewModel::AIFeaturesSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_state(services.state), m_models(services.languageModels),
      m_isEnabled(services.languageModels.selectedModelID().has_value()),
      m_autoGenerateTitle(services.state.autoGenerateTitleEnabled()),
      m_useSourceFilename(services.state.useSourceFilenameForImportedFiles()),
      m_aiChat(services.state.aiChatEnabled()) {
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
    if (!m_isEnabled)
        return;
    m_state.setAiChatEnabled(enabled);
    if (std::exchange(m_aiChat, enabled) != enabled)
        Q_EMIT aiChatEnabledChanged();
}

void AIFeaturesSettingsViewModel::selectionChanged() {
    const bool enabled = m_models.selectedModelID().has_value();
    if (std::exchange(m_isEnabled, enabled) != enabled)
        Q_EMIT isEnabledChanged();
}
