/*
 * Groups a note's timed lines into paragraphs at the blank lines of the note's text and joins each
 * group into one text that records where its lines stand. buildTranscriptParagraphs cuts the
 * note's text into character boundaries once, walks the lines in order and hands each finished
 * group to assembleTranscriptParagraph. wholeParagraphLineCount uses the same end test,
 * endsParagraph, so the count it reports falls where the builder would close a paragraph. The two
 * must keep sharing that test. Nothing is kept between calls.
 */
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include "core/GraphemeClusters.h"
#include "export/ExportPieces.h"
#include "text/TextCharacters.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace {

// The boundaries include both ends of the text, so there is one more of them than characters:
// three characters give four boundaries.
qsizetype paragraphCharacterCount(QStringView text) {
    return graphemeClusterBoundaries(text).size() - 1;
}

bool isBlankParagraphLine(QStringView text) {
    return trimmedBlanks(text).isEmpty();
}

// The break test over precomputed character boundaries of the note's text.
bool followedByBlankLineAt(QStringView text, const QList<qsizetype>& boundaries, qsizetype position) {
    const qsizetype characters = boundaries.size() - 1;
    // A negative position would index before the first boundary. One past the end needs no check
    // of its own, as the tests on `characters` below then fail.
    if (position < 0)
        return false;
    const auto character = [&](qsizetype index) {
        return text.sliced(boundaries[index], boundaries[index + 1] - boundaries[index]);
    };
    qsizetype index = position;
    while (index < characters && character(index) == u" ")
        ++index;
    // In "Hi.  \n\nYo" from position 3, the two spaces are skipped and characters 5 and 6 are the
    // line feeds, so the answer is true. The end of the text does not count as a blank line.
    return index + 1 < characters && character(index) == u"\n" && character(index + 1) == u"\n";
}

// Whether the line closes its paragraph: a line that was located and that
// the note's text follows with a blank line. Blank lines belong to none.
bool endsParagraph(const LocatedTimedLine& line, QStringView text, const QList<qsizetype>& boundaries) {
    // The range is tested before it is read, so a line that was not found gives false here.
    return !isBlankParagraphLine(line.text) && line.rangeInMessageText &&
           followedByBlankLineAt(text, boundaries, line.rangeInMessageText->end);
}

// The paragraph being collected while the lines are grouped.
struct ParagraphUnderway {
    QList<TimedParagraphLine> lines;
    double startTime = 0;
    // Starts true; one line without a range clears it for the whole paragraph.
    bool allLinesLocated = true;
    // Set by the first located line, which is the one that gives rangeStart; later ones move only
    // rangeEnd.
    bool anyLineTested = false;
    qsizetype rangeStart = 0;
    qsizetype rangeEnd = 0;
};

} // namespace

TranscriptParagraph assembleTranscriptParagraph(int id, const QList<TimedParagraphLine>& lines,
                                                std::optional<CharacterRange> rangeInMessageText,
                                                double startTime) {
    TranscriptParagraph paragraph;
    paragraph.id = id;
    paragraph.startTime = startTime;
    // Taken from the last line even when its text is empty and the loop below skips it.
    paragraph.endTime = lines.isEmpty() ? startTime : lines.last().endTime;
    paragraph.rangeInMessageText = rangeInMessageText;
    // Characters are counted at the seam only: appending can merge the last
    // character with what follows it, never anything before that.
    qsizetype length = 0;
    for (const TimedParagraphLine& line : lines) {
        if (line.text.isEmpty())
            continue;
        // The first text goes in without a separator; later ones ask joinsWithSpace about the two
        // characters that meet.
        const QString separator = paragraph.text.isEmpty()
                                      ? QString()
                                      : joinsWithSpace(lastUserPerceivedCharacter(paragraph.text),
                                                       leadingUserPerceivedCharacters(line.text, 1))
                                          ? QStringLiteral(" ")
                                          : QString();
        const qsizetype oldLength = length;
        if (paragraph.text.isEmpty()) {
            length = paragraphCharacterCount(line.text);
        } else {
            const QStringView last = lastUserPerceivedCharacter(paragraph.text);
            // The old last character is taken off and counted again together with what follows it.
            // For "ab" and "cd" joined by a space: 2 - 1 + 4 (the characters of "b cd") = 5. This
            // has to happen before the appends, while the paragraph still ends in that character.
            length = oldLength - 1 + paragraphCharacterCount(last.toString() + separator + line.text);
        }
        paragraph.text += separator;
        paragraph.text += line.text;
        // With "ab" and "cd" the segment starts at 2 + 1 = 3 and covers 3 to 5. A line that is
        // only a combining accent merges into the character before it and has none of its own:
        // start then reaches length, and the line stays in the text but gets no segment, so no
        // segment has an empty range.
        const qsizetype start = std::min(oldLength + paragraphCharacterCount(separator), length);
        if (start >= length)
            continue;
        paragraph.originalSegments.append({line.text, line.startTime, line.endTime, {start, length}});
    }
    return paragraph;
}

