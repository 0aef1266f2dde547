#include "state/textservices/TextServicesState.h"

#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "translation/TranslationLanguages.h"

#include <QLocale>

TextServicesState::TextServicesState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services) {
    translationPreferredLanguages = [] { return QLocale::system().uiLanguages(); };
    // A meeting's text holds timed lines and speaker labels, which would hide
    // its language.
    translationNoteLanguage = [](const Message& note) {
        return detectDominantLanguage(note.text(), note.sourceType() == MessageSourceType::meeting);
    };
}

TextServicesState::~TextServicesState() = default;
