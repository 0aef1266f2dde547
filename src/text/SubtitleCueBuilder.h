#pragma once

#include "text/SubtitleCue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Timed transcript segments cut into subtitle cues: where a long segment is
// cut, how its time is shared by weight (non-whitespace characters), and how
// each piece is wrapped into balanced lines. Callers use 42 characters per
// line, 2 lines per cue and 7 seconds per cue. Character counts are
// user-perceived characters. Pure; any thread.
namespace SubtitleCueBuilder {

struct Segment {
    QString text;
    double startTime = 0;
    double endTime = 0;
    // Put in front of the first line of every cue of the segment; absent and
    // empty alike.
    std::optional<QString> prefix;
};

// One piece of a segment with its share of the segment's time.
struct TimedPiece {
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const TimedPiece&) const = default;
};

// maxCueDuration of 0 or less switches the duration rule off; sortByStart
// orders the cues by start time, stably (meeting notes, whose tracks
// interleave).
QList<SubtitleCue> buildCues(const QList<Segment>& segments, int maxCharsPerLine, int maxLinesPerCue,
                             bool sortByStart, double maxCueDuration);
// Cues shorter than the minimum lengthened up to the next later start; ends
// never shortened.
QList<SubtitleCue> enforceMinimumDuration(const QList<SubtitleCue>& cues, double minimumDuration);

QString collapseWhitespace(QStringView text);
bool containsCJK(QStringView text);
QStringList wrapBalanced(const QString& text, const QString& prefix, int maxChars);

// The steps of buildCues.
QStringList splitSegmentText(const QString& text, const QString& prefix, int maxChars, int maxLines, double duration,
                             double maxCueDuration);
QStringList refinePiece(const QString& piece, const QString& prefix, int maxChars, int maxLines, int depth);
QStringList wrapLines(const QString& text, const QString& prefix, int width);
QStringList splitCJKEvenly(const QString& text, int pieces);
QStringList splitWordsEvenly(const QString& text, int pieces);
QList<TimedPiece> mergeShortTail(const QList<TimedPiece>& pieces, const QString& prefix, int maxChars, int maxLines,
                                 double maxCueDuration);
QList<SubtitleCue> sortByStart(QList<SubtitleCue> cues);

} // namespace SubtitleCueBuilder
