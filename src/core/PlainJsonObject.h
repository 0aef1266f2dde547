#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QVarLengthArray>

#include <optional>

// One JSON object's members read straight from its UTF-8 text, without the
// document tree Qt's parser builds (most of a large index's load went into
// that tree and into copying every string out of it again).
//
// It reads only a plain form: ASCII keys without escapes, each once, and
// values that mean exactly what Qt's parser makes of them. For anything else
// (a key with an escape or twice, invalid UTF-8, a raw control character, a
// number outside 64-bit integers that is not a normal double, an escaped
// surrogate, text after the object, nesting deeper than a stored record's)
// `read` gives none, so that the caller parses the text with Qt as before
// and gets its exact result or error. Nested objects and arrays are checked
// in the same plain form and kept as text, for the caller to read as plain
// objects or to have Qt parse. Any thread.
class PlainJsonObject {
public:
    struct Member {
        enum class Kind : quint8 { null, boolean, integer, number, string, nested };
        QByteArrayView key;
        // A string's text between its quotes as written (decoded when it is
        // read), or the whole text of an object or array.
        QByteArrayView text;
        Kind kind = Kind::null;
        // Whether a string's text holds escapes.
        bool escaped = false;
        bool boolean = false;
        qint64 integer = 0;
        double number = 0;

        // The value as Qt's parser would give it: none for a string or a
        // nested value.
        std::optional<QJsonValue> scalar() const;
        QString string() const;
    };

    static std::optional<PlainJsonObject> read(QByteArrayView text);
    // The texts of the elements of an array's text; none when it is not an
    // array in the plain form.
    static std::optional<QVarLengthArray<QByteArrayView, 8>> elementsOf(QByteArrayView arrayText);

    // The member of that key, or null when there is none. Keys are compared
    // as ASCII; a search starts after the last member found, since a record
    // is read in the order it was written.
    const Member* find(QStringView key) const;

private:
    QVarLengthArray<Member, 24> m_members;
    mutable qsizetype m_next = 0;
};

// StoredJson's readers over a plain object, so that a reader written against
// them reads a QJsonObject and a PlainJsonObject alike. Whatever they would
// not read as StoredJson reads the tree (a value of another type, a missing
// required key, an unknown enumeration text) throws NotPlain, and the caller
// then reads the text through Qt's tree, which gives its exact result or error.
namespace StoredJson {

struct NotPlain {};

std::optional<QString> readString(const PlainJsonObject& object, QStringView key);
QString requireString(const PlainJsonObject& object, QStringView key);
std::optional<bool> readBool(const PlainJsonObject& object, QStringView key);
std::optional<double> readDouble(const PlainJsonObject& object, QStringView key);
double requireDouble(const PlainJsonObject& object, QStringView key);
std::optional<qint64> readInt64(const PlainJsonObject& object, QStringView key);
std::optional<QUuid> readUuid(const PlainJsonObject& object, QStringView key);
QUuid requireUuid(const PlainJsonObject& object, QStringView key);
std::optional<QByteArray> readBase64(const PlainJsonObject& object, QStringView key);
// Nested values, parsed by Qt from their text.
std::optional<QJsonObject> readObject(const PlainJsonObject& object, QStringView key);
std::optional<QJsonArray> readArray(const PlainJsonObject& object, QStringView key);
// Nested values to be read plain: an object, and the texts of an array's
// elements (each to be read with PlainJsonObject::read).
std::optional<PlainJsonObject> readPlainObject(const PlainJsonObject& object, QStringView key);
std::optional<QVarLengthArray<QByteArrayView, 8>> readPlainArray(const PlainJsonObject& object, QStringView key);

template <typename Enum, typename FromRaw>
std::optional<Enum> readEnum(const PlainJsonObject& object, QStringView key, FromRaw fromRaw) {
    const std::optional<QString> raw = readString(object, key);
    if (!raw)
        return std::nullopt;
    const std::optional<Enum> value = fromRaw(QStringView(*raw));
    if (!value)
        throw NotPlain{};
    return value;
}

} // namespace StoredJson
