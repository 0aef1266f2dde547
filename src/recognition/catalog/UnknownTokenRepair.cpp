#include "recognition/catalog/UnknownTokenRepair.h"

#include "core/GraphemeClusters.h"
#include "recognition/catalog/CharacterProperties.h"

#include <QStringView>

#include <unicode/uchar.h>

// A character here is a user-perceived character (extended grapheme cluster)
// and, unless said otherwise, takes the properties of its first scalar.

namespace {

constexpr QStringView kUnknownToken = u"<unk>";
constexpr QStringView kBlank = u" ";
constexpr char16_t kFinalSigma = u'\u03C2';
constexpr char16_t kCapitalSigma = u'\u03A3';

bool isNumber(QStringView character) {
    return !character.isEmpty() &&
           u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWordCharacter(QStringView character) {
    return isLetter(character) || isNumber(character);
}

// The Greek and Greek Extended blocks; the final sigma itself does not take
// another one.
bool isGreekLetter(QStringView character) {
    if (!isLetter(character))
        return false;
    const UChar32 scalar = static_cast<UChar32>(firstScalar(character));
    if (scalar == kFinalSigma)
        return false;
    return (scalar >= 0x0370 && scalar <= 0x03FF) || (scalar >= 0x1F00 && scalar <= 0x1FFF);
}

// A capital written with a combining mark ("Ο" and an acute) is more than
// one scalar: it counts when upper-casing keeps it and lower-casing does not.
bool isUppercase(QStringView character) {
    if (character.isEmpty())
        return false;
    if (isSingleScalar(character) && u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_UPPERCASE))
        return true;
    const QString text = character.toString();
    return text.toUpper() == text && text.toLower() != text;
}

bool isNewline(QStringView character) {
    if (character == u"\r\n")
        return true;
    if (character.size() != 1)
        return false;
    switch (character[0].unicode()) {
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

} // namespace

QString repairUnknownTokens(const QString& text) {
    if (!text.contains(kUnknownToken))
        return text;
    const QStringView whole(text);
    QString output;
    output.reserve(text.size());
    qsizetype read = 0;
    while (true) {
        const qsizetype found = whole.indexOf(kUnknownToken, read);
        if (found < 0) {
            output.append(whole.sliced(read));
            return output;
        }
        output.append(whole.sliced(read, found - read));
        read = found + kUnknownToken.size();

        const QStringView rest = whole.sliced(read);
        // Views into the output: used only before the output changes.
        const QStringView previous = lastUserPerceivedCharacter(output);
        const QStringView next =
            rest.startsWith(kUnknownToken) ? QStringView() : leadingUserPerceivedCharacters(rest, 1);
        const bool endsWord = next.isEmpty() || !isWordCharacter(next);

        if (isGreekLetter(previous) && endsWord) {
            const QStringView beforePrevious =
                lastUserPerceivedCharacter(QStringView(output).chopped(previous.size()));
            output.append(QChar(isUppercase(previous) && isUppercase(beforePrevious) ? kCapitalSigma : kFinalSigma));
        } else if (isNumber(previous) && isNumber(next)) {
            output.append(kBlank);
        } else if (endsWord && previous == kBlank) {
            output.chop(kBlank.size());
        } else if (next == kBlank && (output.isEmpty() || isNewline(previous))) {
            read += kBlank.size();
        }
    }
}
