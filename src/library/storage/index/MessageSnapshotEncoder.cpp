#include "library/storage/index/MessageSnapshotEncoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The row keys in the record's field order. Qt's JSON objects keep their
// keys sorted, so the top level of a row is written by hand in this order.
constexpr std::array<QStringView, 40> kFieldOrder = {
    u"id",
    u"text",
    u"timestamp",
    u"isDeleted",
    u"deletedAt",
    u"audioFileURLString",
    u"audioRemovalReason",
    u"audioRetentionStartedAt",
    u"timestampedText",
    u"cachedAudioDuration",
    u"sourceType",
    u"originalFilename",
    u"createdAt",
    u"originalVideoURLString",
    u"originalVideoSourceIdentity",
    u"videoThumbnailFilename",
    u"originalVideoBookmarkData",
    u"videoImportRecoveryState",
    u"videoImportErrorMessage",
    u"translatedText",
    u"rawText",
    u"rawTimestampedText",
    u"editedText",
    u"transcriptReplacementReceipt",
    u"hasSubtitleEditorEdits",
    u"title",
    u"titleWasManuallyEdited",
    u"aiChatHistory",
    u"meetingSessionID",
    u"meetingContentRevision",
    u"speakerTurns",
    u"speakerSegments",
    u"speakerNames",
    u"speakerLabelOverrides",
    u"asrRouteReceipt",
    u"audioImportTransaction",
    u"diarizationRunReceipt",
    u"diarizationLastAttemptReceipt",
    u"transcriptionStatus",
    u"transcriptionFailureDetail",
};

bool isKnownKey(QStringView key) {
    return std::find(kFieldOrder.begin(), kFieldOrder.end(), key) != kFieldOrder.end();
}

// Qt's writer would turn such a number into null, which would read back as
// a different note.
bool holdsNonFiniteNumber(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double:
        return !std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue& item) { return holdsNonFiniteNumber(item); });
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        return std::any_of(object.begin(), object.end(), [](const QJsonValue& item) { return holdsNonFiniteNumber(item); });
    }
    default:
        return false;
    }
}

// The compact text of one value: Qt writes only whole documents, so the value
// goes into a one-element array whose brackets are cut off again.
void appendValue(QByteArray& out, const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(wrapped.constData() + 1, wrapped.size() - 2);
}

void appendMember(QByteArray& out, bool& first, const QString& key, const QJsonValue& value) {
    if (!first)
        out += ',';
    first = false;
    appendValue(out, QJsonValue(key));
    out += ':';
    appendValue(out, value);
}

void addCachedSize(qsizetype& total, const QHash<QUuid, QByteArray>& rows) {
    for (const QByteArray& row : rows)
        total += row.size() + 1;
}

} // namespace

MessageSnapshotEncoder::Encoded MessageSnapshotEncoder::encodeRow(const MessagePersistenceSnapshot& snapshot) {
    const QJsonObject row = snapshot.toJson();
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (holdsNonFiniteNumber(it.value()))
            return StorageFailure::json(u"not_finite"_s, u"a number of the row \"%1\" is not finite"_s.arg(it.key()));
    }
    QByteArray out;
    out.reserve(512);
    out += '{';
    bool first = true;
    for (const QStringView key : kFieldOrder) {
        const auto found = row.constFind(key);
        if (found != row.constEnd())
            appendMember(out, first, found.key(), found.value());
    }
    // A key the order does not know yet still reaches the file, after the
    // known ones and in Qt's stable order.
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!isKnownKey(it.key()))
            appendMember(out, first, it.key(), it.value());
    }
    out += '}';
    // "/" occurs only inside strings, so escaping every one keeps the JSON valid.
    out.replace("/", "\\/");
    return out;
}

MessageSnapshotEncoder::Encoded MessageSnapshotEncoder::encodeAll(const QList<Snapshot>& snapshots) {
    QByteArray out;
    out += '[';
    for (qsizetype k = 0; k < snapshots.size(); ++k) {
        if (k >= 1)
            out += ',';
        Encoded row = encodeRow(*snapshots[k]);
        if (auto* failure = std::get_if<StorageFailure>(&row))
            return std::move(*failure);
        out += std::get<QByteArray>(row);
    }
    out += ']';
    return out;
}

const QByteArray* MessageSnapshotEncoder::reusableRow(const Snapshot& snapshot) const {
    const auto row = m_cachedRows.constFind(snapshot->id);
    if (row == m_cachedRows.constEnd())
        return nullptr;
    const auto cached = m_cachedSnapshots.constFind(snapshot->id);
    if (cached == m_cachedSnapshots.constEnd())
        return nullptr;
    // The same shared snapshot is trivially equal; anything else is compared field by field.
    if (cached->get() != snapshot.get() && !(**cached == *snapshot))
        return nullptr;
    return &*row;
}

MessageSnapshotEncoder::Encoded MessageSnapshotEncoder::encode(const QList<Snapshot>& snapshots) {
    QHash<QUuid, Snapshot> newSnapshots;
    QHash<QUuid, QByteArray> newRows;
    newSnapshots.reserve(snapshots.size());
    newRows.reserve(snapshots.size());

    qsizetype reserved = 0;
    addCachedSize(reserved, m_cachedRows);
    QByteArray out;
    out.reserve(std::max<qsizetype>(reserved, 2));

    qsizetype reused = 0;
    qsizetype encoded = 0;
    out += '[';
    for (qsizetype k = 0; k < snapshots.size(); ++k) {
        const Snapshot& snapshot = snapshots[k];
        if (k >= 1)
            out += ',';
        QByteArray row;
        const QByteArray* cachedRow = newRows.contains(snapshot->id) ? nullptr : reusableRow(snapshot);
        if (cachedRow) {
            row = *cachedRow;
            ++reused;
        } else {
            Encoded fresh = encodeRow(*snapshot);
            ++encoded;
            if (auto* failure = std::get_if<StorageFailure>(&fresh))
                return std::move(*failure);
            row = std::move(std::get<QByteArray>(fresh));
        }
        out += row;
        newSnapshots.insert(snapshot->id, snapshot);
        newRows.insert(snapshot->id, std::move(row));
    }
    out += ']';

    m_cachedSnapshots = std::move(newSnapshots);
    m_cachedRows = std::move(newRows);
    m_lastReusedRows = reused;
    m_lastEncodedRows = encoded;
    return out;
}

std::variant<std::monostate, StorageFailure> MessageSnapshotEncoder::warmUp(const QList<Snapshot>& snapshots) {
    QHash<QUuid, Snapshot> newSnapshots;
    QHash<QUuid, QByteArray> newRows;
    newSnapshots.reserve(snapshots.size());
    newRows.reserve(snapshots.size());
    for (const Snapshot& snapshot : snapshots) {
        if (newRows.contains(snapshot->id))
            continue;
        QByteArray row;
        if (const QByteArray* cachedRow = reusableRow(snapshot)) {
            row = *cachedRow;
        } else {
            Encoded fresh = encodeRow(*snapshot);
            if (auto* failure = std::get_if<StorageFailure>(&fresh))
                return std::move(*failure);
            row = std::move(std::get<QByteArray>(fresh));
        }
        newSnapshots.insert(snapshot->id, snapshot);
        newRows.insert(snapshot->id, std::move(row));
    }
    m_cachedSnapshots = std::move(newSnapshots);
    m_cachedRows = std::move(newRows);
    return std::monostate{};
}
