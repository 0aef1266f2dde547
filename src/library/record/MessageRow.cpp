/*
 * Carries notes to and from their stored rows. On the way out, copyStoredFields gathers the plain
 * fields, then either a held override or the transcription state fills in the status, and the
 * snapshot writes the JSON. On the way in, noteFromRow works on Qt's JSON tree or on the plain
 * parser's object, decodes the whole row, then assigns a new note and settles its status last.
 * makePersistenceSnapshot may write an inferred status back to the note, while messageRowJson
 * leaves its note unchanged.
 */
#include "library/record/MessageRow.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/PlainJsonObject.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/status/FailureDetailSanitizer.h"
#include "library/record/MessageStatus.h"
#include "library/status/TranscriptionStatusRules.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used on both save and load, so a detail that reached a row unsanitized still passes the
// sanitizer before a note holds it. Absent stays absent.
std::optional<QString> sanitizedDetail(const std::optional<QString>& detail) {
    return detail ? sanitizedFailureDetail(*detail) : std::nullopt;
}

// Every stored field but the status and its detail.
MessagePersistenceSnapshot copyStoredFields(const Message& note) {
    MessagePersistenceSnapshot s;
    s.id = note.id();
    s.text = note.text();
    s.timestamp = note.timestamp();
    s.isDeleted = note.isDeleted();
    s.deletedAt = note.deletedAt();
    s.audioFileURLString = note.audioFileURLString();
    s.audioRemovalReason = note.audioRemovalReason();
    s.audioRetentionStartedAt = note.audioRetentionStartedAt();
    s.timestampedText = note.timestampedText();
    s.cachedAudioDuration = note.cachedAudioDuration();
    s.sourceType = note.sourceType();
    s.originalFilename = note.originalFilename();
    s.createdAt = note.createdAt();
    s.originalVideoURLString = note.originalVideoURLString();
    s.originalVideoSourceIdentity = note.originalVideoSourceIdentity();
    s.videoThumbnailFilename = note.videoThumbnailFilename();
    s.originalVideoBookmarkData = note.originalVideoBookmarkData();
    s.videoImportRecoveryState = note.videoImportRecoveryState();
    s.videoImportErrorMessage = note.videoImportErrorMessage();
    s.translatedText = note.translatedText();
    s.rawText = note.rawText();
    s.rawTimestampedText = note.rawTimestampedText();
    s.editedText = note.editedText();
    s.transcriptReplacementReceipt = note.transcriptReplacementReceipt();
    // Left absent when false, as the snapshot promises, so snapshots of notes without edits
    // compare equal in this field and no key is written.
    if (note.hasSubtitleEditorEdits())
        s.hasSubtitleEditorEdits = true;
    s.title = note.title();
    s.titleWasManuallyEdited = note.titleWasManuallyEdited();
    s.aiChatHistory = note.aiChatHistory();
    s.meetingSessionID = note.meetingSessionID();
    if (note.meetingContentRevision() > 0)
        s.meetingContentRevision = note.meetingContentRevision();
    s.speakerTurns = note.speakerTurns();
    s.speakerSegments = note.speakerSegments();
    s.speakerNames = note.speakerNames();
    s.speakerLabelOverrides = note.speakerLabelOverrides();
    s.asrRouteReceipt = note.asrRouteReceipt();
    s.audioImportTransaction = note.audioImportTransaction();
    s.diarizationRunReceipt = note.diarizationRunReceipt();
    s.diarizationLastAttemptReceipt = note.diarizationLastAttemptReceipt();
    return s;
}

// The detail is copied for a failed note only; for another status it stays absent, as
// copyStoredFields left it, even when the state carries one. The status value is worked out from
// both the shown text and the effective transcript.
void putState(MessagePersistenceSnapshot& s, const Message& note, const TranscriptionState& state) {
    s.transcriptionStatus =
        persistedTranscriptionStatusValue(state.status, note.text(), note.effectiveTranscriptText());
    if (state.status == MessageTranscriptionStatus::failed)
        s.transcriptionFailureDetail = sanitizedDetail(state.failureDetail);
}

// A held override replaces the transcript fields and their status.
void putOverride(MessagePersistenceSnapshot& s, const Message& note, const MessagePersistedTranscriptFields& held) {
    // Runs after copyStoredFields and overwrites its transcript fields. rawText and editedText are
    // not part of the override and keep the note's current values.
    s.text = held.text;
    s.timestampedText = held.timestampedText;
    s.rawTimestampedText = held.rawTimestampedText;
    s.translatedText = held.translatedText;
    s.transcriptionStatus =
        persistedTranscriptionStatusValue(held.transcriptionStatus, held.text, note.effectiveTranscriptText());
    s.transcriptionFailureDetail = held.transcriptionStatus == MessageTranscriptionStatus::failed
                                       ? sanitizedDetail(held.transcriptionFailureDetail)
                                       : std::nullopt;
}

