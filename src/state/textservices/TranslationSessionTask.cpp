/*
 * Turns each change of the state's translation configuration into a new translation run. The
 * change signal first ends the previous run, through its stop token and its session, and only then
 * is a fresh session made and passed on with a new token. Destruction ends the last run the same
 * way.
 */
#include "state/textservices/TranslationSessionTask.h"

#include "state/VirevidState.h"
#include "state/textservices/TranscriptTranslation.h"
#include "state/textservices/TranslationConfiguration.h"
#include "translation/TranslationFramework.h"

TranslationSessionTask::TranslationSessionTask(VirevidState& state, TranscriptTranslation& translation,
                                               TranslationFramework& framework)
    : QObject(&state), m_state(state), m_translation(translation), m_framework(framework) {
    connect(&state, &VirevidState::translationConfigurationChanged, this,
            &TranslationSessionTask::configurationChanged);
}

TranslationSessionTask::~TranslationSessionTask() {
    endLastRun();
}

void TranslationSessionTask::endLastRun() {
    m_stop.request_stop();
    // A stop source cannot be reset once stopped, so the next run needs a new one; tokens already
    // handed out stay stopped.
    m_stop = std::stop_source();
    if (const std::shared_ptr<TranslationSession> session = std::exchange(m_session, nullptr))
        session->cancel();
}

void TranslationSessionTask::configurationChanged() {
    endLastRun();
    const QVariant stored = m_state.translationConfiguration();
    // A cleared configuration holds no convertible value and returns here, with the last run
    // already ended.
    if (!stored.canConvert<TranslationConfiguration>())
        return;
    const TranslationConfiguration configuration = stored.value<TranslationConfiguration>();
    m_session = m_framework.makeSession(configuration.sourceLanguageCode, configuration.targetLanguageCode);
    // The run keeps its own reference; it ends by itself.
    m_translation.runTranscriptTranslationSession(m_session, m_stop.get_token());
}
