#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

// The punctuation clean-up of recognised segments, beside the sentence rules
// of the same namespace: a space before a full stop, a mark at the start of
// a segment that belongs to the one before, two marks in a row. Characters
// are user-perceived characters. Pure; any thread.
namespace SentenceBoundaryRules {

struct NormalizationStats {
    qint64 leadingPunctMoved = 0;
    qint64 leadingPunctDropped = 0;
    qint64 spacesBeforePunctRemoved = 0;
    qint64 duplicatePunctRemoved = 0;
    qint64 emptiedSegments = 0;

    bool operator==(const NormalizationStats&) const = default;
    // "normalized: leadingPunctMoved=<n> spacesBeforePunctRemoved=<n> …".
    QString summary() const;
};

// One text per segment, in order (empty for one the cleaning emptied); a
// leading mark moves onto the segment before when that does not end in one.
std::pair<QStringList, NormalizationStats> normalizeSegments(const QStringList& texts);
// A finished transcript: spaces before punctuation and the weaker of two
// marks in a row go.
std::pair<QString, NormalizationStats> normalizeText(const QString& text);
// The texts trimmed and joined, with a space between two pieces unless the
// seam is CJK, punctuation, whitespace or a decimal ("3" and ".5").
QString joinSegmentTexts(const QStringList& texts);

// Inline spaces removed before "." and "," and CJK marks, except before a
// decimal separator that a digit follows; with the number removed.
std::pair<QString, qint64> removeSpacesBeforePunctuation(const QString& text);
// Every run of spaces, tabs, no-break and ideographic spaces as one space.
QString collapseInlineSpaces(const QString& text);
bool isCJKCharacter(QStringView character);
// 2 for the marks that end a sentence ("。", ".", "?", "!", "…" and their
// forms), 1 for every other.
int punctuationStrength(QStringView character);

} // namespace SentenceBoundaryRules
