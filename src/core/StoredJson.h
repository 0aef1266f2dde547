#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// The rules every stored record follows when it is written to or read from
// JSON, in one place:
// - a missing key and a null value read alike (as absent);
// - an absent optional is left out when writing;
// - unknown keys are ignored;
// - UUIDs are written as 36 upper-case characters and read in either case;
// - enumerations decode only from their exact raw texts;
// - dates are plain numbers in the epoch the record's format names.
// The `read…` functions throw StoredJsonError for a present value of the
// wrong type; the `lenient…` ones treat such a value as absent. Which one a
// field uses is the record format's decision.
class StoredJsonError final : public Error {
public:
    StoredJsonError(const QString& key, const QString& problem);
    const QString& key() const { return m_key; }

private:
    QString m_key;
};

namespace StoredJson {

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
inline constexpr double kReferenceDateOffset = 978307200.0;

bool isAbsent(const QJsonObject& object, QStringView key);

std::optional<QString> readString(const QJsonObject& object, QStringView key);
std::optional<bool> readBool(const QJsonObject& object, QStringView key);
// Any JSON number; 7 and 7.0 read alike.
std::optional<double> readDouble(const QJsonObject& object, QStringView key);
// A JSON number without a fractional part inside the type's range.
std::optional<qint64> readInt64(const QJsonObject& object, QStringView key);
std::optional<quint64> readUInt64(const QJsonObject& object, QStringView key);
std::optional<QUuid> readUuid(const QJsonObject& object, QStringView key);
// The id a stored UUID text names, in either case; none for any other text.
std::optional<QUuid> uuidFromText(const QString& text);
// The same from the text's UTF-8 (or Latin-1) bytes.
std::optional<QUuid> uuidFromText(QByteArrayView text);
// A stored SHA-256: 64 lower-case hexadecimal digits.
bool isLowerHexSHA256(const QString& text);
std::optional<QJsonObject> readObject(const QJsonObject& object, QStringView key);
// A stored file's text as one JSON object; none when it does not parse or is another value.
std::optional<QJsonObject> parseObject(const QByteArray& json);
std::optional<QJsonArray> readArray(const QJsonObject& object, QStringView key);
std::optional<QByteArray> readBase64(const QJsonObject& object, QStringView key);

template <typename Enum, typename FromRaw>
std::optional<Enum> readEnum(const QJsonObject& object, QStringView key, FromRaw fromRaw) {
    const std::optional<QString> raw = readString(object, key);
    if (!raw)
        return std::nullopt;
    std::optional<Enum> value = fromRaw(QStringView(*raw));
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("unknown raw value"));
    return value;
}

// Lenient forms: a present value of another type (or an unknown raw text)
// counts as absent.
std::optional<QString> lenientString(const QJsonObject& object, QStringView key);
std::optional<bool> lenientBool(const QJsonObject& object, QStringView key);
std::optional<double> lenientDouble(const QJsonObject& object, QStringView key);
std::optional<qint64> lenientInt64(const QJsonObject& object, QStringView key);
std::optional<QUuid> lenientUuid(const QJsonObject& object, QStringView key);
template <typename Enum, typename FromRaw>
std::optional<Enum> lenientEnum(const QJsonObject& object, QStringView key, FromRaw fromRaw) {
    const std::optional<QString> raw = lenientString(object, key);
    return raw ? fromRaw(QStringView(*raw)) : std::nullopt;
}

// Required forms: absent is an error too.
QString requireString(const QJsonObject& object, QStringView key);
QUuid requireUuid(const QJsonObject& object, QStringView key);
double requireDouble(const QJsonObject& object, QStringView key);
qint64 requireInt64(const QJsonObject& object, QStringView key);

QString uuidText(const QUuid& id);
// The lower-case form that file names made from an id use.
QString uuidFileNameText(const QUuid& id);

// Writers; the optional forms write nothing for an absent value.
void put(QJsonObject& object, QStringView key, const QString& value);
void put(QJsonObject& object, QStringView key, bool value);
void put(QJsonObject& object, QStringView key, double value);
void put(QJsonObject& object, QStringView key, qint64 value);
void put(QJsonObject& object, QStringView key, quint64 value);
void put(QJsonObject& object, QStringView key, const QUuid& value);
void put(QJsonObject& object, QStringView key, const QJsonObject& value);
void put(QJsonObject& object, QStringView key, const QJsonArray& value);
void putBase64(QJsonObject& object, QStringView key, const QByteArray& value);
template <typename T>
void putOptional(QJsonObject& object, QStringView key, const std::optional<T>& value) {
    if (value)
        put(object, key, *value);
}

// Dates of the 2001 epoch (Swift's reference date) to and from seconds
// since 1970.
inline double secondsSince1970FromReferenceDate(double sinceReference) { return sinceReference + kReferenceDateOffset; }
inline double referenceDateSecondsFrom1970(double since1970) { return since1970 - kReferenceDateOffset; }

} // namespace StoredJson
