#pragma once

#include "core/SharedOptional.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/AIMessage.h"
#include "library/record/MessageSourceType.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "library/record/TranscriptAudioRemovalReason.h"
#include "library/record/VideoImportRecoveryState.h"
#include "text/TranscriptReplacementReceipt.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// Everything a note's row in the library index holds, copied from the note
// so that the row can be written off the note's thread. Fields are named as
// the row keys; dates are seconds since 1970 as on the note (the row stores
// `deletedAt` in the 2001 epoch). The large records, absent from most
// notes, are shared rather than held in place, so a snapshot of every note
// stays small.
struct MessagePersistenceSnapshot {
    QUuid id;
    QString text;
    QString timestamp;
    bool isDeleted = false;
    std::optional<double> deletedAt;
    std::optional<QString> audioFileURLString;
    std::optional<TranscriptAudioRemovalReason> audioRemovalReason;
    std::optional<double> audioRetentionStartedAt;
    std::optional<QString> timestampedText;
    std::optional<double> cachedAudioDuration;
    MessageSourceType sourceType = MessageSourceType::recorded;
    std::optional<QString> originalFilename;
    double createdAt = 0;
    std::optional<QString> originalVideoURLString;
    SharedOptional<OriginalVideoSourceIdentity> originalVideoSourceIdentity;
    std::optional<QString> videoThumbnailFilename;
    std::optional<QByteArray> originalVideoBookmarkData;
    std::optional<VideoImportRecoveryState> videoImportRecoveryState;
    std::optional<QString> videoImportErrorMessage;
    std::optional<QString> translatedText;
    QString rawText;
    std::optional<QString> rawTimestampedText;
    std::optional<QString> editedText;
    std::optional<TranscriptReplacementReceipt> transcriptReplacementReceipt;
    // Present (and true) only when the note has subtitle edits.
    std::optional<bool> hasSubtitleEditorEdits;
    std::optional<QString> title;
    bool titleWasManuallyEdited = false;
    std::optional<QList<AIMessage>> aiChatHistory;
    std::optional<QUuid> meetingSessionID;
    // Present only when above 0.
    std::optional<qint64> meetingContentRevision;
    std::optional<QList<SpeakerTurn>> speakerTurns;
    std::optional<QList<SpeakerAttributedSegment>> speakerSegments;
    std::optional<QMap<QString, QString>> speakerNames;
    std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;
    SharedOptional<ASRRouteReceipt> asrRouteReceipt;
    SharedOptional<AudioImportTransactionReceipt> audioImportTransaction;
    SharedOptional<DiarizationRunReceipt> diarizationRunReceipt;
    SharedOptional<DiarizationRunReceipt> diarizationLastAttemptReceipt;
    // The stored status text; absent where the text alone gives the status.
    std::optional<QString> transcriptionStatus;
    std::optional<QString> transcriptionFailureDetail;

    bool operator==(const MessagePersistenceSnapshot&) const = default;

    // The row object of the library index.
    QJsonObject toJson() const;
};
