#include "state/textservices/TextServicesState.h"

#include "state/VirevidState.h"

#include <QLocale>

TextServicesState::TextServicesState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services) {
    translationPreferredLanguages = [] { return QLocale::system().uiLanguages(); };
}

TextServicesState::~TextServicesState() = default;
