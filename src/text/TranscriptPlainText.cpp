/*
 * Reduces timestamped transcript lines to their spoken text by cutting each line after its first
 * "]" and then after the first colon that follows.
 */
#include "text/TranscriptPlainText.h"

#include "text/TextCharacters.h"

#include <QStringList>

namespace {

constexpr QStringView kSilenceMarker = u"(silence)";

} // namespace

QString plainTextFromTimestampedText(QStringView text) {
    QStringList kept;
    for (QStringView line : text.split(u'\n')) {
        const QStringView blanksTrimmed = trimmedBlanks(line);
        if (blanksTrimmed.isEmpty() || blanksTrimmed == kSilenceMarker)
            continue;
        const qsizetype bracket = line.indexOf(u']');
        if (bracket < 0) {
            kept.append(line.toString());
            continue;
        }
        QStringView spoken = line.sliced(bracket + 1);
        // The search starts behind the bracket, so the colons of the time stamp are passed over:
        // "[0:01 --> 0:04] Ann: Hi" gives "Hi".
        if (const qsizetype colon = spoken.indexOf(u':'); colon >= 0)
            spoken = spoken.sliced(colon + 1);
        kept.append(trimmedBlanks(spoken).toString());
    }
    return kept.join(u'\n');
}
