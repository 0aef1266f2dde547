#pragma once

#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QList>
#include <QString>
#include <QStringView>

// The paragraphs that a note's page shows where the timed lines do not make
// them: a meeting note's speaker lines, and the whole text when no timing
// can be had. Pure; any thread.

// Whether the text holds lines of a meeting's two sides ("] Me:" or
// "] Others:" after the clock time).
bool hasMeetingSpeakerLines(QStringView text);

// The text's non-empty lines, each found in the text from where the one
// before ended (case-sensitive; a line not found is dropped), grouped while
// their clock time stays the same: one paragraph per group, ids from 0, from
// the group's time to 30 seconds later, with the found range and no
// segments. A line without a readable time starts its own group at 0, which
// a following line at 0 joins. Empty when no line was found.
QList<TranscriptParagraph> meetingSpeakerParagraphs(const QString& text);

// How long a meeting line's paragraph lasts, in seconds.
inline constexpr double kMeetingParagraphSeconds = 30;

// The whole text as paragraph 0, from 0 to `audioDuration` (0 while the
// duration is not known), without segments, its range the whole text.
TranscriptParagraph wholeTextParagraph(const QString& text, double audioDuration);
