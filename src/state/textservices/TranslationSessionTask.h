#pragma once

#include <QObject>

#include <memory>
#include <stop_token>

class TranscriptTranslation;
class TranslationFramework;
class TranslationSession;
class VirevidState;

// The main window's translation task: for every new or invalidated
// translation configuration of the state it ends the run of the last one
// (its batches under way stopped with their translators) and hands a fresh
// session of the translation service to the run. A cleared configuration
// only ends the last run. GUI thread; a child of the state object.
class TranslationSessionTask final : public QObject {
    Q_OBJECT

public:
    TranslationSessionTask(VirevidState& state, TranscriptTranslation& translation, TranslationFramework& framework);
    ~TranslationSessionTask() override;

private:
    void configurationChanged();
    void endLastRun();

    VirevidState& m_state;
    TranscriptTranslation& m_translation;
    TranslationFramework& m_framework;
    std::shared_ptr<TranslationSession> m_session;
    std::stop_source m_stop;
};
