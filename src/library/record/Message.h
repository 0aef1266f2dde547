#pragma once

#include "core/SharedOptional.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/AIMessage.h"
#include "library/record/MessagePersistedTranscriptFields.h"
#include "library/record/MessageSourceType.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "library/record/TranscriptAudioRemovalReason.h"
#include "library/record/VideoImportRecoveryState.h"
#include "text/TranscriptReplacementReceipt.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

class AudioMetadataFetch;
class OriginalVideoAccess;
struct MessagePersistenceSnapshot;
class MessagePersistenceSlot;

// One note: a dictation, recording, imported file or meeting with everything
// known about it. Lives on the GUI thread and is shared by reference
// (std::shared_ptr); two notes are equal exactly when their ids are.
//
// Every assignment to a published field emits willChange() before the value
// is stored and fieldChanged() after, also when the value is unchanged.
// Every assignment to a stored field advances the snapshot generation and
// empties the cached snapshot, so the library store can reuse a note's last
// row until one of its stored fields is assigned again.
class Message final : public QObject {
    Q_OBJECT

public:
    // The published fields.
    enum class Field {
        text,
        isCopied,
        isDeleted,
        deletedAt,
        timestampedText,
        transcriptionStatus,
        transcriptionFailureDetail,
        transientRetryNotice,
        audioFileURLString,
        audioRemovalReason,
        audioRetentionStartedAt,
        cachedAudioDuration,
        translatedText,
        asrRouteReceipt,
        audioImportTransaction,
        diarizationRunReceipt,
        diarizationLastAttemptReceipt,
        speakerTurns,
        speakerSegments,
        speakerLabelOverrides,
        speakerNames,
        rawText,
        rawTimestampedText,
        editedText,
        transcriptReplacementReceipt,
        hasSubtitleEditorEdits,
        title,
        titleWasManuallyEdited,
        isGeneratingTitle,
        isPolishing,
        aiChatHistory,
        originalVideoURLString,
        originalVideoSourceIdentity,
        videoThumbnailFilename,
        videoImportRecoveryState,
        videoImportErrorMessage,
        originalVideoBookmarkData,
    };
    Q_ENUM(Field)

    // The fields that are fixed once the note exists.
    Message(const QUuid& id, const QString& timestamp, double createdAt, MessageSourceType sourceType,
            const std::optional<QString>& originalFilename, QObject* parent = nullptr);
    ~Message() override;

    const QUuid& id() const { return m_id; }
    // Creation time as shown, "yyyy-MM-dd HH:mm" in local time.
    const QString& timestamp() const { return m_timestamp; }
    // Seconds since 1970.
    double createdAt() const { return m_createdAt; }
    MessageSourceType sourceType() const { return m_sourceType; }
    const std::optional<QString>& originalFilename() const { return m_originalFilename; }

