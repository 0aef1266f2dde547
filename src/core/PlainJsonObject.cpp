/*
 * Reads a JSON object in one pass without building a tree. read() notes for each member its key,
 * its kind and either the scalar value or a view of the raw text, and gives up on anything it does
 * not consider plain. The views point into the caller's text, which must therefore outlive the
 * object and whatever is read from it as a view. Strings are decoded and nested values parsed only
 * on request. The StoredJson readers on top return nothing for an absent or null member and throw
 * NotPlain for a kind they do not take.
 */
#include "core/PlainJsonObject.h"

#include "core/StoredJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Deeper than any stored record nests; a deeper value is left to Qt.
constexpr int kMostDepth = 32;

// A position in text that need not end in a null byte: `end` is one past the last byte, so `at`
// has to be compared with it before it is dereferenced.
struct Cursor {
    const char* at;
    const char* end;

    void skipWhitespace() {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
    }
    // A failed take may still have moved past whitespace but never past another character, so a
    // caller can go on to try a different one.
    bool take(char c) {
        skipWhitespace();
        if (at == end || *at != c)
            return false;
        ++at;
        return true;
    }
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of the four hexadecimal digits at `digits`, or -1.
int unitOf(const char* digits) {
    // The caller guarantees four readable bytes. "00e9" builds up 0, 0, 14 and then 14 * 16 + 9 =
    // 233.
    int unit = 0;
    for (int d = 0; d < 4; ++d) {
        const int digit = hexValue(digits[d]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// A string's text between its quotes, checked to be plain.
struct StringText {
    // Still in its source form, backslashes included; decodeString needs `escaped` to know whether
    // it can convert the bytes in one go.
    QByteArrayView raw;
    bool escaped = false;
};

// The string whose opening quote was just taken, up to its closing quote:
// valid UTF-8 without raw control characters, with escapes JSON knows, and
// no escaped surrogate or U+0000 (those are left to Qt's own reading).
std::optional<StringText> scanString(Cursor& in) {
    const char* const start = in.at;
    bool escaped = false;
    for (;;) {
        // Eight bytes at a time while none is a quote, a backslash or a
        // control character (a byte of a multi-byte character is none).
        constexpr quint64 kOnes = 0x0101010101010101;
        constexpr quint64 kHighs = 0x8080808080808080;
        while (in.end - in.at >= 8) {
            quint64 word = 0;
            std::memcpy(&word, in.at, sizeof word);
            // The exclusive or turns a searched byte into zero. Subtracting one from zero then
            // sets the byte's high bit, and the `& ~` drops bytes that had it set already. For a
            // quote, 0x22 becomes 0x00, then 0xFF, and leaves 0x80. Control characters are found
            // likewise by subtracting 0x20. A borrow can mark a neighbouring byte too, but only
            // when a real match lies below it, so zero still means that no byte matched.
            const quint64 quotes = word ^ (kOnes * '"');
            const quint64 backslashes = word ^ (kOnes * '\\');
            const quint64 special = (((word - kOnes * 0x20) & ~word) | ((quotes - kOnes) & ~quotes) |
                                     ((backslashes - kOnes) & ~backslashes)) &
                                    kHighs;
            // Which byte matched is not worked out here; the code below goes on byte by byte, and
            // the outer loop returns to whole words after each one.
            if (special)
                break;
            in.at += 8;
        }
        // Running out of text and reaching the closing quote both leave the loop; the check after
        // it tells them apart.
        if (in.at == in.end || *in.at == '"')
            break;
        const auto c = static_cast<unsigned char>(*in.at);
        if (c < 0x20)
            return std::nullopt;
        if (c == '\\') {
            escaped = true;
            if (++in.at == in.end)
                return std::nullopt;
            switch (*in.at) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u': {
                // `at` is on the letter u, so five bytes must remain: with four there would be
                // only three digits.
                if (in.end - in.at <= 4)
                    return std::nullopt;
                const int unit = unitOf(in.at + 1);
                // The comparison covers both the -1 of a bad digit and U+0000.
                if (unit <= 0 || QChar::isSurrogate(static_cast<char32_t>(unit)))
                    return std::nullopt;
                // Stops on the last digit, because the shared increment at the end of the loop
                // steps over it.
                in.at += 4;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        ++in.at;
    }
    if (in.at == in.end)
        return std::nullopt;
    const QByteArrayView raw(start, in.at - start);
    // Moves past the closing quote, so the caller continues with whatever follows the string.
    ++in.at;
    // The escapes are ASCII, so the text is valid UTF-8 exactly when each run
    // between them is.
    if (!raw.isValidUtf8())
        return std::nullopt;
    return StringText{raw, escaped};
}

// The text of a string scanString checked; the escapes are decoded between
// runs of plain text, each run as UTF-8.
QString decodeString(const StringText& string) {
    const QByteArrayView raw = string.raw;
    if (!string.escaped)
        return QString::fromUtf8(raw);
    QString text;
    // An upper bound: UTF-8 takes at least one byte for each UTF-16 unit, and each escape is
    // longer than what it stands for.
    text.reserve(raw.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\')
            continue;
        // Flushes the plain run before the escape. For a\nb the run "a" is added, then the line
        // feed, and the next run starts at index 3 with "b".
        text += QString::fromUtf8(raw.sliced(runStart, i - runStart));
        const char kind = raw[++i];
        switch (kind) {
        case 'b': text += u'\b'; break;
        case 'f': text += u'\f'; break;
        case 'n': text += u'\n'; break;
        case 'r': text += u'\r'; break;
        case 't': text += u'\t'; break;
        case 'u':
            // The digits were checked by scanString, so unitOf cannot return -1 here.
            text += QChar(static_cast<char16_t>(unitOf(raw.data() + i + 1)));
            i += 4;
            break;
        // A quote, a backslash and a slash stand for themselves.
        default: text += QLatin1Char(kind); break;
        }
        runStart = i + 1;
    }
    text += QString::fromUtf8(raw.sliced(runStart));
    return text;
}

// A number as JSON writes it: a 64-bit integer where it is one without a
// fraction or exponent, otherwise a normal (or zero) double.
bool readNumber(Cursor& in, PlainJsonObject::Member& member) {
    using Kind = PlainJsonObject::Member::Kind;
    const char* const start = in.at;
    const char* p = in.at;
    if (p < in.end && *p == '-')
        ++p;
    if (p == in.end || *p < '0' || *p > '9')
        return false;
    // JSON allows no leading zero, so 07 is refused while 0 and 0.7 pass.
    if (*p == '0' && p + 1 < in.end && p[1] >= '0' && p[1] <= '9')
        return false;
    while (p < in.end && *p >= '0' && *p <= '9')
        ++p;
    bool whole = true;
    if (p < in.end && *p == '.') {
        whole = false;
        const char* digits = ++p;
        while (p < in.end && *p >= '0' && *p <= '9')
            ++p;
        // A point needs at least one digit after it, so "1." is refused; the exponent has the same
        // rule.
        if (p == digits)
            return false;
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
            return false;
    }
    in.at = p;
    if (whole) {
        const auto [end, error] = std::from_chars(start, p, member.integer);
        member.kind = Kind::integer;
        // An integer beyond 64 bits, such as 9223372036854775808, fails here instead of being
        // rounded to a double.
        return error == std::errc() && end == p;
    }
    const auto [end, error] = std::from_chars(start, p, member.number);
    if (error != std::errc() || end != p)
        return false;
    const int kind = std::fpclassify(member.number);
    member.kind = Kind::number;
    // A subnormal result such as 1e-310 is refused along with the conversion errors above.
    return kind == FP_NORMAL || kind == FP_ZERO;
}

// What follows the word is not examined: "truex" passes here and fails in the caller, which next
// expects a comma or a closing bracket.
bool takeWord(Cursor& in, const char* word) {
    const auto length = static_cast<qsizetype>(std::strlen(word));
    if (in.end - in.at < length || std::memcmp(in.at, word, static_cast<std::size_t>(length)) != 0)
        return false;
    in.at += length;
    return true;
}

// A scalar value at `in`: true, false, null or a number.
bool readScalar(Cursor& in, PlainJsonObject::Member& member) {
    using Kind = PlainJsonObject::Member::Kind;
    // The caller must have made sure that a byte is left. Any character that starts no word goes
    // to readNumber, which refuses it unless it is a minus sign or a digit.
    switch (*in.at) {
    case 't':
        member.kind = Kind::boolean;
        member.boolean = true;
        return takeWord(in, "true");
    case 'f':
        member.kind = Kind::boolean;
        member.boolean = false;
        return takeWord(in, "false");
    case 'n':
        member.kind = Kind::null;
        return takeWord(in, "null");
    default:
        return readNumber(in, member);
    }
}

bool skipValue(Cursor& in, int depth);

// The members or elements of the object or array whose opening bracket was
// just taken, each checked by `item`, up to its closing bracket.
template <typename Item>
bool skipItems(Cursor& in, char close, Item item) {
    // Only an immediate closing bracket makes an empty list. After a comma an item is required, so
    // [1,] fails on the bracket that comes where the item should be.
    if (in.take(close))
        return true;
    do {
        if (!item())
            return false;
    } while (in.take(','));
    return in.take(close);
}

// Steps over the value at `in` (after any whitespace) when it is plain JSON
// in the sense of `read`; its keys may be any string, since a nested object
// read as a record goes through `read` again.
bool skipValue(Cursor& in, int depth) {
    in.skipWhitespace();
    if (in.at == in.end)
        return false;
    const char c = *in.at++;
    if (c == '"')
        return scanString(in).has_value();
    if (c == '{' || c == '[') {
        // Bounds the recursion. A member's value starts at depth 1, so 31 containers may nest
        // inside the outer object and the next one is refused.
        if (depth >= kMostDepth)
            return false;
        if (c == '[')
            return skipItems(in, ']', [&in, depth] { return skipValue(in, depth + 1); });
        return skipItems(in, '}', [&in, depth] {
            return in.take('"') && scanString(in) && in.take(':') && skipValue(in, depth + 1);
        });
    }
    // Gives back the byte that was looked at, since readScalar chooses its case by it. The value
    // read is dropped; only its validity counts.
    --in.at;
    PlainJsonObject::Member scalar;
    return readScalar(in, scalar);
}

// With ASCII keys free of escapes, one byte is one character, which lets find compare keys without
// decoding them.
bool isPlainKey(QByteArrayView key) {
    for (const char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 || c == '\\')
            return false;
    return true;
}

} // namespace

std::optional<PlainJsonObject> PlainJsonObject::read(QByteArrayView text) {
    Cursor in{text.data(), text.data() + text.size()};
    PlainJsonObject object;
    if (!in.take('{'))
        return std::nullopt;
    if (in.take('}')) {
        // Only whitespace may follow the closing brace; any other trailing text refuses the whole
        // input.
        in.skipWhitespace();
        return in.at == in.end ? std::optional(std::move(object)) : std::nullopt;
    }
    for (;;) {
        if (!in.take('"'))
            return std::nullopt;
        const char* const keyStart = in.at;
        // Stops at the first quote even if a backslash precedes it; such a key then contains the
        // backslash and isPlainKey refuses it.
        while (in.at < in.end && *in.at != '"')
            ++in.at;
        if (in.at == in.end)
            return std::nullopt;
        Member member;
        member.key = QByteArrayView(keyStart, in.at - keyStart);
        ++in.at;
        if (!isPlainKey(member.key) || !in.take(':'))
            return std::nullopt;
        // A repeated key refuses the object, so find never has to choose between two values.
        for (const Member& seen : object.m_members)
            if (seen.key == member.key)
                return std::nullopt;
        in.skipWhitespace();
        // readScalar reads its first byte unchecked, so the end of the text has to be caught here.
        if (in.at == in.end)
            return std::nullopt;
        const char c = *in.at;
        if (c == '"') {
            ++in.at;
            const std::optional<StringText> string = scanString(in);
            if (!string)
                return std::nullopt;
            member.kind = Member::Kind::string;
            member.text = string->raw;
            member.escaped = string->escaped;
        } else if (c == '{' || c == '[') {
            // Taken before the bracket is consumed, so the view holds both brackets and can be
            // handed to read or elementsOf as it is.
            const char* const start = in.at;
            if (!skipValue(in, 1))
                return std::nullopt;
            member.kind = Member::Kind::nested;
            member.text = QByteArrayView(start, in.at - start);
        } else if (!readScalar(in, member)) {
            return std::nullopt;
        }
        object.m_members.append(member);
        if (in.take(','))
            continue;
        // Without a comma the object has to close here. With one the loop demands another key,
        // which rules out a trailing comma.
        if (!in.take('}'))
            return std::nullopt;
        in.skipWhitespace();
        return in.at == in.end ? std::optional(std::move(object)) : std::nullopt;
    }
}

std::optional<QVarLengthArray<QByteArrayView, 8>> PlainJsonObject::elementsOf(QByteArrayView arrayText) {
    Cursor in{arrayText.data(), arrayText.data() + arrayText.size()};
    QVarLengthArray<QByteArrayView, 8> elements;
    if (!in.take('['))
        return std::nullopt;
    const bool closed = skipItems(in, ']', [&in, &elements] {
        in.skipWhitespace();
        // Whitespace is skipped first so that the view begins at the element itself; a string
        // element keeps its quotes.
        const char* const start = in.at;
        if (!skipValue(in, 1))
            return false;
        elements.append(QByteArrayView(start, in.at - start));
        return true;
    });
    in.skipWhitespace();
    if (!closed || in.at != in.end)
        return std::nullopt;
    return elements;
}

std::optional<QJsonValue> PlainJsonObject::Member::scalar() const {
    switch (kind) {
    case Kind::null: return QJsonValue(QJsonValue::Null);
    case Kind::boolean: return QJsonValue(boolean);
    case Kind::integer: return QJsonValue(integer);
    case Kind::number: return QJsonValue(number);
    // Strings and nested values are only views here, so they have no scalar form.
    default: return std::nullopt;
    }
}

QString PlainJsonObject::Member::string() const {
    return decodeString({text, escaped});
}

const PlainJsonObject::Member* PlainJsonObject::find(QStringView key) const {
    const auto matches = [key](const Member& member) {
        if (member.key.size() != key.size())
            return false;
        for (qsizetype i = 0; i < key.size(); ++i)
            if (key[i].unicode() != static_cast<unsigned char>(member.key[i]))
                return false;
        return true;
    };
    const qsizetype count = m_members.size();
    for (qsizetype n = 0; n < count; ++n) {
        // The search resumes after the previous match, so reading members in their stored order
        // finds each at the first try. With three members and m_next at 2 the order is 2, 0, 1.
        // m_next may equal count, which the remainder wraps to 0, and an empty object never
        // reaches the division.
        const qsizetype at = (m_next + n) % count;
        if (matches(m_members[at])) {
            // Written even though the method is const, so two threads must not search the same
            // object at once.
            m_next = at + 1;
            return &m_members[at];
        }
    }
    return nullptr;
}

namespace StoredJson {
namespace {

using Kind = PlainJsonObject::Member::Kind;

const PlainJsonObject::Member* presentMember(const PlainJsonObject& object, QStringView key) {
    const PlainJsonObject::Member* member = object.find(key);
    // A stored null is treated like an absent member, so optional readers return nothing for both.
    return member && member->kind != Kind::null ? member : nullptr;
}

const PlainJsonObject::Member* presentString(const PlainJsonObject& object, QStringView key) {
    const PlainJsonObject::Member* member = presentMember(object, key);
    if (member && member->kind != Kind::string)
        throw NotPlain{};
    return member;
}

// A present scalar as Qt gives it.
std::optional<QJsonValue> presentScalar(const PlainJsonObject& object, QStringView key) {
    const PlainJsonObject::Member* member = presentMember(object, key);
    if (!member)
        return std::nullopt;
    std::optional<QJsonValue> value = member->scalar();
    if (!value)
        throw NotPlain{};
    return value;
}

// A present nested value that opens with `open`.
std::optional<QByteArrayView> presentNested(const PlainJsonObject& object, QStringView key, char open) {
    const PlainJsonObject::Member* member = presentMember(object, key);
    if (!member)
        return std::nullopt;
    // A nested view starts with its bracket, so the first byte tells an object from an array.
    if (member->kind != Kind::nested || member->text.front() != open)
        throw NotPlain{};
    return member->text;
}

// A required value: an absent one is left to the tree, which names it.
template <typename T>
T required(std::optional<T> value) {
    if (!value)
        throw NotPlain{};
    return std::move(*value);
}

QJsonDocument parsed(QByteArrayView text) {
    QJsonParseError error{};
    // fromRawData wraps the bytes without copying them; they have to stay in place only while
    // fromJson runs.
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
    // The text was checked, so Qt refusing it is a reading of its own.
    if (error.error != QJsonParseError::NoError)
        throw NotPlain{};
    return document;
}

} // namespace

std::optional<QString> readString(const PlainJsonObject& object, QStringView key) {
    const PlainJsonObject::Member* member = presentString(object, key);
    return member ? std::optional(member->string()) : std::nullopt;
}

QString requireString(const PlainJsonObject& object, QStringView key) {
    return required(readString(object, key));
}

std::optional<bool> readBool(const PlainJsonObject& object, QStringView key) {
    const PlainJsonObject::Member* member = presentMember(object, key);
    if (!member)
        return std::nullopt;
    if (member->kind != Kind::boolean)
        throw NotPlain{};
    return member->boolean;
}

std::optional<double> readDouble(const PlainJsonObject& object, QStringView key) {
    const PlainJsonObject::Member* member = presentMember(object, key);
    if (!member)
        return std::nullopt;
    // A double without a fraction may be stored as 5, which was read as an integer, so both kinds
    // are accepted.
    if (member->kind == Kind::integer)
        return static_cast<double>(member->integer);
    if (member->kind != Kind::number)
        throw NotPlain{};
    return member->number;
}

double requireDouble(const PlainJsonObject& object, QStringView key) {
    return required(readDouble(object, key));
}

// The rarely stored kinds are read by StoredJson itself from an object of
// that one member.
std::optional<qint64> readInt64(const PlainJsonObject& object, QStringView key) {
    const std::optional<QJsonValue> value = presentScalar(object, key);
    // The scalar passes through a temporary object under the same key, so the range and type rules
    // stay those of the tree's reader.
    return value ? readInt64(QJsonObject{{key.toString(), *value}}, key) : std::nullopt;
}

std::optional<QUuid> readUuid(const PlainJsonObject& object, QStringView key) {
    const PlainJsonObject::Member* member = presentString(object, key);
    if (!member)
        return std::nullopt;
    const std::optional<QUuid> id =
        member->escaped ? uuidFromText(member->string()) : uuidFromText(member->text);
    if (!id)
        throw NotPlain{};
    return id;
}

QUuid requireUuid(const PlainJsonObject& object, QStringView key) {
    return required(readUuid(object, key));
}

std::optional<QByteArray> readBase64(const PlainJsonObject& object, QStringView key) {
    const std::optional<QString> text = readString(object, key);
    // Decoding to a string comes first, because Base64 text may contain slashes that were stored
    // as escapes.
    return text ? readBase64(QJsonObject{{key.toString(), *text}}, key) : std::nullopt;
}

std::optional<QJsonObject> readObject(const PlainJsonObject& object, QStringView key) {
    const std::optional<QByteArrayView> text = presentNested(object, key, '{');
    return text ? std::optional(parsed(*text).object()) : std::nullopt;
}

std::optional<QJsonArray> readArray(const PlainJsonObject& object, QStringView key) {
    const std::optional<QByteArrayView> text = presentNested(object, key, '[');
    return text ? std::optional(parsed(*text).array()) : std::nullopt;
}

namespace {

// A present nested value read by `read` from its text; NotPlain when it
// opens otherwise or does not read.
template <typename Read>
auto readNested(const PlainJsonObject& object, QStringView key, char open, Read read) -> decltype(read({})) {
    const std::optional<QByteArrayView> text = presentNested(object, key, open);
    if (!text)
        return std::nullopt;
    auto nested = read(*text);
    // The first pass accepted any string as a nested key, while read also refuses non-ASCII,
    // escaped and repeated keys, so text that was skipped successfully can still fail here.
    if (!nested)
        throw NotPlain{};
    return nested;
}

} // namespace

std::optional<PlainJsonObject> readPlainObject(const PlainJsonObject& object, QStringView key) {
    // The nested object views the same source text as its parent, not a copy, so it depends on
    // that text's lifetime too.
    return readNested(object, key, '{', &PlainJsonObject::read);
}

std::optional<QVarLengthArray<QByteArrayView, 8>> readPlainArray(const PlainJsonObject& object, QStringView key) {
    return readNested(object, key, '[', &PlainJsonObject::elementsOf);
}

} // namespace StoredJson