// The test is not symmetric: full-width punctuation is looked for on the left side only. "o" and
// "w" are joined with a space; "(" before "s" and "d" before "," are not.
bool joinsWithSpace(QStringView last, QStringView first) {
    return !last.isEmpty() && !first.isEmpty() && !isWhitespaceCharacter(last) && !isWhitespaceCharacter(first) &&
           !TextUtils::isClosingPunctuation(first) && !TextUtils::isOpeningBracket(last) && !containsCJKText(last) &&
           !containsCJKText(first) && !TextUtils::isFullWidthPunctuation(last);
}

// Cuts the whole text into characters on each call; the loops below use followedByBlankLineAt with
// boundaries they made once.
bool isFollowedByBlankLine(QStringView messageText, qsizetype position) {
    return followedByBlankLineAt(messageText, graphemeClusterBoundaries(messageText), position);
}

// For the text "A\nB\n\nC" with A at 0-1, B at 2-3 and C at 5-6, one line feed after A keeps the
// paragraph open and two after B close it with the range 0-3. C follows as a second paragraph,
// emitted after the loop.
QList<TranscriptParagraph> buildTranscriptParagraphs(const QList<LocatedTimedLine>& lines,
                                                     const QString& messageText, int firstParagraphId) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(messageText);
    QList<TranscriptParagraph> paragraphs;
    ParagraphUnderway current;
    const auto emitCurrent = [&] {
        std::optional<CharacterRange> range;
        if (current.allLinesLocated && current.anyLineTested)
            range = CharacterRange{current.rangeStart, current.rangeEnd};
        // The id counts the paragraphs already in the list, so ids have no gaps; the reset has to
        // come after `current` has been read.
        paragraphs.append(assembleTranscriptParagraph(firstParagraphId + int(paragraphs.size()), current.lines,
                                                      range, current.startTime));
        current = ParagraphUnderway{};
    };
    // A line that was not found cannot end its paragraph; the lines after it
    // join the same paragraph until a found line is followed by a blank line,
    // and the paragraph keeps no range.
    for (const LocatedTimedLine& line : lines) {
        if (isBlankParagraphLine(line.text))
            continue;
        // The first line that is not blank gives the start time, whether or not it was found.
        if (current.lines.isEmpty())
            current.startTime = line.startTime;
        current.lines.append({line.text, line.startTime, line.endTime});
        if (!line.rangeInMessageText) {
            current.allLinesLocated = false;
            continue;
        }
        if (!current.anyLineTested)
            current.rangeStart = line.rangeInMessageText->start;
        current.rangeEnd = line.rangeInMessageText->end;
        current.anyLineTested = true;
        if (endsParagraph(line, messageText, boundaries))
            emitCurrent();
    }
    // The last lines often have no blank line after them and still make a paragraph. The check
    // avoids an empty one when the last line has just closed its own.
    if (!current.lines.isEmpty())
        emitCurrent();
    return paragraphs;
}

// Searches from the back, so the first hit is the longest prefix. For "A\nB\n\nC" above the result
// is 2.
qsizetype wholeParagraphLineCount(const QList<LocatedTimedLine>& lines, const QString& messageText) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(messageText);
    for (qsizetype count = lines.size(); count > 0; --count) {
        if (endsParagraph(lines[count - 1], messageText, boundaries))
            return count;
    }
    return 0;
}
