/*
 * Ties the slice to its state and services and gives the two language lists their default sources.
 */
#include "state/languages/LanguagesState.h"

#include "state/VirevidState.h"

#include <QLocale>

LanguagesState::LanguagesState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services) {
    // QLocale::system() follows the operating system, while QLocale() below follows the program's
    // default locale; both are asked anew at each call.
    systemPreferredLanguages = [] { return QLocale::system().uiLanguages(); };
    applicationPreferredLocalizations = [] { return QLocale().uiLanguages(); };
}

LanguagesState::~LanguagesState() = default;
