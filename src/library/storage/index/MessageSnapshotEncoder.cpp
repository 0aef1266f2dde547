#include "library/storage/index/MessageSnapshotEncoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The row keys in the record's field order. Qt's JSON objects keep their
// keys sorted, so the top level of a row is written by hand in this order.
constexpr std::array<QByteArrayView, 40> kFieldOrder = {
    "id",
    "text",
    "timestamp",
    "isDeleted",
    "deletedAt",
    "audioFileURLString",
    "audioRemovalReason",
    "audioRetentionStartedAt",
    "timestampedText",
    "cachedAudioDuration",
    "sourceType",
    "originalFilename",
    "createdAt",
    "originalVideoURLString",
    "originalVideoSourceIdentity",
    "videoThumbnailFilename",
    "originalVideoBookmarkData",
    "videoImportRecoveryState",
    "videoImportErrorMessage",
    "translatedText",
    "rawText",
    "rawTimestampedText",
    "editedText",
    "transcriptReplacementReceipt",
    "hasSubtitleEditorEdits",
    "title",
    "titleWasManuallyEdited",
    "aiChatHistory",
    "meetingSessionID",
    "meetingContentRevision",
    "speakerTurns",
    "speakerSegments",
    "speakerNames",
    "speakerLabelOverrides",
    "asrRouteReceipt",
    "audioImportTransaction",
    "diarizationRunReceipt",
    "diarizationLastAttemptReceipt",
    "transcriptionStatus",
    "transcriptionFailureDetail",
};

bool isKnownKey(QByteArrayView key) {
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

// The top-level members of a compact JSON object text, each as `"key":value`.
// Qt's compact writer escapes every quote and backslash inside strings, so
// commas outside strings and nested values separate the members.
struct Member {
    QByteArrayView key;
    QByteArrayView text;
};

QVarLengthArray<Member, 48> membersOf(QByteArrayView object) {
    QVarLengthArray<Member, 48> members;
    if (object.size() <= 2)
        return members;
    const auto add = [&](qsizetype from, qsizetype to) {
        const QByteArrayView text = object.sliced(from, to - from);
        // The key is the first string of the member; its closing quote is
        // the first one not escaped.
        qsizetype end = 1;
        while (end < text.size() && text[end] != '"')
            end += text[end] == '\\' ? 2 : 1;
        members.append({text.sliced(1, end - 1), text});
    };
    int depth = 0;
    bool inString = false;
    qsizetype start = 1;
    for (qsizetype i = 1; i < object.size() - 1; ++i) {
        const char c = object[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        else if (c == ',' && depth == 0) {
            add(start, i);
            start = i + 1;
        }
    }
    add(start, object.size() - 1);
    return members;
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
    // One serialisation of the whole row, whose members are then put in field order.
    const QByteArray compact = QJsonDocument(row).toJson(QJsonDocument::Compact);
    const QVarLengthArray<Member, 48> members = membersOf(compact);
    QByteArray out;
    out.reserve(compact.size() + 16);
    out += '{';
    const auto append = [&out](const Member& member) {
        if (out.size() > 1)
            out += ',';
        out.append(member.text);
    };
    for (const QByteArrayView key : kFieldOrder) {
        for (const Member& member : members) {
            if (member.key == key) {
                append(member);
                break;
            }
        }
    }
    // A key the order does not know yet still reaches the file, after the
    // known ones and in Qt's stable order.
    for (const Member& member : members) {
        if (!isKnownKey(member.key))
            append(member);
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
