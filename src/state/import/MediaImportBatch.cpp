#include "state/import/MediaImportState.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "import/VideoUtils.h"
#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "platform/dialogs/DialogService.h"
#include "state/StateLogTexts.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/import/ImportSaveFailureNotices.h"
#include "state/import/MediaImportBatchTexts.h"
#include "state/import/MediaImportSharedOperations.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kImportTag = u"Import";

// The system speech analyser needs no model of ours to be loaded.
constexpr QStringView kSystemSpeechBackend = u"appleSpeechTranscriber";

std::chrono::milliseconds pollDelay(std::chrono::nanoseconds interval) {
    return std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(interval));
}

// The last component of the URL's path as the log shows it: readable where
// it is UTF-8, its other bytes still percent-encoded, so that the line tells
// which file it was.
QString logFileName(const QUrl& url) {
    return url.fileName(QUrl::PrettyDecoded);
}

} // namespace

QCoro::Task<void> MediaImportState::importMediaFile(QUrl url, std::optional<QUuid> batchID) {
    if (VideoUtils::isVideoFile(url))
        co_await importVideo(std::move(url), nullptr, batchID);
    else
        co_await importAudioFile(std::move(url), batchID);
}

bool MediaImportState::isLibraryStorageUnavailable() const {
    const LibraryLifecycle& library = m_services.library;
    return library.requiresIndexReloadAfterUnavailableLoad() || library.isLibraryFolderUnreachable() ||
           !library.baseDirectoryPath().has_value();
}

QCoro::Task<void> MediaImportState::stopMediaBatch(QString entry, qsizetype total, QString text,
                                                   qsizetype notImported) {
    logLine(kImportTag, u"batch entry=%1 stopped: storage unavailable or index not saved, not imported=%2"_s.arg(entry)
                            .arg(notImported));
    m_state.updateStatusText(text);
    if (total >= 2)
        text = appendImportBatchStoppedNotice(text, static_cast<int>(notImported));
    // The dialogs are services of the program and outlive this slice.
    DialogService& dialogs = m_notices->dialogs();
    co_await showAudioImportFailedAlert(dialogs, std::move(text));
}

QCoro::Task<void> MediaImportState::importMediaBatch(QList<QUrl> urls, QString entry,
                                                     std::chrono::nanoseconds waitInterval, BatchFileImport perFile) {
    if (!m_notices) {
        logLine(kImportTag, u"batch entry=%1 not started: import layers not attached"_s.arg(entry));
        co_return;
    }
    // The state, and this slice with it, may go while the batch waits; the
    // batch then simply ends.
    const QPointer<VirevidState> alive(&m_state);
    ImportSaveFailureNotices* notices = m_notices.get();
    const QUuid batchID = QUuid::createUuid();
    notices->beginBatch(batchID);
    const qsizetype total = urls.size();

    std::optional<std::pair<QString, qsizetype>> stop;
    for (qsizetype index = 0; index < total && !stop; ++index) {
        const qsizetype position = index + 1;
        if (m_state.isRecording()) {
            logLine(kImportTag, u"batch entry=%1 waiting for a recording to finish before %2/%3"_s.arg(entry)
                                    .arg(position)
                                    .arg(total));
            while (true) {
                co_await sleepOnTimer(m_services.timers, pollDelay(waitInterval));
                if (!alive)
                    co_return;
                if (!m_state.isRecording())
                    break;
            }
        }
        if (std::optional<QString> failure = notices->takeDeferredFailure(batchID)) {
            // The earlier file that failed, and every file not yet imported.
            stop.emplace(*failure, total - position + 2);
            break;
        }
        if (isLibraryStorageUnavailable()) {
            stop.emplace(recordingSaveFailureMessage(true), total - position + 1);
            break;
        }
        const QUrl& url = urls.at(index);
        logLine(kImportTag, u"batch entry=%1 %2/%3: %4"_s.arg(entry).arg(position).arg(total).arg(logFileName(url)));
        try {
            co_await perFile(url, batchID);
        } catch (...) {
            // The flows report their own failures; one that escapes still
            // must not end the batch, nor leave it registered.
            if (alive)
                logLine(kImportTag, u"batch entry=%1 %2/%3 import failed: %4"_s.arg(entry).arg(position).arg(total)
                                        .arg(errorLogValue(std::current_exception())));
        }
        if (!alive)
            co_return;
        if (position == total) {
            if (std::optional<QString> failure = notices->takeDeferredFailure(batchID))
                stop.emplace(*failure, 1);
        }
    }
    if (stop) {
        co_await stopMediaBatch(entry, total, stop->first, stop->second);
        if (!alive)
            co_return;
    }
    notices->endBatch(batchID);
}

QCoro::Task<void> MediaImportState::importExternallyOpenedFiles(QList<QUrl> urls) {
    const QPointer<VirevidState> alive(&m_state);
    // No time limit: the files wait as long as the model takes to load.
    while (m_state.activeBackend() != kSystemSpeechBackend && !m_state.canTranscribe()) {
        if (const std::optional<QString> error = m_state.modelLoadError()) {
            logLine(kStateTag, u"Dropping %1 externally opened file(s) — model failed to load"_s.arg(urls.size()));
            m_state.updateStatusText(u"Error: "_s + *error);
            if (m_notices) {
                AlertSpec alert;
                alert.title = kOpenedFilesTranscriptionError.text();
                alert.message = *error;
                alert.buttons = {kOpenedFilesErrorOK.text()};
                alert.style = AlertSpec::Style::warning;
                m_notices->dialogs().showAlert(alert, [](int) {});
            }
            co_return;
        }
        co_await sleepOnTimer(m_services.timers, kOpenedFilesModelPoll);
        if (!alive)
            co_return;
    }
    // The files may come with the start-up, in the turn that publishes the
    // library and runs its repairs: the window answers its events first.
    co_await sleepOnTimer(m_services.timers, std::chrono::milliseconds(0));
    if (!alive)
        co_return;
    co_await importMediaBatch(std::move(urls), u"external"_s, kBatchRecordingPoll,
                              [this](QUrl url, std::optional<QUuid> batchID) {
                                  return importMediaFile(std::move(url), batchID);
                              });
}
