/*
 * Writes a snapshot as the JSON object stored for a note, one key per field. It reads nothing but
 * the snapshot, so it needs neither the note nor a lock. Absent lists and records leave their key
 * out, and noteFromRow in MessageRow.cpp reads the same keys back, with a default for some that
 * are missing. A key renamed here must therefore change there too.
 */
#include "library/record/MessagePersistenceSnapshot.h"

#include "core/StoredJson.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// An empty list is written as an empty array and only an absent one leaves the key out, so the two
// stay distinct after a load.
template <typename T>
void putList(QJsonObject& row, QStringView key, const std::optional<QList<T>>& list) {
    if (!list)
        return;
    QJsonArray array;
    for (const T& item : *list)
        array.append(item.toJson());
    row.insert(key, array);
}

template <typename T>
void putRecord(QJsonObject& row, QStringView key, const std::optional<T>& record) {
    if (record)
        row.insert(key, record->toJson());
}

// Unwraps the shared record to a plain optional, so both kinds of field are written alike.
template <typename T>
void putRecord(QJsonObject& row, QStringView key, const SharedOptional<T>& record) {
    putRecord(row, key, record.get());
}

} // namespace

QJsonObject MessagePersistenceSnapshot::toJson() const {
    using namespace StoredJson;
    QJsonObject row;
    put(row, u"id", id);
    put(row, u"text", text);
    put(row, u"timestamp", timestamp);
    put(row, u"isDeleted", isDeleted);
    // Converted from 1970 to 2001 seconds, which start 978307200 later: 978307300 is stored as
    // 100. createdAt and audioRetentionStartedAt are stored unconverted.
    if (deletedAt)
        put(row, u"deletedAt", referenceDateSecondsFrom1970(*deletedAt));
    putOptional(row, u"audioFileURLString", audioFileURLString);
    if (audioRemovalReason)
        put(row, u"audioRemovalReason", transcriptAudioRemovalReasonRawText(*audioRemovalReason));
    putOptional(row, u"audioRetentionStartedAt", audioRetentionStartedAt);
    putOptional(row, u"timestampedText", timestampedText);
    putOptional(row, u"cachedAudioDuration", cachedAudioDuration);
    put(row, u"sourceType", messageSourceTypeRawText(sourceType));
    putOptional(row, u"originalFilename", originalFilename);
    put(row, u"createdAt", createdAt);
    putOptional(row, u"originalVideoURLString", originalVideoURLString);
    putRecord(row, u"originalVideoSourceIdentity", originalVideoSourceIdentity);
    putOptional(row, u"videoThumbnailFilename", videoThumbnailFilename);
    if (originalVideoBookmarkData)
        putBase64(row, u"originalVideoBookmarkData", *originalVideoBookmarkData);
    if (videoImportRecoveryState)
        put(row, u"videoImportRecoveryState", videoImportRecoveryStateRawText(*videoImportRecoveryState));
    putOptional(row, u"videoImportErrorMessage", videoImportErrorMessage);
    putOptional(row, u"translatedText", translatedText);
    put(row, u"rawText", rawText);
    putOptional(row, u"rawTimestampedText", rawTimestampedText);
    putOptional(row, u"editedText", editedText);
    putRecord(row, u"transcriptReplacementReceipt", transcriptReplacementReceipt);
    // False is left out like absent, and the reader takes a missing key as false.
    if (hasSubtitleEditorEdits.value_or(false))
        put(row, u"hasSubtitleEditorEdits", true);
    putOptional(row, u"title", title);
    // Written even when false: the reader takes a missing flag as true for a row that has a title.
    put(row, u"titleWasManuallyEdited", titleWasManuallyEdited);
    putList(row, u"aiChatHistory", aiChatHistory);
    putOptional(row, u"meetingSessionID", meetingSessionID);
    if (meetingContentRevision && *meetingContentRevision > 0)
        put(row, u"meetingContentRevision", *meetingContentRevision);
    putList(row, u"speakerTurns", speakerTurns);
    putList(row, u"speakerSegments", speakerSegments);
    // A present but empty map still writes an empty object, which loads as an empty map rather
    // than none.
    if (speakerNames) {
        QJsonObject names;
        for (auto it = speakerNames->cbegin(); it != speakerNames->cend(); ++it)
            names.insert(it.key(), it.value());
        row.insert(u"speakerNames", names);
    }
    putList(row, u"speakerLabelOverrides", speakerLabelOverrides);
    putRecord(row, u"asrRouteReceipt", asrRouteReceipt);
    putRecord(row, u"audioImportTransaction", audioImportTransaction);
    putRecord(row, u"diarizationRunReceipt", diarizationRunReceipt);
    putRecord(row, u"diarizationLastAttemptReceipt", diarizationLastAttemptReceipt);
    putOptional(row, u"transcriptionStatus", transcriptionStatus);
    putOptional(row, u"transcriptionFailureDetail", transcriptionFailureDetail);
    return row;
}
