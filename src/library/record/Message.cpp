/*
 * Holds a note's state and announces its changes. A setter for a field that is both published and
 * stored signals, assigns, advances the snapshot generation and only then notifies, so a listener
 * on fieldChanged() finds the new value and an outdated snapshot already dropped. Setters that
 * skip the signals or the advance do so by the kind of field: progress flags are not stored,
 * bookkeeping is not published. Rarely used values go through extrasFor(), which allocates their
 * block on demand. The two video references are also passed on to the access object, before
 * listeners hear of them.
 */
#include "library/record/Message.h"

#include "library/record/MessageFieldChanges.h"
#include "library/record/MessagePersistenceSlot.h"
#include "library/video/OriginalVideoAccess.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QFileInfo>


namespace {

// Trailing slashes are cut before the last one is looked for, so "/a/clip.mov/" gives "clip.mov".
// The loop stops at one character, which leaves "/" for a path made only of slashes.
QString lastPathComponent(QStringView path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const QStringView trimmed = path.first(end);
    if (trimmed == u"/")
        return trimmed.toString();
    // With no slash lastIndexOf() gives -1, so the slice starts at 0 and keeps the whole text;
    // empty text stays empty.
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1).toString();
}

} // namespace

// The slot is made with the note and its pointer is const, so whoever shares it keeps the same
// slot, even after the note is gone.
Message::Message(const QUuid& id, const QString& timestamp, double createdAt, MessageSourceType sourceType,
                 const std::optional<QString>& originalFilename, QObject* parent)
    : QObject(parent), m_id(id), m_timestamp(timestamp), m_createdAt(createdAt), m_sourceType(sourceType),
      m_originalFilename(originalFilename), m_persistenceSlot(std::make_shared<MessagePersistenceSlot>()) {}


// The getters return references, so a note without a block needs a lasting object for them to
// refer to.
const Message::Extras Message::s_noExtras;

// Null means there is no block and the value is the default, so the caller has nothing to store.
// No setter frees a block once made. A reference taken from a getter before that moment keeps
// pointing at the shared defaults and does not follow later assignments.
Message::Extras* Message::extrasFor(bool needed) {
    if (!m_extras && needed)
        m_extras = std::make_unique<Extras>();
    return m_extras.get();
}

// Defined here because destroying the unique_ptr needs the complete OriginalVideoAccess type,
// which the header only declares.
Message::~Message() {
    // Open access to the video file is given back before anything else goes.
    m_videoAccess.reset();
}



// Bookkeeping only: no signal and no generation advance. The null test is made before the move
// empties `value`.
void Message::setAudioMetadataFetchTask(std::shared_ptr<AudioMetadataFetch> value) {
    if (Extras* e = extrasFor(value != nullptr))
        e->audioMetadataFetchTask = std::move(value);
}

