/*
 * Keeps each translated export alive together with its progress window, from start until the run
 * reports its end. startRun registers the pair under a fresh id and then begins the run; the run's
 * onFinish leads back to closeSubtitleTranslationRun, which takes the pair apart. The id, not a
 * pointer, links the two.
 */
#include "export/SubtitleTranslationExportRuns.h"

#include "export/ExportAlert.h"
#include "export/SubtitleTranslationProgressWindows.h"

struct SubtitleTranslationExportRuns::Entry {
    // Declared after the run, so it is destroyed first: it refers to the run.
    std::unique_ptr<SubtitleTranslationExportRun> run;
    std::unique_ptr<SubtitleTranslationProgressWindows::Window> window;
};

SubtitleTranslationExportRuns::SubtitleTranslationExportRuns(Services services) : m_services(std::move(services)) {}

SubtitleTranslationExportRuns::~SubtitleTranslationExportRuns() {
    for (auto& [id, entry] : m_active) {
        // Cleared first, so a run that finishes while its window is destroyed cannot erase from
        // m_active during this loop.
        entry->run->onFinish = {};
        entry->window.reset();
    }
}

QList<SubtitleTranslationExportRun*> SubtitleTranslationExportRuns::runs() const {
    QList<SubtitleTranslationExportRun*> running;
    // Ids only grow and the map is walked in key order, which gives start order. The pointers stay
    // owned by the entries.
    for (const auto& [id, entry] : m_active)
        running.append(entry->run.get());
    return running;
}

void SubtitleTranslationExportRuns::start(SubtitleExportDocument document, const QString& targetCode,
                                          const QString& path) {
    startRun(std::move(document), targetCode, path, false, nullptr);
}

void SubtitleTranslationExportRuns::start(SubtitleExportDocument document, const QString& targetCode,
                                          const QString& path, QWindow* parent) {
    startRun(std::move(document), targetCode, path, true, parent);
}

void SubtitleTranslationExportRuns::startRun(SubtitleExportDocument document, const QString& targetCode,
                                             const QString& path, bool hasParent, QWindow* parent) {
    if (!m_services.translation)
        return;
    const quint64 runId = m_nextRunId++;
    auto entry = std::make_unique<Entry>();
    entry->run = std::make_unique<SubtitleTranslationExportRun>(std::move(document), targetCode, path,
                                                                *m_services.translation, m_services.files,
                                                                m_services.describeFailure);
    SubtitleTranslationExportRun& run = *entry->run;
    // hasParent separates an explicit null parent, which is passed on, from a start that leaves
    // the choice to the windows.
    entry->window = hasParent ? m_services.windows.open(run, parent) : m_services.windows.open(run);
    m_active.emplace(runId, std::move(entry));
    run.onFinish = [this, runId](const SubtitleTranslationExportRun::Outcome& outcome) {
        closeSubtitleTranslationRun(runId, outcome);
    };
    // Comes last because the check may fail without ever waiting; the entry, window and callback
    // must be in place by then. The reference stays valid even so, as the run is deleted later.
    run.begin();
}

void SubtitleTranslationExportRuns::closeSubtitleTranslationRun(quint64 runId,
                                                                const SubtitleTranslationExportRun::Outcome& outcome) {
    const auto found = m_active.find(runId);
    if (found == m_active.end())
        return;
    // Taken out of the map before the window closes, so count() and runs() no longer include this
    // run from then on.
    std::unique_ptr<Entry> entry = std::move(found->second);
    m_active.erase(found);
    entry->window.reset();
    // The run is in the middle of its finish (and perhaps of its Cancel
    // button's click): it goes once control is back in the event loop.
    entry->run.release()->deleteLater();
    // Saved and cancelled runs close without a message.
    if (outcome.kind == SubtitleTranslationExportRun::Outcome::Kind::failed)
        SubtitleExporter::showExportAlert(m_services.dialogs, outcome.message, AlertSpec::Style::warning);
}