// Decodes each element with the given function. No array gives none and an empty array an empty
// list; a single element that is not an object throws and so fails the whole row, rather than
// shortening the list.
template <typename T, typename Row, typename Decode>
std::optional<QList<T>> readList(const Row& row, QStringView key, Decode decode) {
    using namespace StoredJson;
    const std::optional<QJsonArray> array = readArray(row, key);
    if (!array)
        return std::nullopt;
    QList<T> list;
    list.reserve(array->size());
    for (const QJsonValue& item : *array) {
        if (!item.isObject())
            throw StoredJsonError(key.toString(), u"element is not an object"_s);
        list.append(decode(item.toObject()));
    }
    return list;
}

// A record that reads its fields from either kind of object is read from a
// plain row without Qt's tree.
template <typename T>
concept ReadsFields = requires(const PlainJsonObject& object) { T::fromFields(object); };

// Picks the decoder at compile time. A plain row uses fromFields when the record accepts a plain
// object; a Qt row, or a record type without such a fromFields, goes through QJsonObject and
// fromJson. Both branches must yield equal records, or a note would depend on which parser read
// it.
template <typename T, typename Row>
std::optional<T> readRecord(const Row& row, QStringView key) {
    using namespace StoredJson;
    if constexpr (std::is_same_v<Row, PlainJsonObject> && ReadsFields<T>) {
        const std::optional<PlainJsonObject> object = readPlainObject(row, key);
        return object ? std::optional<T>(T::fromFields(*object)) : std::nullopt;
    } else {
        const std::optional<QJsonObject> object = readObject(row, key);
        return object ? std::optional<T>(T::fromJson(*object)) : std::nullopt;
    }
}

template <typename T, typename Row>
std::optional<QList<T>> readRecordList(const Row& row, QStringView key) {
    // Each element of a plain row is parsed from its own byte view. One that the plain parser
    // cannot take throws NotPlain, which messageFromPlainRowText turns into a null note, so a
    // partly read list never reaches a note.
    if constexpr (std::is_same_v<Row, PlainJsonObject>) {
        const std::optional<QVarLengthArray<QByteArrayView, 8>> elements = StoredJson::readPlainArray(row, key);
        if (!elements)
            return std::nullopt;
        QList<T> list;
        list.reserve(elements->size());
        for (const QByteArrayView element : *elements) {
            const std::optional<PlainJsonObject> object = PlainJsonObject::read(element);
            if (!object)
                throw StoredJson::NotPlain{};
            list.append(T::fromFields(*object));
        }
        return list;
    } else {
        return readList<T>(row, key, [](const QJsonObject& object) { return T::fromFields(object); });
    }
}