    // Dates are seconds since 1970.
    const QString& text() const { return m_text; }
    bool isCopied() const { return m_isCopied; }
    bool isDeleted() const { return m_isDeleted; }
    const std::optional<double>& deletedAt() const { return extras().deletedAt; }
    const std::optional<QString>& timestampedText() const { return m_timestampedText; }
    quint64 transcriptionCommitGeneration() const { return m_transcriptionCommitGeneration; }
    MessageTranscriptionStatus transcriptionStatus() const { return m_transcriptionStatus; }
    bool transcriptionStatusIsAuthoritative() const { return m_transcriptionStatusIsAuthoritative; }
    const std::optional<QString>& transcriptionFailureDetail() const { return extras().transcriptionFailureDetail; }
    const std::optional<QString>& transientRetryNotice() const { return extras().transientRetryNotice; }
    const std::optional<QString>& audioFileURLString() const { return m_audioFileURLString; }
    const std::optional<TranscriptAudioRemovalReason>& audioRemovalReason() const { return extras().audioRemovalReason; }
    const std::optional<double>& audioRetentionStartedAt() const { return extras().audioRetentionStartedAt; }
    const std::optional<double>& cachedAudioDuration() const { return m_cachedAudioDuration; }
    quint64 audioMetadataFetchGeneration() const { return extras().audioMetadataFetchGeneration; }
    const std::optional<QUrl>& failedAudioMetadataURL() const { return extras().failedAudioMetadataURL; }
    const std::optional<double>& failedAudioMetadataAt() const { return extras().failedAudioMetadataAt; }
    // The duration measurement now running for this note, shared by its callers.
    const std::shared_ptr<AudioMetadataFetch>& audioMetadataFetchTask() const { return extras().audioMetadataFetchTask; }
    const std::optional<QString>& translatedText() const { return extras().translatedText; }
    const std::optional<ASRRouteReceipt>& asrRouteReceipt() const { return extras().asrRouteReceipt.get(); }
    const std::optional<AudioImportTransactionReceipt>& audioImportTransaction() const { return extras().audioImportTransaction.get(); }
    const std::optional<DiarizationRunReceipt>& diarizationRunReceipt() const { return extras().diarizationRunReceipt.get(); }
    const std::optional<DiarizationRunReceipt>& diarizationLastAttemptReceipt() const { return extras().diarizationLastAttemptReceipt.get(); }
    const std::optional<QList<SpeakerTurn>>& speakerTurns() const { return extras().speakerTurns; }
    const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments() const { return extras().speakerSegments; }
    const std::optional<QList<SpeakerLabelOverride>>& speakerLabelOverrides() const { return extras().speakerLabelOverrides; }
    const std::optional<QMap<QString, QString>>& speakerNames() const { return extras().speakerNames; }
    const QString& rawText() const { return m_rawText; }
    const std::optional<QString>& rawTimestampedText() const { return extras().rawTimestampedText; }
    const std::optional<QString>& editedText() const { return extras().editedText; }
    const std::optional<TranscriptReplacementReceipt>& transcriptReplacementReceipt() const { return extras().transcriptReplacementReceipt; }
    bool hasSubtitleEditorEdits() const { return m_hasSubtitleEditorEdits; }
    const std::optional<QString>& title() const { return m_title; }
    bool titleWasManuallyEdited() const { return m_titleWasManuallyEdited; }
    bool isGeneratingTitle() const { return m_isGeneratingTitle; }
    bool isPolishing() const { return m_isPolishing; }
    const std::optional<QList<AIMessage>>& aiChatHistory() const { return extras().aiChatHistory; }
    const std::optional<QUuid>& meetingSessionID() const { return extras().meetingSessionID; }
    qint64 meetingContentRevision() const { return extras().meetingContentRevision; }
    const std::optional<QString>& originalVideoURLString() const { return extras().originalVideoURLString; }
    const std::optional<OriginalVideoSourceIdentity>& originalVideoSourceIdentity() const { return extras().originalVideoSourceIdentity.get(); }
    const std::optional<QString>& videoThumbnailFilename() const { return extras().videoThumbnailFilename; }
    const std::optional<VideoImportRecoveryState>& videoImportRecoveryState() const { return extras().videoImportRecoveryState; }
    const std::optional<QString>& videoImportErrorMessage() const { return extras().videoImportErrorMessage; }
    const std::optional<QByteArray>& originalVideoBookmarkData() const { return extras().originalVideoBookmarkData; }