void Message::setText(const QString& value) {
    Q_EMIT willChange();
    m_text = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::text);
}
// The generation stays put, so copying a note does not cost it its cached snapshot.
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
    // An absent value clears the field in an existing block but does not create one. On a note
    // without a block nothing is written, yet the signals and the advance still happen. The other
    // optional fields in the block follow the same pattern.
    if (Extras* e = extrasFor(value.has_value()))
        e->deletedAt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::deletedAt);
}
void Message::setTimestampedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    m_timestampedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::timestampedText);
}
// Neither published nor part of the snapshot's validity: listeners hear nothing and a cached
// snapshot stays usable.
void Message::setTranscriptionCommitGeneration(quint64 value) {
    m_transcriptionCommitGeneration = value;
}
void Message::setTranscriptionStatus(MessageTranscriptionStatus value) {
    Q_EMIT willChange();
    m_transcriptionStatus = value;
    // Any status assigned through this setter becomes authoritative, so a caller that wants it
    // otherwise must clear the flag afterwards. It is set before the notification so that
    // listeners see status and flag together. The generation advances twice per call, which only
    // matters to code that counts advances.
    setTranscriptionStatusIsAuthoritative(true);
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::transcriptionStatus);
}
// The flag has no Field value, so changing it alone outdates the snapshot without telling
// listeners.
void Message::setTranscriptionStatusIsAuthoritative(bool value) {
    m_transcriptionStatusIsAuthoritative = value;
    advancePersistenceSnapshotGeneration();
}
void Message::setTranscriptionFailureDetail(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->transcriptionFailureDetail = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::transcriptionFailureDetail);
}
// Shown but not stored, hence the missing generation advance.
void Message::setTransientRetryNotice(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->transientRetryNotice = value;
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
    if (Extras* e = extrasFor(value.has_value()))
        e->audioRemovalReason = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::audioRemovalReason);
}
void Message::setAudioRetentionStartedAt(const std::optional<double>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->audioRetentionStartedAt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::audioRetentionStartedAt);
}
void Message::setCachedAudioDuration(const std::optional<double>& value) {
    Q_EMIT willChange();
    m_cachedAudioDuration = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::cachedAudioDuration);
}
// Zero is the default, so resetting a note that has no block allocates nothing.
void Message::setAudioMetadataFetchGeneration(quint64 value) {
    if (Extras* e = extrasFor(value != 0))
        e->audioMetadataFetchGeneration = value;
}
// The URL and the time of a failure are set by separate calls, and neither signals nor advances,
// so remembering a failed measurement does not make the note look changed.
void Message::setFailedAudioMetadataURL(const std::optional<QUrl>& value) {
    if (Extras* e = extrasFor(value.has_value()))
        e->failedAudioMetadataURL = value;
}
void Message::setFailedAudioMetadataAt(const std::optional<double>& value) {
    if (Extras* e = extrasFor(value.has_value()))
        e->failedAudioMetadataAt = value;
}
void Message::setTranslatedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->translatedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::translatedText);
}
// Clearing the override advances too; otherwise a snapshot built with the replaced fields would
// stay cached.
void Message::setPersistedTranscriptOverride(const std::optional<MessagePersistedTranscriptFields>& value) {
    if (Extras* e = extrasFor(value.has_value()))
        e->persistedTranscriptOverride = value;
    // The stored row changes although no published field does.
    advancePersistenceSnapshotGeneration();
}
void Message::setAsrRouteReceipt(const std::optional<ASRRouteReceipt>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->asrRouteReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::asrRouteReceipt);
}
void Message::setAudioImportTransaction(const std::optional<AudioImportTransactionReceipt>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->audioImportTransaction = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::audioImportTransaction);
}
void Message::setDiarizationRunReceipt(const std::optional<DiarizationRunReceipt>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->diarizationRunReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::diarizationRunReceipt);
}
void Message::setDiarizationLastAttemptReceipt(const std::optional<DiarizationRunReceipt>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->diarizationLastAttemptReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::diarizationLastAttemptReceipt);
}
// An empty list is a value, not an absence: it makes the block and counts as present in
// hasSpeakerAttribution().
void Message::setSpeakerTurns(const std::optional<QList<SpeakerTurn>>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->speakerTurns = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerTurns);
}
void Message::setSpeakerSegments(const std::optional<QList<SpeakerAttributedSegment>>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->speakerSegments = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerSegments);
}
void Message::setSpeakerLabelOverrides(const std::optional<QList<SpeakerLabelOverride>>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->speakerLabelOverrides = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerLabelOverrides);
}
void Message::setSpeakerNames(const std::optional<QMap<QString, QString>>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->speakerNames = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::speakerNames);
}
// Leaves text() and any edit alone. effectiveTranscriptText() returns the new value at once unless
// a non-empty edit covers it.
void Message::setRawText(const QString& value) {
    Q_EMIT willChange();
    m_rawText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::rawText);
}
void Message::setRawTimestampedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->rawTimestampedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::rawTimestampedText);
}
// Absent and empty differ: with "" effectiveTranscriptText() falls back to the raw text, but the
// note still counts as edited in hasSpeakerAttribution() and rawTimestampedTextIfEdited().
void Message::setEditedText(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->editedText = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::editedText);
}
void Message::setTranscriptReplacementReceipt(const std::optional<TranscriptReplacementReceipt>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->transcriptReplacementReceipt = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::transcriptReplacementReceipt);
}
void Message::setHasSubtitleEditorEdits(bool value) {
    Q_EMIT willChange();
    m_hasSubtitleEditorEdits = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::hasSubtitleEditorEdits);
}
// Does not touch the manually-edited flag, which callers set on its own.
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
// A progress flag: switching it on and off leaves the cached snapshot valid.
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
    if (Extras* e = extrasFor(value.has_value()))
        e->aiChatHistory = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::aiChatHistory);
}
// Stored but not published, so code showing hasMeetingSession() gets no signal from this change.
void Message::setMeetingSessionID(const std::optional<QUuid>& value) {
    if (Extras* e = extrasFor(value.has_value()))
        e->meetingSessionID = value;
    advancePersistenceSnapshotGeneration();
}
void Message::setMeetingContentRevision(qint64 value) {
    if (Extras* e = extrasFor(value != 0))
        e->meetingContentRevision = value;
    advancePersistenceSnapshotGeneration();
}
void Message::setOriginalVideoURLString(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->originalVideoURLString = value;
    advancePersistenceSnapshotGeneration();
    // Done before the notification, so a listener that opens the video in response uses the new
    // reference.
    mirrorVideoReferences();
    notifyFieldChanged(Field::originalVideoURLString);
}
// No mirroring here, as the access object is given only the bookmark and the URL string.
void Message::setOriginalVideoSourceIdentity(const std::optional<OriginalVideoSourceIdentity>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->originalVideoSourceIdentity = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::originalVideoSourceIdentity);
}
void Message::setVideoThumbnailFilename(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->videoThumbnailFilename = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::videoThumbnailFilename);
}
void Message::setVideoImportRecoveryState(const std::optional<VideoImportRecoveryState>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->videoImportRecoveryState = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::videoImportRecoveryState);
}
void Message::setVideoImportErrorMessage(const std::optional<QString>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->videoImportErrorMessage = value;
    advancePersistenceSnapshotGeneration();
    notifyFieldChanged(Field::videoImportErrorMessage);
}
void Message::setOriginalVideoBookmarkData(const std::optional<QByteArray>& value) {
    Q_EMIT willChange();
    if (Extras* e = extrasFor(value.has_value()))
        e->originalVideoBookmarkData = value;
    advancePersistenceSnapshotGeneration();
    // Both references are passed on at each change. When a caller replaces URL and bookmark in two
    // calls, the access object holds the new one beside the old other in between.
    mirrorVideoReferences();
    notifyFieldChanged(Field::originalVideoBookmarkData);
}

