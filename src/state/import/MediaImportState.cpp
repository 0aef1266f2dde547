#include "state/import/MediaImportState.h"

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"
#include "core/CancelledError.h"
#include "core/Log.h"
#include "import/CloudPlaceholderDownload.h"
#include "import/ImportStaging.h"
#include "library/LibraryLifecycle.h"
#include "platform/cloud/CloudFileStatus.h"
#include "state/VirevidStateServices.h"
#include "state/import/ImportSaveFailureNotices.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

MediaImportState::MediaImportState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services) {}

MediaImportState::~MediaImportState() = default;

void MediaImportState::attachImportLayers(DialogService& dialogs, std::shared_ptr<ImportStager> stager,
                                          std::shared_ptr<CloudFileStatus> cloudStatus) {
    LibraryLifecycle& library = m_services.library;
    m_notices = std::make_unique<ImportSaveFailureNotices>(
        activeMediaImportBatches, deferredMediaImportBatchFailures,
        ImportSaveFailureNotices::Hooks{
            [&library] {
                return library.requiresIndexReloadAfterUnavailableLoad() || library.isLibraryFolderUnreachable();
            },
            [this](const QString& text) { m_state.updateStatusText(text); }},
        dialogs);
    m_stager = std::move(stager);
    m_cloudStatus = std::move(cloudStatus);
}

std::stop_token MediaImportState::audioImportStopToken(const QUuid& noteID) {
    return m_audioImportStops[noteID].get_token();
}

void MediaImportState::cancelAudioImport(const QUuid& noteID) {
    if (activeAudioImportIDs.contains(noteID))
        cancelledAudioImportIDs.insert(noteID);
    // Taken out first: a stop callback may resume an await that forgets it.
    if (auto found = m_audioImportStops.find(noteID); found != m_audioImportStops.end()) {
        std::stop_source stop = *found;
        m_audioImportStops.erase(found);
        stop.request_stop();
    }
}

void MediaImportState::forgetAudioImportStop(const QUuid& noteID) {
    m_audioImportStops.remove(noteID);
}

QCoro::Task<QByteArray> MediaImportState::downloadICloudFileIfNeeded(QByteArray path, std::stop_token stop) {
    if (!m_cloudStatus)
        throw std::logic_error("the import layers are not attached");
    co_return co_await CloudPlaceholderDownload::downloadIfNeeded(std::move(path), *m_cloudStatus,
                                                                  m_services.clock, m_services.timers, stop);
}

QCoro::Task<StagedAudioImport> MediaImportState::stageImportedAudio(QByteArray sourcePath,
                                                                    QString destinationFolder, QUuid transactionID,
                                                                    std::stop_token stop) {
    if (!m_stager)
        throw std::logic_error("the import layers are not attached");
    co_return co_await m_stager->stage(std::move(sourcePath), std::move(destinationFolder), transactionID, stop);
}

void MediaImportState::notifyAudioImportPersistFailure(const std::optional<QUuid>& batchID) {
    if (m_notices)
        m_notices->notifyAudioImportPersistFailure(batchID);
    else
        logLine(u"[Import] library save failed; no notice is attached"_s);
}

void MediaImportState::notifyVideoImportPersistFailure(const std::optional<QUuid>& batchID) {
    if (m_notices)
        m_notices->notifyVideoImportPersistFailure(batchID);
    else
        logLine(u"[Import] library save failed; no notice is attached"_s);
}

bool MediaImportState::isVideoImportTaskActive(const Message& note) const {
    const std::shared_ptr<Message>& current = m_state.currentTranscribingMessage();
    const bool isCurrent = current && current->id() == note.id();
    return isVideoImportActive(note) && m_state.activeVideoImportIDs().contains(note.id()) && !isCurrent;
}
