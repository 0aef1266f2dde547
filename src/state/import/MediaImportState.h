#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>

class Message;
class VirevidState;
struct VirevidStateServices;
namespace VideoUtils {
class AudioExtractionOperation;
}

// The media import slice: the running audio and video imports, their
// cancellations and generations, the import batches, and the note card's
// import actions.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class MediaImportState final {
public:
    MediaImportState(VirevidState& state, VirevidStateServices& services);
    ~MediaImportState();
    MediaImportState(const MediaImportState&) = delete;
    MediaImportState& operator=(const MediaImportState&) = delete;

    // --- Media import ------------------------------------------------------------
    QHash<QUuid, std::shared_ptr<VideoUtils::AudioExtractionOperation>> videoExtractionOperations;
    QSet<QUuid> activeVideoAudioRecoveryIDs;
    QSet<QUuid> cancelledVideoImportIDs;
    QSet<QUuid> activeAudioImportIDs;
    QSet<QUuid> cancelledAudioImportIDs;
    QHash<QUuid, quint64> activeAudioImportGenerations;
    std::optional<quint64> currentAudioImportGeneration;
    QSet<QUuid> activeMediaImportBatches;
    QHash<QUuid, QString> deferredMediaImportBatchFailures;

    // --- Import actions of a note card -------------------------------------------
    // The note's video import runs as its own task (not the transcription in
    // progress).
    bool isVideoImportTaskActive(const Message& note) const;
    // Stops the running video import of the note; set where media import exists.
    std::function<void(const QUuid&)> cancelVideoImport;
    // What a note card's actions call in subsystems that may not exist here;
    // each is empty where its subsystem does not, and the card then offers
    // the action disabled or not at all.
    // Restarts a stopped audio import from its staged media.
    std::function<QCoro::Task<void>(std::shared_ptr<Message>)> retryAudioImport;
    // Imports `videoPath` in place of the note's unavailable video; throws
    // an error whose text the user reads when it cannot.
    std::function<QCoro::Task<void>(std::shared_ptr<Message>, QString videoPath)> replaceUnavailableVideo;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
