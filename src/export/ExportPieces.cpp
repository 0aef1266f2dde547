/*
 * Decides whether two neighbouring text pieces need a blank between them and joins lists of pieces
 * by that rule. The decision looks at whole user-perceived characters on both sides of the seam,
 * while the CJK test works on single Unicode scalars.
 */
#include "export/ExportPieces.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"
#include "text/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool isCJKScalar(char32_t scalar) {
    return (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0x31F0 && scalar <= 0x31FF)
        || (scalar >= 0x3400 && scalar <= 0x4DBF) || (scalar >= 0x4E00 && scalar <= 0x9FFF)
        || (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0xFF66 && scalar <= 0xFF9F)
        || (scalar >= 0x20000 && scalar <= 0x2FFFF);
}

bool isOpeningForJoin(QStringView character) {
    static const QStringList kOpening{u"("_s, u"\uFF08"_s, u"["_s, u"\u3010"_s, u"\u300C"_s, u"\u300E"_s};
    return kOpening.contains(character);
}

// Both arguments must be non-empty, which joinPieces ensures. "Hello" and "world" get a blank;
// "Hello" and "," don't, nor do "(" and "a".
bool needsBlank(QStringView result, QStringView piece) {
    const QStringView last = lastUserPerceivedCharacter(result);
    const QStringView first = leadingUserPerceivedCharacters(piece, 1);
    if (isWhitespaceCharacter(last) || isWhitespaceCharacter(first))
        return false;
    if (TextUtils::isClosingPunctuation(first))
        return false;
    if (isOpeningForJoin(last))
        return false;
    if (containsCJKText(last) || containsCJKText(first))
        return false;
    return !TextUtils::isFullWidthPunctuation(last);
}

} // namespace

bool containsCJKText(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        // Scalars above U+FFFF take two UTF-16 units: D840 DC00 is U+20000. An unpaired surrogate
        // is tested as it stands and matches no range.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (isCJKScalar(scalar))
            return true;
    }
    return false;
}

QString joinPieces(const QStringList& pieces) {
    QString result;
    for (const QString& piece : pieces) {
        // Empty pieces add no blank of their own, so "a", "", "b" gives "a b".
        if (!result.isEmpty() && !piece.isEmpty() && needsBlank(result, piece))
            result += u' ';
        result += piece;
    }
    return result;
}
