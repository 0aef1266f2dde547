/*
 * Turns one line of bytes into a JSON object and an object back into compact text, with checks on
 * both sides that Qt leaves out. Reading tests the bytes before the parser sees them; writing
 * walks the whole value tree before any text is produced. Both directions report failure as none
 * and keep no state between calls.
 */
#include "api/protocol/LocalApiJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

#include <cmath>

namespace {

// Declared ahead because the array and object forms call it for their elements while it calls them
// in turn.
bool holdsOnlyFiniteNumbers(const QJsonValue& value);

bool holdsOnlyFiniteNumbers(const QJsonArray& array) {
    for (const QJsonValue& element : array) {
        if (!holdsOnlyFiniteNumbers(element))
            return false;
    }
    return true;
}

bool holdsOnlyFiniteNumbers(const QJsonObject& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!holdsOnlyFiniteNumbers(it.value()))
            return false;
    }
    return true;
}

bool holdsOnlyFiniteNumbers(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array:
        return holdsOnlyFiniteNumbers(value.toArray());
    case QJsonValue::Object:
        return holdsOnlyFiniteNumbers(value.toObject());
    default:
        return true;
    }
}

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is deferred until the result becomes a QString, so the error flag has a meaning
    // only after this line. Stateless makes a sequence cut off at the end count as an error.
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

} // namespace

std::optional<QJsonObject> LocalApiJson::parseObject(QByteArrayView line) {
    if (!isValidUtf8(line))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QByteArray> LocalApiJson::writeCompact(const QJsonObject& object) {
    if (!holdsOnlyFiniteNumbers(object))
        return std::nullopt;
    // A solidus can only stand inside a string of the compact form, so
    // escaping every one of them keeps the rest of the text as it is.
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    text.replace("/", "\\/");
    return text;
}
