/*
 * Wraps ICU's C regex interface behind a value type whose failures turn into plain results. A
 * pattern is compiled once into a shared, closed-on-last-release handle, and each search or
 * replacement clones that handle, binds the clone to its text and closes it on return. The shared
 * handle itself is never given a text, so concurrent calls have no search position in common. ICU
 * status codes stay inside: callers get false, zero, an empty or partial list, nothing, or their
 * text unchanged. The two escaping helpers build patterns and replacements from literal text
 * without calling ICU.
 */
#include "text/IcuRegex.h"

#include <unicode/uregex.h>

#include <vector>

namespace {

const UChar* utf16(QStringView text) {
    // An empty view may have no data; ICU wants a valid pointer even for no text.
    static const UChar kNothing = 0;
    return text.isEmpty() ? &kNothing : reinterpret_cast<const UChar*>(text.utf16());
}

// Owns the clone made for one call, so that each early return closes it. It may stay null when
// cloning fails.
struct Matcher {
    URegularExpression* regex = nullptr;
    ~Matcher() {
        if (regex)
            uregex_close(regex);
    }
};

} // namespace

// Owns the compiled expression, which the copies of an IcuRegex share; the last of them closes it.
struct IcuRegex::Compiled {
    URegularExpression* regex = nullptr;
    ~Compiled() {
        if (regex)
            uregex_close(regex);
    }
    // A matcher of its own for one use, set to the text; null on failure.
    URegularExpression* clone(QStringView text, Matcher& holder) const {
        // The clone is stored in the holder before the status is checked, so it is closed even if
        // setting the text fails. ICU does not copy the text: the view's characters must stay
        // alive and unchanged until the caller has finished with the matcher.
        UErrorCode status = U_ZERO_ERROR;
        holder.regex = uregex_clone(regex, &status);
        if (U_FAILURE(status))
            return nullptr;
        uregex_setText(holder.regex, utf16(text), static_cast<int32_t>(text.size()), &status);
        return U_FAILURE(status) ? nullptr : holder.regex;
    }
};

IcuRegex::IcuRegex(std::shared_ptr<const Compiled> compiled) : m_compiled(std::move(compiled)) {}

std::optional<IcuRegex> IcuRegex::compile(QStringView pattern, int flags) {
    // Flag bits are translated one by one, so this class's values need not equal ICU's, and
    // unknown bits are ignored.
    uint32_t icuFlags = 0;
    if (flags & caseInsensitive)
        icuFlags |= UREGEX_CASE_INSENSITIVE;
    if (flags & multiline)
        icuFlags |= UREGEX_MULTILINE;
    if (flags & dotMatchesAll)
        icuFlags |= UREGEX_DOTALL;
    if (flags & unicodeWordBoundaries)
        icuFlags |= UREGEX_UWORD;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    URegularExpression* regex =
        uregex_open(utf16(pattern), static_cast<int32_t>(pattern.size()), icuFlags, &parseError, &status);
    if (U_FAILURE(status)) {
        if (regex)
            uregex_close(regex);
        return std::nullopt;
    }
    // From here the shared object closes the expression; the failure path above has to do so
    // itself.
    auto compiled = std::make_shared<Compiled>();
    compiled->regex = regex;
    return IcuRegex(std::move(compiled));
}

bool IcuRegex::contains(QStringView text) const {
    Matcher holder;
    URegularExpression* regex = m_compiled->clone(text, holder);
    if (!regex)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = uregex_find(regex, 0, &status);
    return U_SUCCESS(status) && found;
}

// Counts without collecting positions. If ICU fails partway, the matches counted up to then are
// returned.
qsizetype IcuRegex::countMatches(QStringView text) const {
    Matcher holder;
    URegularExpression* regex = m_compiled->clone(text, holder);
    if (!regex)
        return 0;
    qsizetype count = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (uregex_findNext(regex, &status) && U_SUCCESS(status))
        ++count;
    return count;
}

