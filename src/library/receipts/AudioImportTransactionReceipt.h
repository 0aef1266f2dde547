#pragma once

#include "library/receipts/AudioImportFailureReason.h"
#include "library/receipts/AudioImportStage.h"
#include "library/receipts/OwnedAudioImportReceipt.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// How far the import of a file into a note has got. It is stored with the
// note and every change is saved, so an import cut short by a quit or crash
// is recognised at the next launch from the note alone. Times are seconds
// since 1970.
struct AudioImportTransactionReceipt {
    QUuid transactionID;
    // The import attempt; a writer holding another generation changes nothing.
    quint64 generation = 1;
    // Raised by every change.
    quint64 revision = 1;
    AudioImportStage stage = AudioImportStage::staging;
    double stageStartedAt = 0;
    double lastHeartbeatAt = 0;
    std::optional<OwnedAudioImportReceipt> ownedMedia;
    std::optional<AudioImportFailureReason> failureReason;
    std::optional<QString> errorDescription;

    bool operator==(const AudioImportTransactionReceipt&) const = default;

    // A new transaction: `downloading` when a cloud placeholder must be
    // fetched first, else `staging`.
    static AudioImportTransactionReceipt begin(const QUuid& transactionID, bool needsCloudDownload, double now);

    // Moves to `newStage` with the given reason and error text (absent ones
    // clear the stored ones); `newOwnedMedia` replaces the owned copy only
    // when given. False, and nothing changed, when `writerGeneration` is not
    // this transaction's generation.
    bool advance(quint64 writerGeneration, AudioImportStage newStage,
                 std::optional<AudioImportFailureReason> newFailureReason,
                 std::optional<QString> newErrorDescription,
                 std::optional<OwnedAudioImportReceipt> newOwnedMedia, double now);

    // The reason to record when the transcription of the owned copy did not
    // finish: a suspicious duration already recorded stays the reason.
    AudioImportFailureReason unfinishedTranscriptionReason(AudioImportFailureReason otherwise) const;

    // The user cancelled an import still in flight: it stays recoverable
    // while it owns its staged copy, else it ends as cancelled. An import
    // that already ended is left alone.
    void markUserCancelled(double now);

    // A transcription result was committed to the note. False, and nothing
    // changed, when the import had already ended successfully.
    bool closeForCommittedResult(bool committedNoSpeech, double now);

    // Records how the owned copy decoded and judges the duration; a
    // suspicious shortfall also sets the reason `suspiciousDuration`. False,
    // and nothing changed, for another generation or without an owned copy.
    // `audioFileExtension` fills a missing source extension (lower-cased).
    bool recordDecodeResult(quint64 writerGeneration, const QString& decoder,
                            std::optional<double> sourceDurationSeconds, double decodedDurationSeconds,
                            QStringView audioFileExtension, double now);

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required key is missing or a value has
    // the wrong type or an unknown raw text.
    static AudioImportTransactionReceipt fromJson(const QJsonObject& object);
};
