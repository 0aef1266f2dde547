/*
 * Mirrors the state's translation switch and target language for QML. The setters pass the value
 * to the state and leave the copies here alone; the copies move when translationSettingsChanged
 * comes back. That one signal covers both settings, so settingsChanged compares each with its copy
 * and announces just what differs.
 */
#include "ui/settings/TranslationSettingsViewModel.h"

#include "platform/os/OsFeatures.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "translation/TranslationLanguages.h"
#include "ui/settings/SettingsPageServices.h"
#include "ui/settings/TextServicesSettingsTexts.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;
namespace TextServicesTexts = TextServicesSettingsTexts;

// Availability is read once, which its CONSTANT property relies on. The two settings are copied
// before the connection is made, so the first signal has something to compare with.
TranslationSettingsViewModel::TranslationSettingsViewModel(const SettingsPageServices& services, QObject* parent)
    : QObject(parent), m_state(services.state),
      m_isAvailable(services.state.services().osFeatures.translationAvailable()),
      m_translationEnabled(services.state.translationEnabled()),
      m_targetLanguage(services.state.translationTargetLanguage()) {
    connect(&m_state, &VirevidState::translationSettingsChanged, this, &TranslationSettingsViewModel::settingsChanged);
}

QString TranslationSettingsViewModel::title() const {
    return TextServicesTexts::kTranslation.text();
}

QString TranslationSettingsViewModel::toggleTitle() const {
    return TextServicesTexts::kTranslationToggle.text();
}

QString TranslationSettingsViewModel::toggleDescription() const {
    return TextServicesTexts::kTranslationToggleDescription.text();
}

QString TranslationSettingsViewModel::targetTitle() const {
    return TextServicesTexts::kTranslationTarget.text();
}

QString TranslationSettingsViewModel::targetDescription() const {
    return TextServicesTexts::kTranslationTargetDescription.text();
}

QVariantList TranslationSettingsViewModel::targetOptions() const {
    // An empty code is what setTargetLanguage takes for no target, so the dash entry can be handed
    // on like the others.
    QVariantList options{QVariantMap{{u"text"_s, u"\u2014"_s}, {u"value"_s, QString()}}};
    for (const TranslationTargetLanguage& language : translationTargetLanguages())
        options.append(QVariantMap{{u"text"_s, language.name}, {u"value"_s, language.code}});
    return options;
}

void TranslationSettingsViewModel::setTranslationEnabled(bool enabled) {
    m_state.setTranslationEnabled(enabled);
}

void TranslationSettingsViewModel::setTargetLanguage(const QString& code) {
    m_state.setTranslationTargetLanguage(code);
}

// With the switch unchanged and the target going from "de" to "fr", the first block is skipped and
// targetLanguageChanged goes out once.
void TranslationSettingsViewModel::settingsChanged() {
    const bool enabled = m_state.translationEnabled();
    if (enabled != m_translationEnabled) {
        m_translationEnabled = enabled;
        Q_EMIT translationEnabledChanged();
    }
    // Read after the first signal: a handler of it may change the target, and an earlier read
    // would leave an old value here.
    const QString target = m_state.translationTargetLanguage();
    if (target != m_targetLanguage) {
        m_targetLanguage = target;
        Q_EMIT targetLanguageChanged();
    }
}
