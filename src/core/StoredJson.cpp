/*
 * Turns JSON members into typed optionals and typed values back into members, keeping no state
 * between calls. Reads start from `present()`, which folds null into absence; the strict form then
 * tests the JSON type before it converts and throws on a mismatch, while the lenient form gives an
 * empty optional. The required form calls the strict one and throws when that comes back empty.
 * UUID text is checked by one template for UTF-16 and byte input, and its upper-case form comes
 * from StoredJsonText.
 */
#include "core/StoredJson.h"

#include "core/StoredJsonText.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

StoredJsonError::StoredJsonError(const QString& key, const QString& problem)
    : Error(u"stored_record_invalid"_s,
            QCoreApplication::translate("StoredJsonError", "A stored record could not be read."),
            u"key=%1 problem=%2"_s.arg(key, problem)),
      m_key(key) {}

namespace StoredJson {
namespace {

// Missing and null are the same thing in stored rows.
std::optional<QJsonValue> present(const QJsonObject& object, QStringView key) {
    // `constFind` looks without inserting, and the end test has to come first because the iterator
    // is dereferenced for the null test.
    const auto found = object.constFind(key);
    if (found == object.constEnd() || found->isNull() || found->isUndefined())
        return std::nullopt;
    return *found;
}

// `[[noreturn]]` tells the compiler that the readers' conversions after a failed type test are
// never reached.
[[noreturn]] void wrongType(QStringView key, const char* expected) {
    throw StoredJsonError(key.toString(), u"expected %1"_s.arg(QLatin1String(expected)));
}

// 7.0 passes and 7.5 does not. Infinity equals its own floor, so the finite test is what rejects
// it.
bool isWholeNumber(double d) {
    return std::isfinite(d) && std::floor(d) == d;
}

} // namespace

bool isLowerHexSHA256(const QString& text) {
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

namespace {

// The stored UUID form: 36 characters, hexadecimal digits of either case
// with the four dashes in their places (QUuid would also take braces).
template <typename Char>
std::optional<QUuid> uuidFromUnits(const Char* at, qsizetype size) {
    // The length test protects the reads below: the groups and dashes advance `at` by exactly
    // 8+1+4+1+4+1+4+1+12 = 36 units, whatever the units contain.
    if (size != 36)
        return std::nullopt;
    bool ok = true;
    // Reads `digits` units as one number, first digit highest: "7f" gives 7, then 7 * 16 + 15 =
    // 127. A bad unit only clears `ok` and the reading goes on, so the result means nothing until
    // `ok` is tested at the end.
    const auto hex = [&at, &ok](int digits) {
        quint64 value = 0;
        for (int i = 0; i < digits; ++i) {
            // Widening keeps the whole unit, so U+0130 stays 0x130 and is not cut down to 0x30,
            // the digit '0'.
            const auto c = static_cast<char32_t>(*at++);
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                ok = false;
            value = (value << 4) | digit;
        }
        return value;
    };
    const auto dash = [&at, &ok] {
        // The unit is consumed before `ok` is looked at; joining both in one `&&` with `ok` first
        // would stop advancing after an error.
        const bool isDash = *at++ == '-';
        ok = ok && isDash;
    };
    // These calls share `at`, so each stays a statement of its own: as arguments of one
    // constructor call their order would not be fixed.
    const auto data1 = static_cast<uint>(hex(8));
    dash();
    const auto data2 = static_cast<ushort>(hex(4));
    dash();
    const auto data3 = static_cast<ushort>(hex(4));
    dash();
    const quint64 data4Head = hex(4);
    dash();
    const quint64 data4Tail = hex(12);
    if (!ok)
        return std::nullopt;
    // The fourth group supplies the first two of the eight trailing bytes, high byte first: "a1b2"
    // becomes 0xa1, 0xb2. The last group supplies the other six, from bit 40 downwards.
    return QUuid(data1, data2, data3, static_cast<uchar>(data4Head >> 8), static_cast<uchar>(data4Head),
                 static_cast<uchar>(data4Tail >> 40), static_cast<uchar>(data4Tail >> 32),
                 static_cast<uchar>(data4Tail >> 24), static_cast<uchar>(data4Tail >> 16),
                 static_cast<uchar>(data4Tail >> 8), static_cast<uchar>(data4Tail));
}

} // namespace

std::optional<QUuid> uuidFromText(const QString& text) {
    return uuidFromUnits(QStringView(text).utf16(), text.size());
}

std::optional<QUuid> uuidFromText(QByteArrayView text) {
    // A byte of a multi-byte character is neither a digit nor a dash, so the
    // bytes read as an id exactly when the text they encode does.
    return uuidFromUnits(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// A value of the wrong type is not absent here, although the lenient readers report it that way.
bool isAbsent(const QJsonObject& object, QStringView key) {
    return !present(object, key).has_value();
}

std::optional<QString> readString(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        wrongType(key, "string");
    return value->toString();
}

std::optional<bool> readBool(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        wrongType(key, "boolean");
    return value->toBool();
}

std::optional<double> readDouble(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        wrongType(key, "number");
    return value->toDouble();
}

std::optional<qint64> readInt64(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        wrongType(key, "integer");
    // Fractions are refused before the conversion: 7.0 goes on and reads as 7, while 7.5 throws.
    if (!isWholeNumber(value->toDouble()))
        wrongType(key, "integer");
    // Qt keeps integers that fit in 64 bits exactly; toInteger() answers
    // only for those.
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 n = value->toInteger(sentinel);
    // The sentinel is also a legal value, so the double decides. A stored -9223372036854775808
    // comes back equal to the sentinel with a matching double and is accepted; 1e19 also gives the
    // sentinel, but its double differs and it throws.
    if (n == sentinel && value->toDouble() != static_cast<double>(sentinel))
        wrongType(key, "integer");
    return n;
}

std::optional<quint64> readUInt64(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        wrongType(key, "unsigned integer");
    const double d = value->toDouble();
    if (!isWholeNumber(d) || d < 0)
        wrongType(key, "unsigned integer");
    // Negative numbers have already been refused, so -1 can only mean that the number does not fit
    // in qint64.
    const qint64 sentinel = -1;
    const qint64 n = value->toInteger(sentinel);
    if (n >= 0)
        return static_cast<quint64>(n);
    // Above qint64: only as exact as the double that holds it.
    if (d >= 18446744073709551616.0)
        wrongType(key, "unsigned integer");
    // The test against 2^64 keeps this cast defined. The largest double that gets here is
    // 18446744073709549568, which is 2^64 - 2048.
    return static_cast<quint64>(d);
}

std::optional<QUuid> readUuid(const QJsonObject& object, QStringView key) {
    const std::optional<QString> text = readString(object, key);
    if (!text)
        return std::nullopt;
    // Text of the wrong form is an error here and not absence, so the two empty optionals in this
    // function lead to different results.
    const std::optional<QUuid> id = uuidFromText(*text);
    if (!id)
        wrongType(key, "UUID");
    return id;
}

std::optional<QJsonObject> readObject(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        wrongType(key, "object");
    return value->toObject();
}

std::optional<QJsonArray> readArray(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        wrongType(key, "array");
    return value->toArray();
}

std::optional<QByteArray> readBase64(const QJsonObject& object, QStringView key) {
    const std::optional<QString> text = readString(object, key);
    if (!text)
        return std::nullopt;
    // With this option a stray character, such as a space, fails the whole value; the default
    // decoding would skip it and return the rest. An empty string decodes to an empty array, which
    // counts as present.
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        wrongType(key, "base64");
    return *decoded;
}

std::optional<QString> lenientString(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    return value && value->isString() ? std::optional<QString>(value->toString()) : std::nullopt;
}

std::optional<bool> lenientBool(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    return value && value->isBool() ? std::optional<bool>(value->toBool()) : std::nullopt;
}

std::optional<double> lenientDouble(const QJsonObject& object, QStringView key) {
    const auto value = present(object, key);
    return value && value->isDouble() ? std::optional<double>(value->toDouble()) : std::nullopt;
}

// Borrows the strict reader's checks, so a wrong type, a fraction and a number out of range all
// come back as absent.
std::optional<qint64> lenientInt64(const QJsonObject& object, QStringView key) {
    try {
        return readInt64(object, key);
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

// Neither step throws: `lenientString()` drops other types and `uuidFromText()` drops malformed
// text.
std::optional<QUuid> lenientUuid(const QJsonObject& object, QStringView key) {
    const std::optional<QString> text = lenientString(object, key);
    return text ? uuidFromText(*text) : std::nullopt;
}

// The two failures stay distinguishable by their problem text: "missing" for an absent or null
// value, "expected string" for another type. An empty string is present and is returned.
QString requireString(const QJsonObject& object, QStringView key) {
    std::optional<QString> value = readString(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

QUuid requireUuid(const QJsonObject& object, QStringView key) {
    const std::optional<QUuid> value = readUuid(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

double requireDouble(const QJsonObject& object, QStringView key) {
    const std::optional<double> value = readDouble(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

qint64 requireInt64(const QJsonObject& object, QStringView key) {
    const std::optional<qint64> value = readInt64(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

QString uuidText(const QUuid& id) {
    // `writeUuid()` writes 36 characters and no terminating zero, so the length has to be passed
    // on explicitly.
    char text[36];
    StoredJsonText::writeUuid(text, id);
    return QString::fromLatin1(text, 36);
}

QString uuidFileNameText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toLower();
}

void put(QJsonObject& object, QStringView key, const QString& value) { object.insert(key, value); }
// A bare character literal as the value would select this overload, because a pointer converts to
// bool ahead of any conversion to QString; text has to be passed as a QString.
void put(QJsonObject& object, QStringView key, bool value) { object.insert(key, value); }
void put(QJsonObject& object, QStringView key, double value) { object.insert(key, value); }
void put(QJsonObject& object, QStringView key, qint64 value) { object.insert(key, value); }
void put(QJsonObject& object, QStringView key, quint64 value) {
    // Values up to 9223372036854775807 are stored exactly as integers. Larger ones are rounded to
    // a double: 9223372036854775809 is stored as 9223372036854775808.
    if (value <= static_cast<quint64>(std::numeric_limits<qint64>::max()))
        object.insert(key, static_cast<qint64>(value));
    else
        object.insert(key, static_cast<double>(value));
}
void put(QJsonObject& object, QStringView key, const QUuid& value) { object.insert(key, uuidText(value)); }
void put(QJsonObject& object, QStringView key, const QJsonObject& value) { object.insert(key, value); }
void put(QJsonObject& object, QStringView key, const QJsonArray& value) { object.insert(key, value); }
void putBase64(QJsonObject& object, QStringView key, const QByteArray& value) {
    object.insert(key, QString::fromLatin1(value.toBase64()));
}

std::optional<QJsonObject> parseObject(const QByteArray& json) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON with an array at the top is refused as well. Empty input is a parse error and
    // ends here too.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace StoredJson
