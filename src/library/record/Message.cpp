#include "library/record/Message.h"

#include "library/record/MessageFieldChanges.h"
#include "library/video/OriginalVideoAccess.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QFileInfo>

#include <mutex>

namespace {

// One lock for the snapshot fields of every note, created on first use.
std::mutex& persistenceSnapshotLock() {
    static std::mutex lock;
    return lock;
}

QString lastPathComponent(QStringView path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const QStringView trimmed = path.first(end);
    if (trimmed == u"/")
        return trimmed.toString();
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1).toString();
}

} // namespace

Message::Message(const QUuid& id, const QString& timestamp, double createdAt, MessageSourceType sourceType,
                 const std::optional<QString>& originalFilename, QObject* parent)
    : QObject(parent), m_id(id), m_timestamp(timestamp), m_createdAt(createdAt), m_sourceType(sourceType),
      m_originalFilename(originalFilename),
      // Every note can reach its original video; tests replace the access
      // with one over fake bookmarks.
      m_videoAccess(std::make_unique<OriginalVideoAccess>(
          PlainPathBookmarks::shared(), [](const QString& path) { return QFileInfo::exists(path); })) {}

Message::~Message() {
    // Open access to the video file is given back before anything else goes.
    m_videoAccess.reset();
}


void Message::setText(const QString& value) {
    Q_EMIT willChange();
    m_text = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::text);
}
void Message::setIsCopied(bool value) {
    Q_EMIT willChange();
    m_isCopied = value;
    notifyFieldChanged(Field::isCopied);
}
void Message::setIsDeleted(bool value) {
    Q_EMIT willChange();
    m_isDeleted = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::isDeleted);
}
void Message::setDeletedAt(const std::optional<double>& value) {
    Q_EMIT willChange();
    m_deletedAt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::deletedAt);
}
void Message::setTimestampedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_timestampedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::timestampedText);
}
void Message::setTranscriptionCommitGeneration(quint64 value) {
    m_transcriptionCommitGeneration = value;
}
void Message::setTranscriptionStatus(MessageTranscriptionStatus value) {
    Q_EMIT willChange();
    m_transcriptionStatus = value;
    setTranscriptionStatusIsAuthoritative(true);
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::transcriptionStatus);
}
void Message::setTranscriptionStatusIsAuthoritative(bool value) {
    m_transcriptionStatusIsAuthoritative = value;
    advancePersistenceSnapshotGeneration();
}
void Message::setTranscriptionFailureDetail(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_transcriptionFailureDetail = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::transcriptionFailureDetail);
}
void Message::setTransientRetryNotice(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_transientRetryNotice = value;
    notifyFieldChanged(Field::transientRetryNotice);
}
void Message::setAudioFileURLString(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_audioFileURLString = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::audioFileURLString);
}
void Message::setAudioRemovalReason(const std::optional<TranscriptAudioRemovalReason>& value) {
    Q_EMIT willChange();
    m_audioRemovalReason = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::audioRemovalReason);
}
void Message::setAudioRetentionStartedAt(const std::optional<double>& value) {
    Q_EMIT willChange();
    m_audioRetentionStartedAt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::audioRetentionStartedAt);
}
void Message::setCachedAudioDuration(const std::optional<double>& value) {
    Q_EMIT willChange();
    m_cachedAudioDuration = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::cachedAudioDuration);
}
void Message::setAudioMetadataFetchGeneration(quint64 value) {
    m_audioMetadataFetchGeneration = value;
}
void Message::setFailedAudioMetadataURL(const std::optional<QUrl>& value) {
    m_failedAudioMetadataURL = value;
}
void Message::setFailedAudioMetadataAt(const std::optional<double>& value) {
    m_failedAudioMetadataAt = value;
}
void Message::setTranslatedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_translatedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::translatedText);
}
void Message::setPersistedTranscriptOverride(const std::optional<MessagePersistedTranscriptFields>& value) {
    m_persistedTranscriptOverride = value;
    // The stored row changes although no published field does.
    advancePersistenceSnapshotGeneration();
}
void Message::setAsrRouteReceipt(const std::optional<ASRRouteReceipt>& value) {
    Q_EMIT willChange();
    m_asrRouteReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::asrRouteReceipt);
}
void Message::setAudioImportTransaction(const std::optional<AudioImportTransactionReceipt>& value) {
    Q_EMIT willChange();
    m_audioImportTransaction = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::audioImportTransaction);
}
void Message::setDiarizationRunReceipt(const std::optional<DiarizationRunReceipt>& value) {
    Q_EMIT willChange();
    m_diarizationRunReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::diarizationRunReceipt);
}
void Message::setDiarizationLastAttemptReceipt(const std::optional<DiarizationRunReceipt>& value) {
    Q_EMIT willChange();
    m_diarizationLastAttemptReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::diarizationLastAttemptReceipt);
}
void Message::setSpeakerTurns(const std::optional<QList<SpeakerTurn>>& value) {
    Q_EMIT willChange();
    m_speakerTurns = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerTurns);
}
void Message::setSpeakerSegments(const std::optional<QList<SpeakerAttributedSegment>>& value) {
    Q_EMIT willChange();
    m_speakerSegments = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerSegments);
}
void Message::setSpeakerLabelOverrides(const std::optional<QList<SpeakerLabelOverride>>& value) {
    Q_EMIT willChange();
    m_speakerLabelOverrides = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerLabelOverrides);
}
void Message::setSpeakerNames(const std::optional<QMap<QString, QString>>& value) {
    Q_EMIT willChange();
    m_speakerNames = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerNames);
}
void Message::setRawText(const QString& value) {
    Q_EMIT willChange();
    m_rawText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::rawText);
}
void Message::setRawTimestampedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_rawTimestampedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::rawTimestampedText);
}
void Message::setEditedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_editedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::editedText);
}
void Message::setTranscriptReplacementReceipt(const std::optional<TranscriptReplacementReceipt>& value) {
    Q_EMIT willChange();
    m_transcriptReplacementReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::transcriptReplacementReceipt);
}
void Message::setHasSubtitleEditorEdits(bool value) {
    Q_EMIT willChange();
    m_hasSubtitleEditorEdits = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::hasSubtitleEditorEdits);
}
void Message::setTitle(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_title = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::title);
}
void Message::setTitleWasManuallyEdited(bool value) {
    Q_EMIT willChange();
    m_titleWasManuallyEdited = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::titleWasManuallyEdited);
}
void Message::setIsGeneratingTitle(bool value) {
    Q_EMIT willChange();
    m_isGeneratingTitle = value;
    notifyFieldChanged(Field::isGeneratingTitle);
}
void Message::setIsPolishing(bool value) {
    Q_EMIT willChange();
    m_isPolishing = value;
    notifyFieldChanged(Field::isPolishing);
}
void Message::setAiChatHistory(const std::optional<QList<AIMessage>>& value) {
    Q_EMIT willChange();
    m_aiChatHistory = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::aiChatHistory);
}
void Message::setMeetingSessionID(const std::optional<QUuid>& value) {
    m_meetingSessionID = value;
    advancePersistenceSnapshotGeneration();
}
void Message::setMeetingContentRevision(qint64 value) {
    m_meetingContentRevision = value;
    advancePersistenceSnapshotGeneration();
}
void Message::setOriginalVideoURLString(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_originalVideoURLString = value;
    advancePersistenceSnapshotGeneration();
    mirrorVideoReferences();
    notifyFieldChanged(Field::originalVideoURLString);
}
void Message::setOriginalVideoSourceIdentity(const std::optional<OriginalVideoSourceIdentity>& value) {
    Q_EMIT willChange();
    m_originalVideoSourceIdentity = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::originalVideoSourceIdentity);
}
void Message::setVideoThumbnailFilename(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_videoThumbnailFilename = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::videoThumbnailFilename);
}
void Message::setVideoImportRecoveryState(const std::optional<VideoImportRecoveryState>& value) {
    Q_EMIT willChange();
    m_videoImportRecoveryState = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::videoImportRecoveryState);
}
void Message::setVideoImportErrorMessage(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_videoImportErrorMessage = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::videoImportErrorMessage);
}
void Message::setOriginalVideoBookmarkData(const std::optional<QByteArray>& value) {
    Q_EMIT willChange();
    m_originalVideoBookmarkData = value;
    advancePersistenceSnapshotGeneration();
    mirrorVideoReferences();
    notifyFieldChanged(Field::originalVideoBookmarkData);
}

