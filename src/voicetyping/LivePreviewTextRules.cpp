/*
 * Cuts long text to its end, strips trailing ellipses and reduces a preview result to one line, or
 * to nothing when it has no content to show.
 */
#include "voicetyping/LivePreviewTextRules.h"

#include "core/GraphemeClusters.h"
#include "core/CharacterClasses.h"
#include "text/StatusPlaceholderTexts.h"
#include "text/TextCharacters.h"
#include "text/TextUtils.h"
#include "voicetyping/MeetingLivePreviewBoard.h"


using namespace Qt::Literals::StringLiterals;

QString clipLiveTextTail(QStringView text, qsizetype limit) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    const qsizetype count = boundaries.size() - 1;
    if (count <= limit)
        return text.toString();
    qsizetype start = count - limit;
    // With limit 12, "hello brave world" starts at the blank at 5 and moves on to "brave world";
    // with limit 10 the first blank is 4 characters in, past the quarter of 2, so "rave world"
    // stays cut mid-word.
    for (qsizetype at = start; at < count; ++at) {
        const QStringView character = text.sliced(boundaries[at], boundaries[at + 1] - boundaries[at]);
        if (character != u" " && character != u"\n")
            continue;
        if (at - start < limit / 4)
            start = at + 1;
        break;
    }
    return text.sliced(boundaries[start]).toString();
}

QString stripTrailingEllipsis(QStringView text) {
    QStringView rest = text;
    while (lastUserPerceivedCharacter(rest) == u"…") {
        rest.chop(1);
        rest = trimmedBlanks(rest);
    }
    return rest.toString();
}

QString joinPreviewLines(QStringView text) {
    return MeetingLivePreviewBoard::cleanPreviewText(text.toString());
}

QString sanitizePreviewText(QStringView text) {
    const QString withoutDots = TextUtils::stripLeadingDotsAndSpaces(trimmedWhitespace(text));
    const QString line = joinPreviewLines(withoutDots);
    if (!containsAlphanumeric(line))
        return {};
    // Checked on the finished line, so surrounding whitespace or line breaks cannot hide the
    // placeholder or an error prefix.
    if (line == kNoSpeechDetectedText.text() || line.startsWith(u"Error:"_s) || line.startsWith(u"Failed to"_s))
        return {};
    return line;
}
