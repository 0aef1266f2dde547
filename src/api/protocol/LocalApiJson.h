#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>

#include <optional>

// The local API's JSON rules on top of Qt's reader and writer. Qt writes "/"
// bare, NaN and infinities as null and accepts text that is not UTF-8; the
// protocol wants "\/", refuses non-finite numbers and reads only UTF-8. The
// record readers use StoredJson, whose integer rule (no fraction, inside 64
// bits) is the protocol's too.
namespace LocalApiJson {

// One JSON object from a line: valid UTF-8, one top-level object and
// nothing after it. None for anything else.
std::optional<QJsonObject> parseObject(QByteArrayView line);

// The compact form of an object, with every solidus escaped. None when the
// object holds a number that is not finite.
std::optional<QByteArray> writeCompact(const QJsonObject& object);

} // namespace LocalApiJson
