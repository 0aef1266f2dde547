/*
 * Waits for an export run to have a configuration, asks the translation framework for a session
 * for that language pair and hands it to the run. The constructor covers both orders of events: it
 * listens for later changes and also handles a configuration that is already set.
 */
#include "export/SubtitleTranslationSessionTask.h"

#include "export/SubtitleTranslationExportRun.h"
#include "translation/TranslationFramework.h"

#include <memory>

SubtitleTranslationSessionTask::SubtitleTranslationSessionTask(SubtitleTranslationExportRun& run,
                                                               TranslationFramework& framework, QObject* parent)
    : QObject(parent), m_run(&run), m_framework(framework) {
    connect(&run, &SubtitleTranslationExportRun::configurationChanged, this,
            &SubtitleTranslationSessionTask::configurationChanged);
    // A configuration set before the window came up still gets its session.
    if (run.configuration())
        configurationChanged();
}

void SubtitleTranslationSessionTask::configurationChanged() {
    // The run is held by a QPointer, which turns null when the run is destroyed; a finished run
    // gets no further session.
    if (!m_run || m_run->isFinished())
        return;
    const auto& configuration = m_run->configuration();
    if (!configuration)
        return;
    std::shared_ptr<TranslationSession> session =
        m_framework.makeSession(configuration->sourceCode, configuration->targetCode);
    m_run->handleSession(std::move(session));
}
