#pragma once

#include "speakers/alignment/TimestampedLineParsing.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

struct SpeakerTurn;

// The text-level rules of speaker alignment: which characters a line may be
// cut after, how a cut position proportional to time moves to a nearby
// break, and how one timed line is split at the starts of speaker turns.
// A character is a user-perceived character (`graphemeClusters`), compared
// up to canonical equivalence. The cut positions and piece times decide the
// projection keys stored corrections are found by, so every window, tier
// and tie-break here is part of the keys' format. Pure; any thread.

// The sentence ends: . ! ? and their ideographic, fullwidth and halfwidth
// forms, and the ellipsis.
bool isSentenceEndCharacter(QStringView character);
// Commas, semicolons and colons in their ASCII, fullwidth, ideographic,
// halfwidth and small forms.
bool isClauseBreakCharacter(QStringView character);
// Closing parentheses, brackets, quotation marks and their CJK forms.
bool isClosingCharacter(QStringView character);
// Any of the three above: what a cut moves forward over.
bool isTrailingBreakCharacter(QStringView character);
// The break characters of the earlier edition's rule: the sentence ends
// without the halfwidth full stop, and ; ； ,
bool isLegacyBreakCharacter(QStringView character);
// . , : which also stand between digits (3.50, 1,000, 3:30).
bool isDecimalSeparatorCharacter(QStringView character);

// A time in whole milliseconds, rounded half away from zero, as keys and
// timing matches count it; none for a time that is not finite or whose
// milliseconds do not fit 64 bits.
std::optional<qint64> roundedMilliseconds(double seconds);

// One flag per line: whether a reference line starts and ends within 2.5 ms
// of it. All false against an empty reference.
QList<bool> exactTimingMatches(const QList<TimedText>& lines, const QList<TimedText>& referenceLines);

// The earlier edition's snapping: the nearest position just after a legacy
// break character, else the nearest space, else the target clamped into the
// text. An empty text gives the target back.
qsizetype nearestBreakIndex(const QList<QStringView>& characters, qsizetype targetIndex);
// The current snapping, in tiers: just after a sentence end that really ends
// a sentence (not the point of 3.50, not an abbreviation's), else just after
// a clause break that does not stand between digits, else the nearest space,
// else the target clamped into the text. An empty text gives the target back.
qsizetype nearestSentenceBreakIndex(const QList<QStringView>& characters, qsizetype targetIndex);

// The line cut where speaker turns start, each piece timed from the turn
// start that opened it to the one that closed it; never empty. Only the
// turns' times are read. `allTurns` is the earlier edition's rule: every
// turn counts and cuts snap with nearestBreakIndex; otherwise turns shorter
// than 0.7 s are ignored and cuts snap to sentences and move past trailing
// punctuation and whitespace. A line of at most 2 s or 7 characters, or one
// no turn cuts, comes back whole and untrimmed.
QList<TimedText> splitTextAtTurnBoundaries(const QString& text, const QList<SpeakerTurn>& turns, bool allTurns,
                                           double startTime, double endTime);
