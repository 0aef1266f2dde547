#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QVarLengthArray>

#include <optional>

// The stored records' compact JSON text written without Qt's writer, byte
// for byte as Qt writes it, with every "/" escaped as "\/" as the library
// index has it. Any thread.
namespace StoredJsonText {

// A string as Qt's writer escapes it (quote, backslash and control
// characters, the short forms where JSON has them, else \u00xx; a surrogate
// without its partner as \uxxxx; everything else as UTF-8), quotes included.
// Writes at `at` and returns the end of what it wrote; at most six bytes for
// each UTF-16 unit and the two quotes.
char* writeString(char* at, QStringView value);
// The bytes writeString writes for `value`.
qsizetype stringSize(QStringView value);
// Whether `bytes` are what writeString writes for `value`; compared as it is
// escaped, nothing gathered.
bool writesStringAs(QStringView value, QByteArrayView bytes);
void appendString(QByteArray& out, QStringView value);

// The 36 upper-case characters StoredJson::uuidText gives, quotes not
// included. Returns the end.
char* writeUuid(char* at, const QUuid& id);

// A finite number as Qt writes the value StoredJson::put stores for it: a
// whole number up to 2^53 as an integer, every other in its shortest form.
void appendNumber(QByteArray& out, double value);
void appendInteger(QByteArray& out, qint64 value);

// The compact text of a value tree, or false (and `out` as it was) when it
// holds a number that is not finite, which Qt would write as null.
bool appendTree(QByteArray& out, const QJsonObject& object);
bool appendTree(QByteArray& out, const QJsonArray& array);

// A record's fields given to StoredJson::put as they go, written as the
// text of the QJsonObject those calls would build: its members in key order.
// Keys are ASCII, as every stored record's are. Reused from record to
// record, it keeps its buffers.
class Object {
public:
    void put(QStringView key, const QString& value);
    void put(QStringView key, bool value);
    void put(QStringView key, double value);
    void put(QStringView key, qint64 value);
    void put(QStringView key, quint64 value);
    void put(QStringView key, const QUuid& value);
    void put(QStringView key, const QJsonObject& value);
    void put(QStringView key, const QJsonArray& value);
    void putBase64(QStringView key, const QByteArray& value);

    // Appends the object and starts the next one; false (and `out` as it
    // was) when a number given was not finite.
    bool appendTo(QByteArray& out);

private:
    struct Field {
        QStringView key;
        qsizetype from = 0;
        qsizetype to = 0;
    };
    void add(QStringView key, qsizetype from);
    template <typename Tree>
    void putTree(QStringView key, const Tree& value);

    QVarLengthArray<Field, 24> m_fields;
    QByteArray m_values;
    bool m_notFinite = false;
};

} // namespace StoredJsonText

// The writers StoredJson::put offers for a QJsonObject, for the text form, so
// that one list of a record's fields serves both.
namespace StoredJson {
inline void put(StoredJsonText::Object& object, QStringView key, const QString& value) { object.put(key, value); }
inline void put(StoredJsonText::Object& object, QStringView key, bool value) { object.put(key, value); }
inline void put(StoredJsonText::Object& object, QStringView key, double value) { object.put(key, value); }
inline void put(StoredJsonText::Object& object, QStringView key, qint64 value) { object.put(key, value); }
inline void put(StoredJsonText::Object& object, QStringView key, quint64 value) { object.put(key, value); }
inline void put(StoredJsonText::Object& object, QStringView key, const QUuid& value) { object.put(key, value); }
inline void put(StoredJsonText::Object& object, QStringView key, const QJsonObject& value) { object.put(key, value); }
inline void put(StoredJsonText::Object& object, QStringView key, const QJsonArray& value) { object.put(key, value); }
inline void putBase64(StoredJsonText::Object& object, QStringView key, const QByteArray& value) {
    object.putBase64(key, value);
}
template <typename T>
void putOptional(StoredJsonText::Object& object, QStringView key, const std::optional<T>& value) {
    if (value)
        put(object, key, *value);
}
} // namespace StoredJson
