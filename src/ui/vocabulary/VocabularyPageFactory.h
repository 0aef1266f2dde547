#pragma once

// Complete for the meta-object, which returns the type to QML.
#include "ui/vocabulary/VocabularyPageViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Announcer;
class DialogService;
class SettingsStore;
class VirevidState;
class VocabularyPromptFitter;

// Makes the vocabulary page's view model on each visit, so that a visit
// starts from the stored words and the draft or committed rules, and leaving
// the page drops whatever it held. The services outlive every page. GUI
// thread.
class VocabularyPageFactory final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
public:
    VocabularyPageFactory(SettingsStore& settings, DialogService& dialogs, VocabularyPromptFitter& fitter,
                          Announcer& announcer, VirevidState& state, QObject* parent = nullptr);

    // A new page owned by `owner`, the page's item, and gone with it.
    Q_INVOKABLE VocabularyPageViewModel* makePage(QObject* owner);

private:
    SettingsStore& m_settings;
    DialogService& m_dialogs;
    VocabularyPromptFitter& m_fitter;
    Announcer& m_announcer;
    VirevidState& m_state;
};