    void setText(const QString& value);
    void setIsCopied(bool value);
    void setIsDeleted(bool value);
    void setDeletedAt(const std::optional<double>& value);
    void setTimestampedText(const std::optional<QString>& value);
    void setTranscriptionCommitGeneration(quint64 value);
    void setTranscriptionStatus(MessageTranscriptionStatus value);
    void setTranscriptionStatusIsAuthoritative(bool value);
    void setTranscriptionFailureDetail(const std::optional<QString>& value);
    void setTransientRetryNotice(const std::optional<QString>& value);
    void setAudioFileURLString(const std::optional<QString>& value);
    void setAudioRemovalReason(const std::optional<TranscriptAudioRemovalReason>& value);
    void setAudioRetentionStartedAt(const std::optional<double>& value);
    void setCachedAudioDuration(const std::optional<double>& value);
    void setAudioMetadataFetchGeneration(quint64 value);
    void setFailedAudioMetadataURL(const std::optional<QUrl>& value);
    void setFailedAudioMetadataAt(const std::optional<double>& value);
    void setAudioMetadataFetchTask(std::shared_ptr<AudioMetadataFetch> value);
    void setTranslatedText(const std::optional<QString>& value);
    void setAsrRouteReceipt(const std::optional<ASRRouteReceipt>& value);
    void setAudioImportTransaction(const std::optional<AudioImportTransactionReceipt>& value);
    void setDiarizationRunReceipt(const std::optional<DiarizationRunReceipt>& value);
    void setDiarizationLastAttemptReceipt(const std::optional<DiarizationRunReceipt>& value);
    void setSpeakerTurns(const std::optional<QList<SpeakerTurn>>& value);
    void setSpeakerSegments(const std::optional<QList<SpeakerAttributedSegment>>& value);
    void setSpeakerLabelOverrides(const std::optional<QList<SpeakerLabelOverride>>& value);
    void setSpeakerNames(const std::optional<QMap<QString, QString>>& value);
    void setRawText(const QString& value);
    void setRawTimestampedText(const std::optional<QString>& value);
    void setEditedText(const std::optional<QString>& value);
    void setTranscriptReplacementReceipt(const std::optional<TranscriptReplacementReceipt>& value);
    void setHasSubtitleEditorEdits(bool value);
    void setTitle(const std::optional<QString>& value);
    void setTitleWasManuallyEdited(bool value);
    void setIsGeneratingTitle(bool value);
    void setIsPolishing(bool value);
    void setAiChatHistory(const std::optional<QList<AIMessage>>& value);
    void setMeetingSessionID(const std::optional<QUuid>& value);
    void setMeetingContentRevision(qint64 value);
    void setOriginalVideoURLString(const std::optional<QString>& value);
    void setOriginalVideoSourceIdentity(const std::optional<OriginalVideoSourceIdentity>& value);
    void setVideoThumbnailFilename(const std::optional<QString>& value);
    void setVideoImportRecoveryState(const std::optional<VideoImportRecoveryState>& value);
    void setVideoImportErrorMessage(const std::optional<QString>& value);
    void setOriginalVideoBookmarkData(const std::optional<QByteArray>& value);

    // Meeting notes: speaker segments and turns present (empty lists count)
    // and no edited text; other notes: speaker turns present.
    bool hasSpeakerAttribution() const;
    bool hasMeetingSession() const { return meetingSessionID().has_value(); }
    // The file name of the imported video, else the imported file's name.
    std::optional<QString> originalVideoFilename() const;
    // The edited text unless it is absent or empty, else the raw text.
    QString effectiveTranscriptText() const;
    // The pre-edit timed text of an edited note that is not a meeting, which
    // speaker turns of such a note are aligned against.
    std::optional<QString> rawTimestampedTextIfEdited() const;

    // Meeting notes only: clears segments, turns, names, label overrides and
    // the run receipt; the last attempt's receipt stays.
    void resetMeetingSpeakerAttribution();

    // While set, a library save stores these transcript fields in place of
    // the note's own; the note shows its own. Not stored itself.
    const std::optional<MessagePersistedTranscriptFields>& persistedTranscriptOverride() const { return extras().persistedTranscriptOverride; }
    void setPersistedTranscriptOverride(const std::optional<MessagePersistedTranscriptFields>& value);

    // Access to the imported video file; the note mirrors its stored video
    // references into it and stops every hold before the note goes away.
    // Made when the note first gets a video reference: a note without one
    // has no video to open.
    void setOriginalVideoAccess(std::unique_ptr<OriginalVideoAccess> access);
    OriginalVideoAccess* originalVideoAccess() const { return m_videoAccess.get(); }

    // The snapshot cache slot and its generation, both guarded by one lock
    // shared by every note. A reader that finds no cached snapshot reads the
    // generation, builds a snapshot without the lock, and offers it back with
    // that generation: it is kept only when no stored field was assigned in
    // between. Callable from any thread.
    std::shared_ptr<const MessagePersistenceSnapshot> cachedPersistenceSnapshot() const;
    quint64 persistenceSnapshotGeneration() const;
    bool storePersistenceSnapshot(std::shared_ptr<const MessagePersistenceSnapshot> snapshot,
                                  quint64 generationWhenBuilt);
    // The same slot with the note's last encoded index row, shared with the
    // library's save queue.
    const std::shared_ptr<MessagePersistenceSlot>& persistenceSlot() const { return m_persistenceSlot; }

Q_SIGNALS:
    void willChange();
    void fieldChanged(Message::Field field);

private:
    void notifyFieldChanged(Field field);
    void advancePersistenceSnapshotGeneration();
    void mirrorVideoReferences();

