/*
 * Converts the record of a pending media deletion to JSON and back, and names its marker file.
 * Reading is all or nothing: a wrong type, date or identifier anywhere gives none, so a caller
 * never receives a half-filled record. The helpers check the exact text form before Qt's date and
 * UUID classes see it, because those also accept other spellings.
 */
#include "library/storage/PendingMediaDeletionRecord.h"

#include "core/StoredJson.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isAsciiDigit(QChar c) {
    // QChar::isDigit would also accept digits of other scripts, which the arithmetic in digitsAt
    // cannot convert.
    return c >= u'0' && c <= u'9';
}

// The digits of text[from, from + count), or -1 when any of them is not an ASCII digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count) {
    // The range must lie within the text, as the index is not checked here; parseMarkerDate makes
    // sure of the length first. Four digits at most are asked for, so the int cannot overflow.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isAsciiDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// Exactly "yyyy-MM-ddTHH:mm:ssZ" in UTC: no fraction, no offset, no
// lower-case separators, no leap second.
std::optional<qint64> parseMarkerDate(QStringView text) {
    // The length is tested first, which makes the fixed positions after it valid.
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // Digits alone do not make a date: "2023-02-30" passes the checks above and is refused by
    // isValid, as is the year 0000, since QDate has no year 0.
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
}

QString formatMarkerDate(qint64 seconds) {
    // The quoted T and Z are literal characters, and the time is in UTC, so parseMarkerDate reads
    // the text back to the same second: 0 gives "1970-01-01T00:00:00Z" and returns as 0.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}

bool isHex(QChar c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The hyphenated 36-character form only; either case.
std::optional<QUuid> parseCanonicalUuid(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Hyphens are required at these four places and hex digits everywhere else. This has to be
        // settled before fromString, which also takes text in braces and reports malformed text as
        // a null UUID instead of an error.
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace

QByteArray PendingMediaDeletionRecord::toJson() const {
    QJsonArray fileArray;
    for (const PendingMediaDeletionFile& file : files)
        fileArray.append(QJsonObject{{u"path"_s, file.path}, {u"rootPath"_s, file.rootPath}});
    // QJsonObject keeps its keys sorted, which is the order the markers are written in.
    const QJsonObject object{
        {u"createdAt"_s, formatMarkerDate(createdAt)},
        {u"files"_s, fileArray},
        {u"messageID"_s, StoredJson::uuidText(messageID)},
        {u"sourceTypeRawValue"_s, sourceTypeRawValue},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<PendingMediaDeletionRecord> PendingMediaDeletionRecord::fromJson(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue id = object.value(u"messageID");
    const QJsonValue source = object.value(u"sourceTypeRawValue");
    const QJsonValue fileArray = object.value(u"files");
    const QJsonValue created = object.value(u"createdAt");
    // A missing key yields an undefined value, which fails these type tests just as a wrong type
    // does. Keys other than these four are ignored.
    if (!id.isString() || !source.isString() || !fileArray.isArray() || !created.isString())
        return std::nullopt;

    PendingMediaDeletionRecord record;
    // Both are parsed before the record is filled, since either one can still reject the marker.
    const std::optional<QUuid> uuid = parseCanonicalUuid(id.toString());
    const std::optional<qint64> createdAt = parseMarkerDate(created.toString());
    if (!uuid || !createdAt)
        return std::nullopt;
    record.messageID = *uuid;
    record.sourceTypeRawValue = source.toString();
    record.createdAt = *createdAt;
    // One malformed entry discards the whole record, not just that entry. An empty array is
    // accepted and gives a record without files.
    for (const QJsonValue& entry : fileArray.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject file = entry.toObject();
        const QJsonValue path = file.value(u"path");
        const QJsonValue rootPath = file.value(u"rootPath");
        if (!path.isString() || !rootPath.isString())
            return std::nullopt;
        // The paths are taken as plain text; nothing here checks that they exist or belong to the
        // library.
        record.files.append(PendingMediaDeletionFile{path.toString(), rootPath.toString()});
    }
    return record;
}

QString pendingMediaDeletionMarkerFileName(const QUuid& messageID) {
    // The name depends on the message ID alone, so a message has one marker name however often it
    // is asked for.
    return StoredJson::uuidFileNameText(messageID) + u".json"_s;
}
