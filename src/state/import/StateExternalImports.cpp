/*
 * Starts the import of files handed over from outside and returns without waiting for it, leaving
 * failures to the log.
 */
#include "state/import/StateExternalImports.h"

#include "core/Error.h"
#include "core/Log.h"
#include "state/VirevidState.h"
#include "state/import/MediaImportState.h"

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace {

// Nobody awaits it: the batch reports what goes wrong, and this catches
// whatever would still escape.
QCoro::Task<void> importDetached(QPointer<VirevidState> state, QList<QUrl> urls) {
    try {
        // The state is held weakly, so it is checked here again before its import slice is
        // reached.
        if (!state)
            co_return;
        QCoro::Task<void> importing = state->mediaImport().importExternallyOpenedFiles(std::move(urls));
        co_await std::move(importing);
    } catch (...) {
        logLine(u"Import", u"opened files failed: "_s + errorLogValue(std::current_exception()));
    }
}

} // namespace

void StateExternalImports::importFiles(const QList<QUrl>& urls, ExternalImportEntry entry) {
    if (!m_state) {
        NullExternalImports().importFiles(urls, entry);
        return;
    }
    // Dropping the task does not stop the import: a QCoro coroutine starts at once and runs on
    // without its handle. importDetached takes its parameters by value, so they outlive this call.
    QCoro::Task<void> importing = importDetached(m_state, urls);
    Q_UNUSED(importing);
}
