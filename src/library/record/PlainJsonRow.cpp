/*
 * Splits the text of one JSON object into its members in a single forward pass. PlainJsonRow::read
 * walks the members and picks a reader by the first character of each value; the readers share one
 * Cursor and, on success, leave it just past what they consumed. Any failure abandons the whole
 * row, so no partial row is returned and the cursor's position no longer matters. Afterwards find
 * looks members up by key.
 */
#include "library/record/PlainJsonRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The unread part of the text, from `at` up to but not including `end`. The text need not end in a
// null byte, so each read has to be checked against `end` first.
struct Cursor {
    const char* at;
    const char* end;

    void skipWhitespace() {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
    }
    // Skips whitespace even when the character does not match, so a caller may try one character
    // and then another, as read does with ',' and '}'.
    bool take(char c) {
        skipWhitespace();
        if (at == end || *at != c)
            return false;
        ++at;
        return true;
    }
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The string whose opening quote was just taken, up to its closing quote.
std::optional<QString> readString(Cursor& in) {
    const char* const start = in.at;
    bool escaped = false;
    // The first pass only finds the closing quote and notes whether there are escapes. A string
    // without any is converted in one piece below.
    while (in.at < in.end && *in.at != '"') {
        const auto c = static_cast<unsigned char>(*in.at);
        // JSON allows control characters in a string only as escapes.
        if (c < 0x20)
            return std::nullopt;
        if (c == '\\') {
            escaped = true;
            // Steps over the escaped character too, so that \" does not end the string.
            if (++in.at == in.end)
                return std::nullopt;
        }
        ++in.at;
    }
    if (in.at == in.end)
        return std::nullopt;
    const QByteArrayView raw(start, in.at - start);
    ++in.at;
    if (!escaped)
        return raw.isValidUtf8() ? std::optional<QString>(QString::fromUtf8(raw)) : std::nullopt;

    // The escapes are decoded between runs of plain text, each run as UTF-8.
    QString text;
    text.reserve(raw.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\')
            continue;
        const QByteArrayView run = raw.sliced(runStart, i - runStart);
        if (!run.isValidUtf8())
            return std::nullopt;
        text += QString::fromUtf8(run);
        // Cannot run past the end, because the first pass accepted a backslash only with a
        // character after it.
        const char kind = raw[++i];
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            text += QLatin1Char(kind);
            break;
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'u': {
            if (i + 4 >= raw.size())
                return std::nullopt;
            char16_t unit = 0;
            for (int d = 1; d <= 4; ++d) {
                const int digit = hexDigit(raw[i + d]);
                if (digit < 0)
                    return std::nullopt;
                unit = static_cast<char16_t>(unit * 16 + digit);
            }
            // Surrogates and U+0000 are left to Qt's own reading.
            if (unit == 0 || QChar::isSurrogate(unit))
                return std::nullopt;
            text += QChar(unit);
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
        runStart = i + 1;
    }
    const QByteArrayView run = raw.sliced(runStart);
    if (!run.isValidUtf8())
        return std::nullopt;
    text += QString::fromUtf8(run);
    return text;
}

// A number as JSON writes it: a 64-bit integer where it is one without a
// fraction or exponent, otherwise a normal (or zero) double.
std::optional<QJsonValue> readNumber(Cursor& in) {
    const char* const start = in.at;
    const char* p = in.at;
    if (p < in.end && *p == '-')
        ++p;
    if (p == in.end || *p < '0' || *p > '9')
        return std::nullopt;
    // A leading zero must stand alone: 0 and 0.5 pass, 01 does not.
    if (*p == '0' && p + 1 < in.end && p[1] >= '0' && p[1] <= '9')
        return std::nullopt;
    while (p < in.end && *p >= '0' && *p <= '9')
        ++p;
    bool whole = true;
    if (p < in.end && *p == '.') {
        whole = false;
        const char* digits = ++p;
        while (p < in.end && *p >= '0' && *p <= '9')
            ++p;
        // At least one digit must follow the point, so "1." is refused; the exponent below has the
        // same rule.
        if (p == digits)
            return std::nullopt;
    }
    if (p < in.end && (*p == 'e' || *p == 'E')) {
        whole = false;
        ++p;
        if (p < in.end && (*p == '+' || *p == '-'))
            ++p;
        const char* digits = p;
        while (p < in.end && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            return std::nullopt;
    }
    in.at = p;
    if (whole) {
        qint64 n = 0;
        const auto [end, error] = std::from_chars(start, p, n);
        // An integer beyond 64 bits, such as 9223372036854775808, is refused and not rounded to a
        // double.
        if (error != std::errc() || end != p)
            return std::nullopt;
        return QJsonValue(n);
    }
    double d = 0;
    const auto [end, error] = std::from_chars(start, p, d);
    if (error != std::errc() || end != p)
        return std::nullopt;
    // A value too small for a normal double, such as 1e-310, is refused here if the conversion did
    // not already report it as out of range.
    const int kind = std::fpclassify(d);
    if (kind != FP_NORMAL && kind != FP_ZERO)
        return std::nullopt;
    return QJsonValue(d);
}

// Does not look at what follows the word. In "truex" the word is taken, and read then fails
// because neither ',' nor '}' comes next.
bool takeWord(Cursor& in, const char* word) {
    const auto length = static_cast<qsizetype>(std::strlen(word));
    if (in.end - in.at < length || std::memcmp(in.at, word, static_cast<std::size_t>(length)) != 0)
        return false;
    in.at += length;
    return true;
}

// An object or array value: its extent found by its brackets outside
// strings, then parsed by Qt from that text alone.
std::optional<QJsonValue> readNested(Cursor& in) {
    const char* const start = in.at;
    int depth = 0;
    bool inString = false;
    for (; in.at < in.end; ++in.at) {
        const char c = *in.at;
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string. At the end
            // of the text this can move the cursor past `end`, which the check after the loop
            // covers.
            if (c == '\\')
                ++in.at;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Both bracket kinds share one depth, so a mismatch like [} still closes here; Qt's
            // parser then rejects it.
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            ++in.at;
            break;
        }
    }
    if (depth != 0 || in.at > in.end)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(start, in.at - start), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Limits keys to ASCII without escapes, which lets find compare each byte directly with a UTF-16
// unit.
bool isPlainKey(QByteArrayView key) {
    for (const char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 || c == '\\')
            return false;
    return true;
}

} // namespace

std::optional<PlainJsonRow> PlainJsonRow::read(QByteArrayView text) {
    Cursor in{text.data(), text.data() + text.size()};
    PlainJsonRow row;
    if (!in.take('{'))
        return std::nullopt;
    // The empty object is handled before the loop because the loop requires a member. For the same
    // reason a trailing comma, as in {"a":1,}, is refused.
    if (in.take('}')) {
        in.skipWhitespace();
        return in.at == in.end ? std::optional(std::move(row)) : std::nullopt;
    }
    for (;;) {
        if (!in.take('"'))
            return std::nullopt;
        const char* const keyStart = in.at;
        while (in.at < in.end && *in.at != '"')
            ++in.at;
        if (in.at == in.end)
            return std::nullopt;
        Member member;
        member.key = QByteArrayView(keyStart, in.at - keyStart);
        ++in.at;
        if (!isPlainKey(member.key) || !in.take(':'))
            return std::nullopt;
        // A repeated key refuses the whole row, so find never has to choose between two values.
        // Each key is compared with all earlier ones, which makes the cost grow with the square of
        // the member count.
        for (const Member& seen : row.m_members)
            if (seen.key == member.key)
                return std::nullopt;
        in.skipWhitespace();
        if (in.at == in.end)
            return std::nullopt;
        const char c = *in.at;
        std::optional<QJsonValue> value;
        // Strings go into `member.string` and all other kinds into `member.value`, so code using a
        // member must check `string` first.
        if (c == '"') {
            ++in.at;
            member.string = readString(in);
            if (!member.string)
                return std::nullopt;
        } else if (c == '{' || c == '[') {
            value = readNested(in);
        } else if (c == 't') {
            value = takeWord(in, "true") ? std::optional(QJsonValue(true)) : std::nullopt;
        } else if (c == 'f') {
            value = takeWord(in, "false") ? std::optional(QJsonValue(false)) : std::nullopt;
        } else if (c == 'n') {
            value = takeWord(in, "null") ? std::optional(QJsonValue(QJsonValue::Null)) : std::nullopt;
        } else {
            // Any other character lands here too; readNumber refuses whatever does not start with
            // a digit or a minus sign.
            value = readNumber(in);
        }
        if (!member.string) {
            if (!value)
                return std::nullopt;
            member.value = std::move(*value);
        }
        row.m_members.append(std::move(member));
        if (in.take(','))
            continue;
        if (!in.take('}'))
            return std::nullopt;
        // Only whitespace may follow the closing brace; further text refuses the row.
        in.skipWhitespace();
        return in.at == in.end ? std::optional(std::move(row)) : std::nullopt;
    }
}

// A linear, case-sensitive search. The pointer refers to the row's own member, so it must not be
// used after the row is gone; null means the key is absent, while a stored JSON null is still
// found.
const PlainJsonRow::Member* PlainJsonRow::find(QStringView key) const {
    for (const Member& member : m_members) {
        if (member.key.size() != key.size())
            continue;
        qsizetype i = 0;
        while (i < key.size() && key[i].unicode() == static_cast<unsigned char>(member.key[i]))
            ++i;
        if (i == key.size())
            return &member;
    }
    return nullptr;
}