    // The fields most notes never set, in one block made on the first
    // assignment of a value other than the default.
    struct Extras {
        std::optional<double> deletedAt;
        std::optional<QString> transcriptionFailureDetail;
        std::optional<QString> transientRetryNotice;
        std::optional<TranscriptAudioRemovalReason> audioRemovalReason;
        std::optional<double> audioRetentionStartedAt;
        std::shared_ptr<AudioMetadataFetch> audioMetadataFetchTask;
        quint64 audioMetadataFetchGeneration = 0;
        std::optional<QUrl> failedAudioMetadataURL;
        std::optional<double> failedAudioMetadataAt;
        std::optional<QString> translatedText;
        // Shared with the snapshots taken of the note.
        SharedOptional<ASRRouteReceipt> asrRouteReceipt;
        SharedOptional<AudioImportTransactionReceipt> audioImportTransaction;
        SharedOptional<DiarizationRunReceipt> diarizationRunReceipt;
        SharedOptional<DiarizationRunReceipt> diarizationLastAttemptReceipt;
        std::optional<QList<SpeakerTurn>> speakerTurns;
        std::optional<QList<SpeakerAttributedSegment>> speakerSegments;
        std::optional<QList<SpeakerLabelOverride>> speakerLabelOverrides;
        std::optional<QMap<QString, QString>> speakerNames;
        std::optional<QString> rawTimestampedText;
        std::optional<QString> editedText;
        std::optional<TranscriptReplacementReceipt> transcriptReplacementReceipt;
        std::optional<QList<AIMessage>> aiChatHistory;
        std::optional<QUuid> meetingSessionID;
        qint64 meetingContentRevision = 0;
        std::optional<MessagePersistedTranscriptFields> persistedTranscriptOverride;
        std::optional<QString> originalVideoURLString;
        SharedOptional<OriginalVideoSourceIdentity> originalVideoSourceIdentity;
        std::optional<QString> videoThumbnailFilename;
        std::optional<VideoImportRecoveryState> videoImportRecoveryState;
        std::optional<QString> videoImportErrorMessage;
        std::optional<QByteArray> originalVideoBookmarkData;
    };
    // What a note without the block reads.
    static const Extras s_noExtras;
    const Extras& extras() const { return m_extras ? *m_extras : s_noExtras; }
    // The block to assign into: made when `needed`, else the one there, if any.
    Extras* extrasFor(bool needed);

    const QUuid m_id;
    const QString m_timestamp;
    const double m_createdAt;
    const MessageSourceType m_sourceType;
    const std::optional<QString> m_originalFilename;

    QString m_text;
    QString m_rawText;
    std::optional<QString> m_timestampedText;
    std::optional<QString> m_audioFileURLString;
    std::optional<QString> m_title;
    std::optional<double> m_cachedAudioDuration;
    quint64 m_transcriptionCommitGeneration = 0;
    MessageTranscriptionStatus m_transcriptionStatus = MessageTranscriptionStatus::normal;
    bool m_transcriptionStatusIsAuthoritative = false;
    bool m_isCopied = false;
    bool m_isDeleted = false;
    bool m_hasSubtitleEditorEdits = false;
    bool m_titleWasManuallyEdited = false;
    bool m_isGeneratingTitle = false;
    bool m_isPolishing = false;

    std::unique_ptr<Extras> m_extras;
    std::unique_ptr<OriginalVideoAccess> m_videoAccess;

    const std::shared_ptr<MessagePersistenceSlot> m_persistenceSlot;
    // The slot's generation, mirrored here after every advance: readers of
    // every note in a list (the search, the store's check of what the file
    // holds) then touch only the note.
    std::atomic<quint64> m_persistenceGeneration{0};
};

inline bool operator==(const Message& a, const Message& b) { return a.id() == b.id(); }
inline std::size_t qHash(const Message& message, std::size_t seed = 0) noexcept { return qHash(message.id(), seed); }
