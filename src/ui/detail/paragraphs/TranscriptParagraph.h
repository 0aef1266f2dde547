#pragma once

#include "text/CharacterRange.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The detail page's paragraphs: the note's timed lines grouped at the blank
// lines of the note's text, each paragraph with its time span, the timed
// lines it was made from and where it stands in the note's text. Positions
// count user-perceived characters; a range in the note's text belongs to
// the exact text the paragraphs were built from, which the page keeps
// beside them. Pure; any thread.

struct TranscriptParagraph {
    Q_GADGET
    QML_VALUE_TYPE(transcriptParagraph)
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(double startTime MEMBER startTime)
    Q_PROPERTY(double endTime MEMBER endTime)
    // Drawn segment by segment; without segments the text stands alone.
    Q_PROPERTY(bool hasSegments READ hasSegments)

public:
    // One timed line of the paragraph and where its text stands in the
    // paragraph's text (never empty).
    struct Segment {
        QString text;
        double startTime = 0;
        double endTime = 0;
        CharacterRange rangeInParagraph;
        bool operator==(const Segment&) const = default;
    };

    int id = 0;
    QString text;
    double startTime = 0;
    double endTime = 0;
    QList<Segment> originalSegments;
    // From the start of the first line to the end of the last one in the
    // note's text; none when a line of the paragraph was not found there.
    std::optional<CharacterRange> rangeInMessageText;

    bool hasSegments() const { return !originalSegments.isEmpty(); }
    bool operator==(const TranscriptParagraph&) const = default;
};

// One timed line as the builder takes it: the line's text without its
// times, trimmed, and where it was found in the note's text (none when it
// was not found).
struct LocatedTimedLine {
    QString text;
    std::optional<CharacterRange> rangeInMessageText;
    double startTime = 0;
    double endTime = 0;
};

// A line's text with its times, as one paragraph is assembled from them.
struct TimedParagraphLine {
    QString text;
    double startTime = 0;
    double endTime = 0;
};

// The lines grouped into paragraphs, in order, with ids counting up from
// firstParagraphId. A paragraph ends after a located line that the note's
// text follows with a blank line; a line that was not found never ends one
// and leaves its paragraph without a range. Lines that are blank (only
// spaces and tabs) belong to no paragraph.
QList<TranscriptParagraph> buildTranscriptParagraphs(const QList<LocatedTimedLine>& lines,
                                                     const QString& messageText, int firstParagraphId);

// How many of the lines, from the first, make paragraphs that no later line
// can continue: the lines up to and including the last one that ends a
// paragraph as buildTranscriptParagraphs ends them; 0 when none does. The
// paragraphs of those lines, followed by those of the rest, are the
// paragraphs of all the lines.
qsizetype wholeParagraphLineCount(const QList<LocatedTimedLine>& lines, const QString& messageText);

// One paragraph of the given lines joined as the text rules join them (no
// space before closing punctuation, after an opening bracket, around CJK
// text or full-width punctuation, or where either side is whitespace).
// Lines with empty text are left out; the end time is the last line's.
TranscriptParagraph assembleTranscriptParagraph(int id, const QList<TimedParagraphLine>& lines,
                                                std::optional<CharacterRange> rangeInMessageText,
                                                double startTime);

// Whether one space joins a text ending in the user-perceived character
// `last` to one beginning with `first`: not where either side is empty or
// whitespace, before closing punctuation, after an opening bracket, around
// CJK text or after full-width punctuation.
bool joinsWithSpace(QStringView last, QStringView first);

// Whether the note's text, from the character position on and past any
// plain spaces (U+0020 only), begins with two line feeds. A carriage return
// and line feed pair is one character and no line feed.
bool isFollowedByBlankLine(QStringView messageText, qsizetype position);