void Message::notifyFieldChanged(Field field) {
    Q_EMIT fieldChanged(field);
    MessageFieldChanges::tell(*this, field);
}

bool Message::hasSpeakerAttribution() const {
    if (m_sourceType == MessageSourceType::meeting)
        return m_speakerSegments.has_value() && m_speakerTurns.has_value() && !m_editedText.has_value();
    return m_speakerTurns.has_value();
}

std::optional<QString> Message::originalVideoFilename() const {
    if (!m_originalVideoURLString)
        return m_originalFilename;
    const QUrl url(*m_originalVideoURLString, QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile())
        return lastPathComponent(url.path(QUrl::FullyDecoded));
    return lastPathComponent(*m_originalVideoURLString);
}

QString Message::effectiveTranscriptText() const {
    if (m_editedText && !m_editedText->isEmpty())
        return *m_editedText;
    return m_rawText;
}

std::optional<QString> Message::rawTimestampedTextIfEdited() const {
    if (!m_editedText || m_sourceType == MessageSourceType::meeting)
        return std::nullopt;
    return m_rawTimestampedText;
}

void Message::resetMeetingSpeakerAttribution() {
    if (m_sourceType != MessageSourceType::meeting)
        return;
    setSpeakerSegments(std::nullopt);
    setSpeakerTurns(std::nullopt);
    setSpeakerNames(std::nullopt);
    setSpeakerLabelOverrides(std::nullopt);
    setDiarizationRunReceipt(std::nullopt);
}