// Directly connected listeners have run before MessageFieldChanges is told. The note is used again
// after the signal, so a listener must not destroy it.
void Message::notifyFieldChanged(Field field) {
    Q_EMIT fieldChanged(field);
    MessageFieldChanges::tell(*this, field);
}

// For a meeting, the mere presence of an edit hides the attribution: segments and turns with an
// edited text of "" give false.
bool Message::hasSpeakerAttribution() const {
    if (m_sourceType == MessageSourceType::meeting)
        return speakerSegments().has_value() && speakerTurns().has_value() && !editedText().has_value();
    return speakerTurns().has_value();
}

std::optional<QString> Message::originalVideoFilename() const {
    const std::optional<QString>& videoURLString = originalVideoURLString();
    if (!videoURLString)
        return m_originalFilename;
    const QUrl url(*videoURLString, QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile())
        return lastPathComponent(url.path(QUrl::FullyDecoded));
    return lastPathComponent(*videoURLString);
}

QString Message::effectiveTranscriptText() const {
    if (const std::optional<QString>& edited = editedText(); edited && !edited->isEmpty())
        return *edited;
    return m_rawText;
}

// Tests only that an edit is present, so an empty one counts. The result can still be absent when
// no raw timed text was set.
std::optional<QString> Message::rawTimestampedTextIfEdited() const {
    if (!editedText() || m_sourceType == MessageSourceType::meeting)
        return std::nullopt;
    return rawTimestampedText();
}

void Message::resetMeetingSpeakerAttribution() {
    if (m_sourceType != MessageSourceType::meeting)
        return;
    // Each setter signals and advances by itself, so listeners run between the steps and see a
    // partly cleared note. With the segments gone first, hasSpeakerAttribution() is false from
    // this step on.
    setSpeakerSegments(std::nullopt);
    setSpeakerTurns(std::nullopt);
    setSpeakerNames(std::nullopt);
    setSpeakerLabelOverrides(std::nullopt);
    setDiarizationRunReceipt(std::nullopt);
}

// A new access object gets the note's current references at once. Passing null on a note that has
// a reference does not leave it without access: the mirroring makes a default one.
void Message::setOriginalVideoAccess(std::unique_ptr<OriginalVideoAccess> access) {
    m_videoAccess = std::move(access);
    mirrorVideoReferences();
}

void Message::mirrorVideoReferences() {
    const std::optional<QByteArray>& bookmark = originalVideoBookmarkData();
    const std::optional<QString>& urlString = originalVideoURLString();
    if (!m_videoAccess && (bookmark || urlString))
        m_videoAccess = std::make_unique<OriginalVideoAccess>(
            PlainPathBookmarks::shared(), [](const QString& path) { return QFileInfo::exists(path); });
    // Also runs with both references absent, so an existing access object learns that they were
    // cleared.
    if (m_videoAccess)
        m_videoAccess->setReferences(bookmark, urlString);
}

std::shared_ptr<const MessagePersistenceSnapshot> Message::cachedPersistenceSnapshot() const {
    return m_persistenceSlot->snapshot();
}

// Reads the note's own copy without taking the slot's lock. The acquire pairs with the release in
// advancePersistenceSnapshotGeneration(), so a reader that sees a new number also sees what was
// written before it.
quint64 Message::persistenceSnapshotGeneration() const {
    return m_persistenceGeneration.load(std::memory_order_acquire);
}

// `generationWhenBuilt` must be read before the build starts. If a reader takes 7 and setText()
// moves the note to 8 meanwhile, the offer with 7 is refused; a number read after the build would
// let the outdated snapshot in.
bool Message::storePersistenceSnapshot(std::shared_ptr<const MessagePersistenceSnapshot> snapshot,
                                       quint64 generationWhenBuilt) {
    return m_persistenceSlot->storeSnapshot(std::move(snapshot), generationWhenBuilt);
}

// Setters call this after storing the value. Advancing first would let a snapshot of the old value
// be offered under the new generation and kept.
void Message::advancePersistenceSnapshotGeneration() {
    // A reader that still sees the old generation offers its snapshot with
    // it, and the slot refuses it.
    m_persistenceGeneration.store(m_persistenceSlot->advance(), std::memory_order_release);
}
