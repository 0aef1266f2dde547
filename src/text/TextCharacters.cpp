/*
 * Classifies, trims, splits, compares and case-maps text by Unicode scalar, with ICU supplying the
 * character data. Trimming runs through one shared loop that takes the scalar test as an argument,
 * and the spaces-and-tabs functions use the blank test, so both names give the same answer.
 * Functions that return QStringView hand out views into the caller's buffer, which must outlive
 * them, while those that return QString own their text. The two case mappings measure the result
 * first and then write into a buffer of that size.
 */
#include "text/TextCharacters.h"

#include "text/UnicodeNormalization.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

bool isWhitespaceScalar(char32_t scalar) {
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

bool isWhitespaceCharacter(QStringView character) {
    return !character.isEmpty() && isWhitespaceScalar(firstScalar(character));
}

namespace {

// The tab needs its own test because Unicode files it under control characters, not space
// separators. U+00A0 NO-BREAK SPACE is a separator and so counts as blank.
bool isBlankScalar(char32_t scalar) {
    return scalar == u'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

// Whitespace and blank scalars all lie in the BMP, so trimming can test code
// units one at a time: a surrogate is never one of them.
template <typename Test>
QStringView trimmed(QStringView text, Test test) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && test(text[begin].unicode()))
        ++begin;
    while (end > begin && test(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

QStringView trimmedWhitespace(QStringView text) {
    return trimmed(text, isWhitespaceScalar);
}

QStringView trimmedBlanks(QStringView text) {
    return trimmed(text, isBlankScalar);
}

// "a\t\tb" gives "a", "" and "b". The views point into `text`.
QList<QStringView> splitAtWhitespace(QStringView text) {
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isWhitespaceScalar(text[i].unicode())) {
            pieces.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The rest is appended even when it is empty, so an empty text yields one empty piece and the
    // list has at least one entry.
    pieces.append(text.sliced(start));
    return pieces;
}

QList<QStringView> splitAtSpacesSkippingEmpty(QStringView text) {
    QList<QStringView> pieces;
    for (QStringView piece : text.tokenize(u' ', Qt::SkipEmptyParts))
        pieces.append(piece);
    return pieces;
}

bool isSameCharacter(QStringView character, QStringView other) {
    if (character == other)
        return true;
    // No scalar below U+00C0 has a canonical decomposition or is the target
    // of one, so texts made only of those differ canonically as they differ.
    const auto plain = [](QStringView text) {
        for (QChar c : text) {
            if (c.unicode() >= 0xC0)
                return false;
        }
        return true;
    };
    // The two are already known to differ unit by unit, so plain texts need no normalisation.
    if (plain(character) && plain(other))
        return false;
    return normalizedNFC(character) == normalizedNFC(other);
}

bool isSpaceOrTab(char16_t c) {
    return isBlankScalar(c);
}

bool isLineBreak(char16_t c) {
    switch (c) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

QString trimmedSpacesAndTabs(QStringView text) {
    return trimmedBlanks(text).toString();
}

QStringList nonEmptyTrimmedLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    // The index runs one past the last unit so that the end of the text closes the final line. A
    // CRLF cuts twice, and the empty piece between its halves is dropped below.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i].unicode()))
            continue;
        const QString line = trimmedSpacesAndTabs(text.sliced(start, i - start));
        if (!line.isEmpty())
            lines.append(line);
        start = i + 1;
    }
    return lines;
}

QString lowercasedInRootLocale(QStringView text) {
    if (text.isEmpty())
        return QString();
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // The first call has no buffer and returns the length needed, so the overflow status is the
    // expected outcome here. The empty locale name selects the root locale; a null one would
    // select the process default.
    const int32_t needed = u_strToLower(nullptr, 0, source, length, "", &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text.toString();
    QString lower(needed, Qt::Uninitialized);
    // ICU functions return at once when the status they are given already holds a failure, so the
    // overflow must be cleared before the second call.
    status = U_ZERO_ERROR;
    const int32_t written = u_strToLower(reinterpret_cast<UChar*>(lower.data()), needed, source, length, "", &status);
    if (U_FAILURE(status))
        return text.toString();
    lower.truncate(written);
    return lower;
}

QString caseFoldedInRootLocale(QStringView text) {
    if (text.isEmpty())
        return QString();
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // Folding can lengthen the text, as "ß" (one unit) becomes "ss" (two), so the source length
    // would not do as the buffer size.
    const int32_t needed = u_strFoldCase(nullptr, 0, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return text.toString();
    QString folded(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t written =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), needed, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text.toString();
    folded.truncate(written);
    return folded;
}
