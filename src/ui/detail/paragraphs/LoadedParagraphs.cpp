/*
 * Makes paragraphs from plain text. meetingSpeakerParagraphs works in two passes: it first groups
 * lines by clock time with code-unit positions, then turns each group into a paragraph whose range
 * counts user-perceived characters. wholeTextParagraph puts all the text in a single paragraph
 * instead.
 */
#include "ui/detail/paragraphs/LoadedParagraphs.h"

#include "core/GraphemeClusters.h"
#include "ui/detail/paragraphs/MeetingLineClock.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// One paragraph in the making: lines that share a clock time.
struct SpeakerLineGroup {
    double startTime = 0;
    QStringList lines;
    qsizetype start = 0;
    qsizetype end = 0;
};

} // namespace

bool hasMeetingSpeakerLines(QStringView text) {
    return text.contains(u"] Me:"_s) || text.contains(u"] Others:"_s);
}

QList<TranscriptParagraph> meetingSpeakerParagraphs(const QString& text) {
    QList<SpeakerLineGroup> groups;
    qsizetype cursor = 0;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        // Searching from the cursor gives a repeated line its own place, not that of the first
        // one.
        const qsizetype found = text.indexOf(line, cursor);
        if (found < 0)
            continue;
        const qsizetype end = found + line.size();
        // -1 marks a line without a readable time; the test for time >= 0 below then keeps it from
        // joining the group before, and the group it opens is stored at 0.
        const double time = parseMeetingLineClockTime(line).value_or(-1);
        if (!groups.isEmpty() && time >= 0 && time == groups.last().startTime) {
            groups.last().lines.append(line.toString());
            groups.last().end = end;
        } else {
            groups.append({std::max(time, 0.0), {line.toString()}, found, end});
        }
        cursor = end;
    }
    QList<TranscriptParagraph> paragraphs;
    if (groups.isEmpty())
        return paragraphs;
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    // Rounds outwards to whole characters: with boundaries 0, 1, 3, 4, code unit 2 gives index 1
    // as a start and 2 as an end.
    const auto position = [&boundaries](qsizetype codeUnit, bool atStart) {
        const auto at = atStart ? std::upper_bound(boundaries.cbegin(), boundaries.cend(), codeUnit) - 1
                                : std::lower_bound(boundaries.cbegin(), boundaries.cend(), codeUnit);
        return qsizetype(at - boundaries.cbegin());
    };
    paragraphs.reserve(groups.size());
    for (const SpeakerLineGroup& group : std::as_const(groups)) {
        TranscriptParagraph paragraph;
        paragraph.id = int(paragraphs.size());
        paragraph.text = group.lines.join(u'\n');
        paragraph.startTime = group.startTime;
        // A group at [01:10] runs from 70 to 100 seconds.
        paragraph.endTime = group.startTime + kMeetingParagraphSeconds;
        paragraph.rangeInMessageText = CharacterRange{position(group.start, true), position(group.end, false)};
        paragraphs.append(std::move(paragraph));
    }
    return paragraphs;
}

TranscriptParagraph wholeTextParagraph(const QString& text, double audioDuration) {
    TranscriptParagraph paragraph;
    paragraph.id = 0;
    paragraph.text = text;
    paragraph.startTime = 0;
    paragraph.endTime = audioDuration;
    paragraph.rangeInMessageText = CharacterRange{0, graphemeClusterBoundaries(text).size() - 1};
    return paragraph;
}
