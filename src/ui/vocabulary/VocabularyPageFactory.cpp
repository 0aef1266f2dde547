#include "ui/vocabulary/VocabularyPageFactory.h"

#include "ui/vocabulary/VocabularyPageViewModel.h"

#include <QQmlEngine>

VocabularyPageFactory::VocabularyPageFactory(SettingsStore& settings, DialogService& dialogs,
                                             VocabularyPromptFitter& fitter, Announcer& announcer,
                                             VirevidState& state, QObject* parent)
    : QObject(parent), m_settings(settings), m_dialogs(dialogs), m_fitter(fitter), m_announcer(announcer),
      m_state(state) {}

VocabularyPageViewModel* VocabularyPageFactory::makePage(QObject* owner) {
    auto* page = new VocabularyPageViewModel(m_settings, m_dialogs, m_fitter, m_announcer, owner);
    page->watchActiveBackend(m_state);
    // Returned to QML, an object would be the garbage collector's; the page
    // item that owns it decides when it goes.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}
