/*
 * Turns the record of a deleted meeting session into JSON text and back, and keeps it in a file of
 * its own. Writing goes from the fields through toJson and encoded into a durable file write;
 * reading goes through a size-bounded read, decoded and fromJson. The parser throws, and the
 * layers above it turn its failures into an absent value, so the file reader gives the same answer
 * for a missing file and a malformed one.
 */
#include "meeting/store/MeetingDiscardTombstone.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tombstones are read with the internet date-time rule they are written
// with: whole seconds only, so a date another tool wrote with a fraction
// makes the file unreadable rather than silently rounded.
QDateTime requireTombstoneDate(const QJsonObject& object, QStringView key) {
    const std::optional<QString> raw = StoredJson::readString(object, key);
    if (!raw)
        throw StoredJsonError(key.toString(), u"missing"_s);
    // The raw text is checked before the date is parsed: a time ending in "10:00:00.5Z" stops
    // here, while "10:00:00Z" goes on to the parser.
    if (raw->contains(u'.'))
        throw StoredJsonError(key.toString(), u"fractional seconds"_s);
    return MeetingStoredDates::require(object, key);
}

} // namespace

QJsonObject MeetingDiscardTombstone::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"sessionID", sessionID);
    StoredJson::put(object, u"messageID", messageID);
    StoredJson::putOptional(object, u"folderRelativePath", folderRelativePath);
    MeetingStoredDates::put(object, u"discardedAt", discardedAt);
    return object;
}

MeetingDiscardTombstone MeetingDiscardTombstone::fromJson(const QJsonObject& object) {
    MeetingDiscardTombstone tombstone;
    tombstone.sessionID = StoredJson::requireUuid(object, u"sessionID");
    tombstone.messageID = StoredJson::requireUuid(object, u"messageID");
    // Read without a require: an absent path is a legal value, so it must not fail the record the
    // way a missing identifier does.
    tombstone.folderRelativePath = StoredJson::readString(object, u"folderRelativePath");
    tombstone.discardedAt = requireTombstoneDate(object, u"discardedAt");
    return tombstone;
}

QByteArray MeetingDiscardTombstone::encoded() const {
    // QJsonObject keeps its keys sorted, so the indented text lists them in
    // the order every reader of these files expects.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

std::optional<MeetingDiscardTombstone> MeetingDiscardTombstone::decoded(const QByteArray& bytes) {
    QJsonParseError parse {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // The text "[]" parses without an error, so it is the object test that turns it away.
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        return fromJson(document.object());
    } catch (const StoredJsonError&) {
        // Only StoredJsonError becomes none; an exception of another type still reaches the
        // caller.
        return std::nullopt;
    }
}

// Private, so outside code goes through the three factories below, which keep the pairing: a
// tombstone is held exactly when the kind is valid.
MeetingDiscardMarkerState::MeetingDiscardMarkerState(Kind kind, std::optional<MeetingDiscardTombstone> tombstone)
    : m_kind(kind), m_tombstone(std::move(tombstone)) {}

MeetingDiscardMarkerState MeetingDiscardMarkerState::valid(MeetingDiscardTombstone tombstone) {
    return MeetingDiscardMarkerState(Kind::valid, std::move(tombstone));
}

MeetingDiscardMarkerState MeetingDiscardMarkerState::missing() {
    return MeetingDiscardMarkerState(Kind::missing, std::nullopt);
}

MeetingDiscardMarkerState MeetingDiscardMarkerState::damaged() {
    return MeetingDiscardMarkerState(Kind::damaged, std::nullopt);
}

QString rawText(MeetingDiscardMarkerState::Kind kind) {
    switch (kind) {
    case MeetingDiscardMarkerState::Kind::valid:
        return u"valid"_s;
    case MeetingDiscardMarkerState::Kind::missing:
        return u"missing"_s;
    case MeetingDiscardMarkerState::Kind::damaged:
        return u"damaged"_s;
    }
    return {};
}

QString meetingDiscardTombstonePath(const QString& root, const QUuid& sessionID) {
    // The root is joined as text and not normalised: "/m" gives "/m/.discard/...", but "/m/" gives
    // "/m//.discard/...", which matters wherever paths are compared as strings.
    return root + u'/' + QString::fromUtf16(kMeetingDiscardFolderName) + u'/' +
           StoredJson::uuidFileNameText(sessionID) + u".json"_s;
}

std::optional<MeetingDiscardTombstone> readMeetingDiscardTombstoneFile(const QString& path, FileOps& ops) {
    try {
        return MeetingDiscardTombstone::decoded(readBoundedMeetingFile(path, kMeetingDiscardTombstoneByteLimit, ops));
    } catch (const MeetingStoreError&) {
        return std::nullopt;
    }
}

void writeMeetingDiscardTombstoneFile(const MeetingDiscardTombstone& tombstone, const QString& path, FileOps& ops) {
    try {
        writeFileDurably(path, tombstone.encoded(), ops);
    } catch (const DurableWriteError& error) {
        // The other kinds are rethrown as the store's own error type, with the durable writer's
        // detail kept in the message.
        if (error.kind() != DurableWriteError::Kind::syncFolder)
            throw MeetingStoreError(MeetingStoreError::Kind::writeFailed, u"discard marker: "_s + error.logDetail());
        logLine(u"MeetingStorage", u"Discard marker in place; folder sync failed: "_s + error.errorName());
    }
}
