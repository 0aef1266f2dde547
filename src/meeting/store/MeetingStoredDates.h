#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// The meeting files' dates: ISO-8601 in UTC with whole seconds
// ("2026-12-29T01:02:03Z"), as the files written on every platform hold them.
// Reading is strict: a numeric offset is taken, a fraction of a second (which
// these files never hold) and any other text are refused.
namespace MeetingStoredDates {

QString text(const QDateTime& date);
std::optional<QDateTime> parse(QStringView text);

// A missing or null key is absent; a present value that is not such a date
// throws StoredJsonError.
std::optional<QDateTime> read(const QJsonObject& object, QStringView key);
QDateTime require(const QJsonObject& object, QStringView key);
// Throws StoredJsonError for a date whose text would not read back (an
// invalid date, a year outside 0000-9999).
void put(QJsonObject& object, QStringView key, const QDateTime& date);

} // namespace MeetingStoredDates

// The stored date of a moment given in seconds since 1970.
QDateTime meetingDateAt(double secondsSince1970);