// Reads through a Qt object for either kind of row. A value that is not a string throws instead of
// being skipped, since a skipped name would also be missing from the next save.
template <typename Row>
std::optional<QMap<QString, QString>> readSpeakerNames(const Row& row) {
    using namespace StoredJson;
    const std::optional<QJsonObject> object = readObject(row, u"speakerNames");
    if (!object)
        return std::nullopt;
    QMap<QString, QString> names;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        if (!it.value().isString())
            throw StoredJsonError(u"speakerNames"_s, u"name is not a string"_s);
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

// Rows of older releases have no creation time: the minute shown, in local
// time, plus a fraction of a second taken from the id so that notes of the
// same minute keep a stable order across loads.
double createdAtFromTimestamp(const QString& timestamp, const QUuid& id, const Clock& clock) {
    // Parsed in the C locale with the pattern noteTimestampText writes. Text that does not match
    // gives the current time instead.
    const QDateTime parsed = QLocale::c().toDateTime(timestamp, u"yyyy-MM-dd HH:mm"_s);
    if (!parsed.isValid())
        return clock.nowSeconds();
    // The last four id bytes are read as a big-endian number and reduced to milliseconds: an id
    // ending in 00 01 e2 40 gives 123456, then 456, and adds 0.456 s. The sum stays below the next
    // second, so the shown minute does not change. The cast to quint8 keeps a byte above 127 from
    // being sign-extended over the bits already shifted in.
    const QByteArray bytes = id.toRfc4122();
    quint32 tail = 0;
    for (qsizetype i = bytes.size() - 4; i < bytes.size(); ++i)
        tail = (tail << 8) | static_cast<quint8>(bytes[i]);
    return static_cast<double>(parsed.toSecsSinceEpoch()) + static_cast<double>(tail % 1000) / 1000.0;
}

// Settles the note's status in two stages: a stored status that is recognised is taken as it is,
// and a missing or unknown one is inferred from the text. In both, a failure detail is kept only
// beside the failed status, so a leftover detail in the row is dropped.
void applyStoredStatus(Message& note, const std::optional<QString>& storedStatus,
                       const std::optional<QString>& storedDetail) {
    if (storedStatus) {
        const std::optional<MessageTranscriptionStatus> status = messageTranscriptionStatusFromRaw(*storedStatus);
        if (status) {
            note.setTranscriptionFailureDetail(status == MessageTranscriptionStatus::failed ? storedDetail
                                                                                            : std::nullopt);
            note.setTranscriptionStatus(*status);
            return;
        }
        logLine(u"⚠️ Unknown transcription status \"%1\" on message %2 — inferring it from the text instead"_s.arg(
            *storedStatus, StoredJson::uuidText(note.id())));
    }
    // Reads the text from the note, so setText must have run. For text inferred as failed, the
    // stored detail wins over the inferred one.
    const TranscriptionState inferred = inferTranscriptionStatus(note.text());
    std::optional<QString> detail;
    if (inferred.status == MessageTranscriptionStatus::failed)
        detail = storedDetail ? storedDetail : inferred.failureDetail;
    note.setTranscriptionFailureDetail(detail);
    note.setTranscriptionStatus(inferred.status);
    note.setTranscriptionStatusIsAuthoritative(inferred.status != MessageTranscriptionStatus::normal);
}

// Calls the setter only when the row held a value. A field without one keeps the new note's
// default and sends no signal. Setter and value must share one Value type for the template to
// match.
template <typename Value>
void setStored(Message& note, void (Message::*setter)(const std::optional<Value>&), const std::optional<Value>& value) {
    if (value)
        (note.*setter)(value);
}

} // namespace

// Takes the note by non-const reference because a legacy status is written back to it. That
// happens before the state is read for the snapshot, so the snapshot reflects it. Under a held
// override nothing is written to the note.
MessagePersistenceSnapshot makePersistenceSnapshot(Message& note) {
    if (const std::optional<MessagePersistedTranscriptFields>& held = note.persistedTranscriptOverride()) {
        // The placeholder shown meanwhile is no stored state to infer from.
        MessagePersistenceSnapshot snapshot = copyStoredFields(note);
        putOverride(snapshot, note, *held);
        return snapshot;
    }
    if (const std::optional<TranscriptionState> legacy = legacyInferredTranscriptionState(note)) {
        note.setTranscriptionFailureDetail(legacy->failureDetail);
        note.setTranscriptionStatus(legacy->status);
    }
    MessagePersistenceSnapshot snapshot = copyStoredFields(note);
    putState(snapshot, note, storedTranscriptionState(note));
    return snapshot;
}

std::shared_ptr<const MessagePersistenceSnapshot> currentPersistenceSnapshot(Message& note) {
    if (std::shared_ptr<const MessagePersistenceSnapshot> cached = note.cachedPersistenceSnapshot())
        return cached;
    // Read before the fields are copied. Read afterwards, it would also cover an assignment made
    // during the copy, and an out-of-date snapshot could be kept as current. The caller gets the
    // fresh snapshot whether or not it is cached.
    const quint64 generation = note.persistenceSnapshotGeneration();
    auto fresh = std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(note));
    note.storePersistenceSnapshot(fresh, generation);
    return fresh;
}

// Builds the row afresh, without the cache or the legacy write-back of makePersistenceSnapshot,
// which is why it can take a const note. The state comes from resolvedTranscriptionState here and
// from storedTranscriptionState there.
QJsonObject messageRowJson(const Message& note) {
    MessagePersistenceSnapshot snapshot = copyStoredFields(note);
    if (const std::optional<MessagePersistedTranscriptFields>& held = note.persistedTranscriptOverride())
        putOverride(snapshot, note, *held);
    else
        putState(snapshot, note, resolvedTranscriptionState(note));
    return snapshot.toJson();
}

