#include "ui/settings/BehaviorSettingsViewModel.h"

#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/SettingsSectionTexts.h"

namespace Texts = SettingsSectionTexts;

BehaviorSettingsViewModel::BehaviorSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_state(services.state), m_settings(services.settings),
      m_autoCopyToClipboard(VirevidStateSettings::autoCopyToClipboard.read(services.settings)),
      m_soundEffectsEnabled(VirevidStateSettings::soundEffectsEnabled.read(services.settings)) {}

QString BehaviorSettingsViewModel::title() const {
    return Texts::kBehavior.text();
}

QString BehaviorSettingsViewModel::autoCopyTitle() const {
    return Texts::kAutoCopy.text();
}

QString BehaviorSettingsViewModel::autoCopyDescription() const {
    return Texts::kAutoCopyDescription.text();
}

QString BehaviorSettingsViewModel::soundEffectsTitle() const {
    return Texts::kSoundEffects.text();
}

QString BehaviorSettingsViewModel::soundEffectsDescription() const {
    return Texts::kSoundEffectsDescription.text();
}

void BehaviorSettingsViewModel::setAutoCopyToClipboard(bool enabled) {
    if (enabled == m_autoCopyToClipboard)
        return;
    m_autoCopyToClipboard = enabled;
    VirevidStateSettings::autoCopyToClipboard.write(m_settings, enabled);
    Q_EMIT autoCopyToClipboardChanged();
    m_state.setAutoCopyToClipboard(enabled);
}

void BehaviorSettingsViewModel::setSoundEffectsEnabled(bool enabled) {
    if (enabled == m_soundEffectsEnabled)
        return;
    m_soundEffectsEnabled = enabled;
    VirevidStateSettings::soundEffectsEnabled.write(m_settings, enabled);
    Q_EMIT soundEffectsEnabledChanged();
    m_state.setSoundEffectsEnabled(enabled);
}