QList<IcuRegex::Match> IcuRegex::matches(QStringView text) const {
    QList<Match> found;
    Matcher holder;
    URegularExpression* regex = m_compiled->clone(text, holder);
    if (!regex)
        return found;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = uregex_groupCount(regex, &status);
    // The status is tested before and after each step, as ICU calls do nothing once it holds a
    // failure. After an empty match ICU moves on by itself, so the loop still ends.
    while (U_SUCCESS(status) && uregex_findNext(regex, &status) && U_SUCCESS(status)) {
        Match match;
        const int32_t start = uregex_start(regex, 0, &status);
        const int32_t end = uregex_end(regex, 0, &status);
        match.start = start;
        match.length = end - start;
        for (int32_t group = 1; group <= groups; ++group) {
            // Group offsets count from the start of the text, not of the match. For (a)|(b) on
            // "b", group 1 gives {-1, 0} and group 2 gives {0, 1}.
            const int32_t groupStart = uregex_start(regex, group, &status);
            const int32_t groupEnd = uregex_end(regex, group, &status);
            match.groups.append(groupStart < 0 ? std::pair<qsizetype, qsizetype>{-1, 0}
                                               : std::pair<qsizetype, qsizetype>{groupStart, groupEnd - groupStart});
        }
        // A match whose offsets could not all be read is dropped; those before it are kept.
        if (U_FAILURE(status))
            break;
        found.append(std::move(match));
    }
    return found;
}

std::optional<qsizetype> IcuRegex::matchLengthAt(QStringView text, qsizetype position) const {
    // A position equal to the text's size is allowed, since a pattern may match empty at the end.
    if (position < 0 || position > text.size())
        return std::nullopt;
    Matcher holder;
    URegularExpression* regex = m_compiled->clone(text, holder);
    if (!regex)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = uregex_lookingAt(regex, static_cast<int32_t>(position), &status);
    if (U_FAILURE(status) || !found)
        return std::nullopt;
    const int32_t end = uregex_end(regex, 0, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // ICU's end offset counts from the start of the text: position 3 and end 5 give length 2. Zero
    // is a real, empty match, unlike no value.
    return end - position;
}

QString IcuRegex::replaceAll(QStringView text, QStringView replacement) const {
    Matcher holder;
    URegularExpression* regex = m_compiled->clone(text, holder);
    if (!regex)
        return text.toString();
    // First the length, then the text: ICU reports the size it needs.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = uregex_replaceAll(regex, utf16(replacement), static_cast<int32_t>(replacement.size()),
                                             nullptr, 0, &status);
    // The sizing call has no buffer, so overflow is its normal outcome and must not count as
    // failure.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text.toString();
    // One unit more than needed leaves room for ICU's terminating zero. Three times "well"
    // collapsed to one needs 4 units, so the buffer holds 5 and 4 are written.
    std::vector<UChar> buffer(static_cast<std::size_t>(needed) + 1);
    // The overflow status has to be cleared, or the second call would return at once without
    // writing.
    status = U_ZERO_ERROR;
    uregex_reset(regex, 0, &status);
    const int32_t written = uregex_replaceAll(regex, utf16(replacement), static_cast<int32_t>(replacement.size()),
                                              buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(buffer.data()), written);
}

// Turns "a.b" into "a\.b". Letters and digits are left alone because a backslash can give them a
// meaning, as in \d.
QString IcuRegex::escaped(QStringView literal) {
    QString pattern;
    // Each unit becomes at most two, so this reservation is enough.
    pattern.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        const char16_t u = c.unicode();
        const bool punctuation = (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') ||
                                 (u >= u'{' && u <= u'~');
        if (punctuation)
            pattern.append(u'\\');
        pattern.append(c);
    }
    return pattern;
}

// Without the backslash, "$5" would be read as a reference to group 5.
QString IcuRegex::escapedReplacement(QStringView literal) {
    QString replacement;
    replacement.reserve(literal.size() + 8);
    for (const QChar c : literal) {
        if (c == u'$' || c == u'\\')
            replacement.append(u'\\');
        replacement.append(c);
    }
    return replacement;
}
