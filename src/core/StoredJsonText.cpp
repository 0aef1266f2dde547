/*
 * Writes JSON text directly into a byte array, with Qt's own writer as the model for escapes,
 * numbers and key order. Strings pass through one escaping template, and the object it writes to
 * decides whether the bytes are stored, counted or compared. `Object` gathers finished value texts
 * in one buffer and records the range of each; `appendTo()` sorts those records by key, writes
 * them out and resets the object. Numbers that are not finite have no JSON form: the tree
 * functions return false and cut the output back, and `Object` sets a flag that makes `appendTo()`
 * return false.
 */
#include "core/StoredJsonText.h"

#include <QCborValue>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace StoredJsonText {
namespace {

char hexDigit(unsigned value) {
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

// Walks `value` as Qt's writer escapes it, quotes included, and gives each
// byte to `out.put`; one walk both writes a string and counts what it would
// write, so the two cannot disagree.
template <typename Out>
void escapeString(QStringView value, Out& out) {
    out.put('"');
    const char16_t* src = value.utf16();
    const char16_t* const end = src + value.size();
    const auto escaped = [&out](char16_t unit) {
        out.put('\\');
        out.put('u');
        out.put(hexDigit((unit >> 12) & 0xf));
        out.put(hexDigit((unit >> 8) & 0xf));
        out.put(hexDigit((unit >> 4) & 0xf));
        out.put(hexDigit(unit & 0xf));
    };
    const auto pair = [&out](char first, char second) {
        out.put(first);
        out.put(second);
    };
    while (src != end) {
        const char16_t unit = *src++;
        if (unit < 0x80) {
            switch (unit) {
            case u'"': pair('\\', '"'); break;
            case u'\\': pair('\\', '\\'); break;
            case u'/': pair('\\', '/'); break;
            case u'\b': pair('\\', 'b'); break;
            case u'\f': pair('\\', 'f'); break;
            case u'\n': pair('\\', 'n'); break;
            case u'\r': pair('\\', 'r'); break;
            case u'\t': pair('\\', 't'); break;
            default:
                if (unit < 0x20)
                    escaped(unit);
                else
                    out.put(static_cast<char>(unit));
            }
        } else if (unit < 0x800) {
            // Two-byte UTF-8: U+00E9 gives 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
            out.put(static_cast<char>(0xc0 | (unit >> 6)));
            out.put(static_cast<char>(0x80 | (unit & 0x3f)));
        } else if (unit < 0xd800 || unit > 0xdfff) {
            out.put(static_cast<char>(0xe0 | (unit >> 12)));
            out.put(static_cast<char>(0x80 | ((unit >> 6) & 0x3f)));
            out.put(static_cast<char>(0x80 | (unit & 0x3f)));
        } else if (unit < 0xdc00 && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
            // Joins a surrogate pair and consumes its second half. 0xD83D 0xDE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600, written as the four bytes f0 9f 98 80.
            const char32_t code = 0x10000 + ((char32_t(unit) - 0xd800) << 10) + (char32_t(*src++) - 0xdc00);
            out.put(static_cast<char>(0xf0 | (code >> 18)));
            out.put(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
            out.put(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.put(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            escaped(unit);
        }
    }
    out.put('"');
}

// Makes room for `extra` more bytes at the end of `out` and returns where
// they start; the caller cuts back to what it wrote.
char* grow(QByteArray& out, qsizetype extra) {
    const qsizetype size = out.size();
    // Growing to at least twice the capacity keeps a long run of small appends from copying the
    // buffer each time.
    if (out.capacity() < size + extra)
        out.reserve(std::max(size + extra, 2 * out.capacity()));
    out.resize(size + extra);
    return out.data() + size;
}

// `write` gets the room's two ends and returns the end of what it wrote. `most` has to be a true
// upper bound, since the writers for strings and UUIDs do not look at the end pointer.
template <typename Digits>
void appendWritten(QByteArray& out, qsizetype most, Digits write) {
    const qsizetype start = out.size();
    char* const begin = grow(out, most);
    out.resize(start + (write(begin, begin + most) - begin));
}

// Declared ahead because values, objects and arrays call one another for nested trees.
bool appendValue(QByteArray& out, const QJsonValue& value);

template <typename Items, typename Item>
bool appendItems(QByteArray& out, char open, char close, const Items& items, Item item) {
    out.append(open);
    bool first = true;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        // Stops at once and leaves an unclosed fragment in `out`; `appendWhole()` removes it at
        // the outermost level.
        if (!item(it))
            return false;
    }
    out.append(close);
    return true;
}

bool appendObject(QByteArray& out, const QJsonObject& object) {
    return appendItems(out, '{', '}', object, [&out](QJsonObject::const_iterator it) {
        appendString(out, it.key());
        out.append(':');
        return appendValue(out, it.value());
    });
}

bool appendArray(QByteArray& out, const QJsonArray& array) {
    return appendItems(out, '[', ']', array, [&out](QJsonArray::const_iterator it) { return appendValue(out, *it); });
}

bool appendValue(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return true;
    case QJsonValue::Double: {
        // Qt holds a number as an integer or a double and writes each its
        // own way; only the CBOR form tells which it holds.
        const QCborValue number = QCborValue::fromJsonValue(value);
        if (number.isInteger()) {
            appendInteger(out, number.toInteger());
            return true;
        }
        const double d = number.toDouble();
        if (!std::isfinite(d))
            return false;
        out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
        return true;
    }
    case QJsonValue::String:
        appendString(out, value.toString());
        return true;
    case QJsonValue::Array:
        return appendArray(out, value.toArray());
    case QJsonValue::Object:
        return appendObject(out, value.toObject());
    // Covers null and undefined alike.
    default:
        out.append("null");
        return true;
    }
}

template <typename Tree, typename Append>
bool appendWhole(QByteArray& out, const Tree& tree, Append append) {
    // Remembering the old size lets a failure deep in the tree undo everything written for it,
    // while text that was already in `out` stays.
    const qsizetype start = out.size();
    if (append(out, tree))
        return true;
    out.truncate(start);
    return false;
}

} // namespace

// Checks no bounds: the caller provides `stringSize(value)` bytes, or the worst case that
// `appendString()` reserves. Returns the position after the closing quote.
char* writeString(char* at, QStringView value) {
    struct Writer {
        char* at;
        void put(char byte) { *at++ = byte; }
    } writer{at};
    escapeString(value, writer);
    return writer.at;
}

qsizetype stringSize(QStringView value) {
    struct Counter {
        qsizetype size = 0;
        void put(char) { ++size; }
    } counter;
    escapeString(value, counter);
    return counter.size;
}

bool writesStringAs(QStringView value, QByteArrayView bytes) {
    struct Comparer {
        QByteArrayView bytes;
        qsizetype at = 0;
        bool same = true;
        void put(char byte) {
            // The bounds test comes before the index, and `at` keeps counting past the end. The
            // final size test therefore also refuses `bytes` that merely begin with the right
            // text.
            same = same && at < bytes.size() && bytes[at] == byte;
            ++at;
        }
    } comparer{bytes};
    escapeString(value, comparer);
    return comparer.same && comparer.at == bytes.size();
}

void appendString(QByteArray& out, QStringView value) {
    // The worst unit becomes a six-byte escape, and the quotes add two. For the two units "a" and
    // newline, 14 bytes are reserved, 5 are written and the rest is cut off.
    appendWritten(out, 6 * value.size() + 2, [value](char* begin, char*) { return writeString(begin, value); });
}

char* writeUuid(char* at, const QUuid& id) {
    const auto hex = [&at](quint64 value, int digits) {
        // Goes from the highest digit down, so leading zeros are kept: four digits use the shifts
        // 12, 8, 4 and 0, and 0x2a becomes "002A".
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            const unsigned digit = (value >> shift) & 0xf;
            *at++ = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        }
    };
    hex(id.data1, 8);
    *at++ = '-';
    hex(id.data2, 4);
    *at++ = '-';
    hex(id.data3, 4);
    *at++ = '-';
    // The first two bytes of `data4` form the fourth group; the other six follow as the twelve
    // digits of the last.
    hex((quint64(id.data4[0]) << 8) | id.data4[1], 4);
    *at++ = '-';
    for (int i = 2; i < 8; ++i)
        hex(id.data4[i], 2);
    return at;
}

// Expects a finite value, which `Object::put()` checks first. 5.0 is written as "5", and negative
// zero as "0" because the integer cast drops its sign.
void appendNumber(QByteArray& out, double value) {
    // Qt keeps a whole number up to 2^53 as an integer, which it writes
    // without an exponent; every other number in its shortest form.
    if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0)
        appendInteger(out, static_cast<qint64>(value));
    else
        out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void appendInteger(QByteArray& out, qint64 value) {
    // `digits10` is 18, so this reserves 20 bytes, just enough for the longest value,
    // -9223372036854775808, with its sign and 19 digits.
    appendWritten(out, std::numeric_limits<qint64>::digits10 + 2,
                  [value](char* begin, char* end) { return std::to_chars(begin, end, value).ptr; });
}

bool appendTree(QByteArray& out, const QJsonObject& object) {
    return appendWhole(out, object, appendObject);
}

bool appendTree(QByteArray& out, const QJsonArray& array) {
    return appendWhole(out, array, appendArray);
}

void Object::add(QStringView key, qsizetype from) {
    // Has to run after the value's text was appended, as the buffer's current size becomes the end
    // of the range. Putting "x" and then true leaves `"x"true` in the buffer with the ranges 0 to
    // 3 and 3 to 7.
    m_fields.append({key, from, m_values.size()});
}

void Object::put(QStringView key, const QString& value) {
    const qsizetype from = m_values.size();
    appendString(m_values, value);
    add(key, from);
}

void Object::put(QStringView key, bool value) {
    const qsizetype from = m_values.size();
    m_values.append(value ? "true" : "false");
    add(key, from);
}

void Object::put(QStringView key, double value) {
    if (!std::isfinite(value)) {
        // One such number rejects the whole object: later puts still work, but `appendTo()` will
        // write nothing.
        m_notFinite = true;
        return;
    }
    const qsizetype from = m_values.size();
    appendNumber(m_values, value);
    add(key, from);
}

void Object::put(QStringView key, qint64 value) {
    const qsizetype from = m_values.size();
    appendInteger(m_values, value);
    add(key, from);
}

void Object::put(QStringView key, quint64 value) {
    // As StoredJson stores it: beyond qint64 as a double.
    if (value <= static_cast<quint64>(std::numeric_limits<qint64>::max()))
        put(key, static_cast<qint64>(value));
    else
        put(key, static_cast<double>(value));
}

void Object::put(QStringView key, const QUuid& value) {
    const qsizetype from = m_values.size();
    // 36 characters and two quotes. Digits and dashes need no escaping, so the string walk is
    // skipped.
    appendWritten(m_values, 38, [&value](char* begin, char*) {
        *begin = '"';
        char* const end = writeUuid(begin + 1, value);
        *end = '"';
        return end + 1;
    });
    add(key, from);
}

template <typename Tree>
void Object::putTree(QStringView key, const Tree& value) {
    const qsizetype from = m_values.size();
    // On failure `appendTree()` has already cut `m_values` back, so no field is recorded and no
    // stray bytes remain.
    if (!appendTree(m_values, value)) {
        m_notFinite = true;
        return;
    }
    add(key, from);
}

void Object::put(QStringView key, const QJsonObject& value) {
    putTree(key, value);
}

void Object::put(QStringView key, const QJsonArray& value) {
    putTree(key, value);
}

void Object::putBase64(QStringView key, const QByteArray& value) {
    // Takes the string path, so each '/' of the base64 text is written as `\/`.
    put(key, QString::fromLatin1(value.toBase64()));
}

// Adds either the complete object or nothing to `out`, and empties this object in both cases, so
// it can be filled again.
bool Object::appendTo(QByteArray& out) {
    const bool finite = !m_notFinite;
    if (finite) {
        // Qt's object keeps its members sorted by key; a record has a few
        // dozen at most.
        std::sort(m_fields.begin(), m_fields.end(),
                  [](const Field& a, const Field& b) { return a.key.compare(b.key) < 0; });
        out.append('{');
        // Only the records were sorted; the value texts stay in the order they were put and are
        // picked out by range. Repeated keys are not merged, so a caller puts each key once.
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            const Field& field = m_fields[i];
            if (i > 0)
                out.append(',');
            appendString(out, field.key);
            out.append(':');
            out.append(QByteArrayView(m_values).sliced(field.from, field.to - field.from));
        }
        out.append('}');
    }
    m_fields.clear();
    // `resize(0)` keeps the allocated buffer for the next record, which `clear()` would release.
    m_values.resize(0);
    m_notFinite = false;
    return finite;
}

} // namespace StoredJsonText
