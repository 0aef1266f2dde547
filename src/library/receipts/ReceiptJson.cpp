/*
 * Adds required, 32-bit and single-precision variants on top of the StoredJson readers. The
 * readers return nullopt for an absent value, which the require functions turn into an exception
 * naming the key.
 */
#include "library/receipts/ReceiptJson.h"

#include <charconv>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace ReceiptJson {
namespace {

// Never returns, so the dereference after each check is reached only with a value present.
[[noreturn]] void missing(QStringView key) {
    throw StoredJsonError(key.toString(), u"missing"_s);
}

} // namespace

bool requireBool(const QJsonObject& object, QStringView key) {
    const std::optional<bool> value = StoredJson::readBool(object, key);
    if (!value)
        missing(key);
    return *value;
}

qint64 requireInt64(const QJsonObject& object, QStringView key) {
    const std::optional<qint64> value = StoredJson::readInt64(object, key);
    if (!value)
        missing(key);
    return *value;
}

quint64 requireUInt64(const QJsonObject& object, QStringView key) {
    const std::optional<quint64> value = StoredJson::readUInt64(object, key);
    if (!value)
        missing(key);
    return *value;
}

std::optional<qint32> readInt32(const QJsonObject& object, QStringView key) {
    const std::optional<qint64> value = StoredJson::readInt64(object, key);
    if (!value)
        return std::nullopt;
    // Checked before narrowing: 2147483648 throws here instead of wrapping to a negative number.
    if (*value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        throw StoredJsonError(key.toString(), u"expected 32-bit integer"_s);
    return static_cast<qint32>(*value);
}

// Goes through readInt32 to get its range check as well.
qint32 requireInt32(const QJsonObject& object, QStringView key) {
    const std::optional<qint32> value = readInt32(object, key);
    if (!value)
        missing(key);
    return *value;
}

float requireFloat(const QJsonObject& object, QStringView key) {
    const double value = StoredJson::requireDouble(object, key);
    // Only the range is checked: 1e39 throws, while 0.1 is accepted and rounded to the nearest
    // float.
    if (value > std::numeric_limits<float>::max() || value < std::numeric_limits<float>::lowest())
        throw StoredJsonError(key.toString(), u"expected single-precision number"_s);
    return static_cast<float>(value);
}

QJsonObject requireObject(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonObject> value = StoredJson::readObject(object, key);
    if (!value)
        missing(key);
    return *value;
}

QJsonArray requireArray(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonArray> value = StoredJson::readArray(object, key);
    if (!value)
        missing(key);
    return *value;
}

// Formats the float as its shortest round-trip text and parses that as a double, so 0.6f is stored
// as 0.6.
void putFloat(QJsonObject& object, QStringView key, float value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // The plain widening is the fallback if formatting or parsing fails.
    double widened = value;
    if (error == std::errc()) {
        // to_chars writes no terminating null, so the length is passed explicitly.
        const QByteArray shortest(buffer, end - buffer);
        bool ok = false;
        const double parsed = shortest.toDouble(&ok);
        if (ok)
            widened = parsed;
    }
    StoredJson::put(object, key, widened);
}

} // namespace ReceiptJson
