#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringView>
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
// surrogate, text after the object) `read` gives none, so that the caller
// parses the text with Qt as before and gets its exact result or error.
// Nested objects and arrays are parsed by Qt from their own text.
class PlainJsonRow {
public:
    struct Member {
        QByteArrayView key;
        // The value of a string member; `value` stays undefined then.
        std::optional<QString> string;
        QJsonValue value = QJsonValue::Undefined;
    };

    static std::optional<PlainJsonRow> read(QByteArrayView text);

    // The member of that key, or null when there is none. Keys are compared as ASCII.
    const Member* find(QStringView key) const;

private:
    QVarLengthArray<Member, 24> m_members;
};
