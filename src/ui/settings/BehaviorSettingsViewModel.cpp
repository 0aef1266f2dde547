/*
 * Shows and changes two switches without keeping a copy of either. Getters read the shared state,
 * setters write the settings store and then the state, and the state's own signals are passed on
 * to QML. A change made elsewhere in the state therefore shows here as well.
 */
#include "ui/settings/BehaviorSettingsViewModel.h"

#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/SettingsSectionTexts.h"

namespace Texts = SettingsSectionTexts;

BehaviorSettingsViewModel::BehaviorSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_state(services.state), m_settings(services.settings) {
    // The setters emit nothing themselves, so without these connections QML would not learn of any
    // change, even its own.
    connect(&m_state, &VirevidState::autoCopyToClipboardChanged, this,
            &BehaviorSettingsViewModel::autoCopyToClipboardChanged);
    connect(&m_state, &VirevidState::isSoundEffectsEnabledChanged, this,
            &BehaviorSettingsViewModel::soundEffectsEnabledChanged);
}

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

bool BehaviorSettingsViewModel::autoCopyToClipboard() const {
    return m_state.autoCopyToClipboard();
}

bool BehaviorSettingsViewModel::soundEffectsEnabled() const {
    return m_state.isSoundEffectsEnabled();
}

void BehaviorSettingsViewModel::setAutoCopyToClipboard(bool enabled) {
    // Written before the state is set, so whatever reacts to the state's signal comes after the
    // store has been given the new value.
    VirevidStateSettings::autoCopyToClipboard.write(m_settings, enabled);
    m_state.setAutoCopyToClipboard(enabled);
}

void BehaviorSettingsViewModel::setSoundEffectsEnabled(bool enabled) {
    VirevidStateSettings::soundEffectsEnabled.write(m_settings, enabled);
    m_state.setSoundEffectsEnabled(enabled);
}