void Message::setOriginalVideoAccess(std::unique_ptr<OriginalVideoAccess> access) {
    m_videoAccess = std::move(access);
    mirrorVideoReferences();
}

void Message::mirrorVideoReferences() {
    if (m_videoAccess)
        m_videoAccess->setReferences(m_originalVideoBookmarkData, m_originalVideoURLString);
}

std::shared_ptr<const MessagePersistenceSnapshot> Message::cachedPersistenceSnapshot() const {
    std::lock_guard lock(persistenceSnapshotLock());
    return m_persistenceSnapshotCacheSlot;
}

quint64 Message::persistenceSnapshotGeneration() const {
    std::lock_guard lock(persistenceSnapshotLock());
    return m_persistenceSnapshotGeneration;
}

bool Message::storePersistenceSnapshot(std::shared_ptr<const MessagePersistenceSnapshot> snapshot,
                                       quint64 generationWhenBuilt) {
    std::lock_guard lock(persistenceSnapshotLock());
    if (m_persistenceSnapshotGeneration != generationWhenBuilt)
        return false;
    m_persistenceSnapshotCacheSlot.swap(snapshot);
    return true;
}

void Message::advancePersistenceSnapshotGeneration() {
    std::shared_ptr<const MessagePersistenceSnapshot> stale;
    {
        std::lock_guard lock(persistenceSnapshotLock());
        ++m_persistenceSnapshotGeneration; // unsigned: wraps at 2^64
        stale.swap(m_persistenceSnapshotCacheSlot);
    }
    // The old snapshot is released outside the lock.
}