namespace {

template <typename Row>
std::shared_ptr<Message> noteFromRow(const Row& row, const Clock& clock) {
    using namespace StoredJson;
    // These three are required of a row; every other field may be absent and then stays so, takes
    // a default or is derived from other fields.
    const QUuid id = requireUuid(row, u"id");
    const QString text = requireString(row, u"text");
    const QString timestamp = requireString(row, u"timestamp");
    const MessageSourceType sourceType =
        readEnum<MessageSourceType>(row, u"sourceType", messageSourceTypeFromRaw).value_or(MessageSourceType::recorded);
    const std::optional<QString> originalFilename = readString(row, u"originalFilename");
    const std::optional<double> storedCreatedAt = readDouble(row, u"createdAt");
    // Still in seconds since 2001 here; converted when it is assigned below.
    const std::optional<double> deletedAt = readDouble(row, u"deletedAt");

    // Everything is decoded before the note exists, so a row that fails
    // leaves nothing behind.
    const bool isDeleted = readBool(row, u"isDeleted").value_or(false);
    const std::optional<QString> audioFileURLString = readString(row, u"audioFileURLString");
    const auto audioRemovalReason =
        readEnum<TranscriptAudioRemovalReason>(row, u"audioRemovalReason", transcriptAudioRemovalReasonFromRaw);
    const std::optional<double> audioRetentionStartedAt = readDouble(row, u"audioRetentionStartedAt");
    const std::optional<QString> timestampedText = readString(row, u"timestampedText");
    const std::optional<double> cachedAudioDuration = readDouble(row, u"cachedAudioDuration");
    const std::optional<QString> originalVideoURLString = readString(row, u"originalVideoURLString");
    const auto originalVideoSourceIdentity =
        readRecord<OriginalVideoSourceIdentity>(row, u"originalVideoSourceIdentity");
    const std::optional<QString> videoThumbnailFilename = readString(row, u"videoThumbnailFilename");
    const std::optional<QByteArray> originalVideoBookmarkData = readBase64(row, u"originalVideoBookmarkData");
    const auto videoImportRecoveryState =
        readEnum<VideoImportRecoveryState>(row, u"videoImportRecoveryState", videoImportRecoveryStateFromRaw);
    const std::optional<QString> videoImportErrorMessage = readString(row, u"videoImportErrorMessage");
    const std::optional<QString> translatedText = readString(row, u"translatedText");
    // Equal texts share one copy: a note that was never edited holds the same
    // transcript twice, which a long list would keep twice over.
    QString rawText = readString(row, u"rawText").value_or(text);
    // QString shares its buffer on assignment, so this swaps an equal second copy for a reference
    // to the first; the value does not change.
    if (rawText == text)
        rawText = text;
    std::optional<QString> storedRawTimestampedText = readString(row, u"rawTimestampedText");
    if (storedRawTimestampedText && storedRawTimestampedText == timestampedText)
        storedRawTimestampedText = timestampedText;
    const std::optional<QString> editedText = readString(row, u"editedText");
    const auto transcriptReplacementReceipt =
        readRecord<TranscriptReplacementReceipt>(row, u"transcriptReplacementReceipt");
    const bool hasSubtitleEditorEdits = readBool(row, u"hasSubtitleEditorEdits").value_or(false);
    const std::optional<QString> title = readString(row, u"title");
    // A row without the flag counts its title as manually edited when it has one: the title "Plan"
    // alone gives true, no title gives false. A stored false wins over this.
    const bool titleWasManuallyEdited = readBool(row, u"titleWasManuallyEdited").value_or(title.has_value());
    const auto aiChatHistory = readList<AIMessage>(
        row, u"aiChatHistory", [&clock](const QJsonObject& object) { return AIMessage::fromJson(object, clock); });
    const std::optional<QUuid> meetingSessionID = readUuid(row, u"meetingSessionID");
    const qint64 meetingContentRevision = readInt64(row, u"meetingContentRevision").value_or(0);
    const auto speakerTurns = readRecordList<SpeakerTurn>(row, u"speakerTurns");
    const auto speakerSegments = readRecordList<SpeakerAttributedSegment>(row, u"speakerSegments");
    const std::optional<QMap<QString, QString>> speakerNames = readSpeakerNames(row);
    const auto speakerLabelOverrides =
        readList<SpeakerLabelOverride>(row, u"speakerLabelOverrides", &SpeakerLabelOverride::fromJson);
    const auto asrRouteReceipt = readRecord<ASRRouteReceipt>(row, u"asrRouteReceipt");
    const auto audioImportTransaction = readRecord<AudioImportTransactionReceipt>(row, u"audioImportTransaction");
    std::optional<DiarizationRunReceipt> diarizationRunReceipt =
        readRecord<DiarizationRunReceipt>(row, u"diarizationRunReceipt");
    std::optional<DiarizationRunReceipt> diarizationLastAttemptReceipt =
        readRecord<DiarizationRunReceipt>(row, u"diarizationLastAttemptReceipt");
    const std::optional<QString> transcriptionStatus = readString(row, u"transcriptionStatus");
    const std::optional<QString> transcriptionFailureDetail =
        sanitizedDetail(readString(row, u"transcriptionFailureDetail"));

    const double createdAt = storedCreatedAt ? *storedCreatedAt : createdAtFromTimestamp(timestamp, id, clock);
    // Works on both receipts together and must run before they are assigned, or the note would
    // take them just as stored.
    reconcileStoredDiarizationReceipts(diarizationRunReceipt, diarizationLastAttemptReceipt, clock.nowSeconds());

    auto note = std::make_shared<Message>(id, timestamp, createdAt, sourceType, originalFilename);
    // A new note already holds every field's default (none, false, zero), so
    // only the fields the row gives are assigned: each assignment signals,
    // and a large library assigns hundreds of thousands of them.
    note->setText(text);
    if (isDeleted)
        note->setIsDeleted(true);
    // Back to seconds since 1970: a stored 100 becomes 978307300, undoing the conversion in
    // toJson.
    if (deletedAt)
        note->setDeletedAt(secondsSince1970FromReferenceDate(*deletedAt));
    setStored(*note, &Message::setAudioFileURLString, audioFileURLString);
    setStored(*note, &Message::setAudioRemovalReason, audioRemovalReason);
    setStored(*note, &Message::setAudioRetentionStartedAt, audioRetentionStartedAt);
    setStored(*note, &Message::setTimestampedText, timestampedText);
    setStored(*note, &Message::setCachedAudioDuration, cachedAudioDuration);
    setStored(*note, &Message::setOriginalVideoURLString, originalVideoURLString);
    setStored(*note, &Message::setOriginalVideoSourceIdentity, originalVideoSourceIdentity);
    setStored(*note, &Message::setVideoThumbnailFilename, videoThumbnailFilename);
    setStored(*note, &Message::setOriginalVideoBookmarkData, originalVideoBookmarkData);
    setStored(*note, &Message::setVideoImportRecoveryState, videoImportRecoveryState);
    setStored(*note, &Message::setVideoImportErrorMessage, videoImportErrorMessage);
    setStored(*note, &Message::setTranslatedText, translatedText);
    note->setRawText(rawText);
    // A row without raw timed text takes the timed text, as a new note does in initFromAudioFile.
    // With neither, the field stays absent.
    setStored(*note, &Message::setRawTimestampedText, storedRawTimestampedText ? storedRawTimestampedText : timestampedText);
    setStored(*note, &Message::setEditedText, editedText);
    setStored(*note, &Message::setTranscriptReplacementReceipt, transcriptReplacementReceipt);
    if (hasSubtitleEditorEdits)
        note->setHasSubtitleEditorEdits(true);
    setStored(*note, &Message::setTitle, title);
    if (titleWasManuallyEdited)
        note->setTitleWasManuallyEdited(true);
    setStored(*note, &Message::setAiChatHistory, aiChatHistory);
    setStored(*note, &Message::setMeetingSessionID, meetingSessionID);
    if (meetingContentRevision != 0)
        note->setMeetingContentRevision(meetingContentRevision);
    setStored(*note, &Message::setSpeakerTurns, speakerTurns);
    setStored(*note, &Message::setSpeakerSegments, speakerSegments);
    setStored(*note, &Message::setSpeakerNames, speakerNames);
    setStored(*note, &Message::setSpeakerLabelOverrides, speakerLabelOverrides);
    setStored(*note, &Message::setAsrRouteReceipt, asrRouteReceipt);
    setStored(*note, &Message::setAudioImportTransaction, audioImportTransaction);
    setStored(*note, &Message::setDiarizationRunReceipt, diarizationRunReceipt);
    setStored(*note, &Message::setDiarizationLastAttemptReceipt, diarizationLastAttemptReceipt);
    applyStoredStatus(*note, transcriptionStatus, transcriptionFailureDetail);
    return note;
}

} // namespace

// Errors from decoding leave through this call, unlike messageFromPlainRowText, which turns them
// into null.
std::shared_ptr<Message> messageFromRow(const QJsonObject& row, const Clock& clock) {
    return noteFromRow(row, clock);
}

// Tries the plain parser on the row's bytes. Null covers three cases alike: bytes that are not a
// plain object, a nested value the plain readers give up on, and a row that fails to decode with
// an Error. The caller cannot tell them apart from the result.
std::shared_ptr<Message> messageFromPlainRowText(QByteArrayView text, const Clock& clock) {
    const std::optional<PlainJsonObject> row = PlainJsonObject::read(text);
    if (!row)
        return nullptr;
    try {
        return noteFromRow(*row, clock);
    } catch (const StoredJson::NotPlain&) {
        return nullptr;
    } catch (const Error&) {
        return nullptr;
    }
}
