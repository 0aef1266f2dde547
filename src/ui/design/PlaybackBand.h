#pragma once

#include <QList>
#include <QRectF>
#include <QTextFormat>
#include <QtGlobal>

#include <optional>

class QColor;
class QTextDocument;

// The band that marks the playing sentence of a transcript: the playing
// words carry a character property, and the band is drawn as one rounded
// piece per laid-out line behind them.

// The property that puts a run into the playing band. It has no value of its
// own: a run is in the band exactly when the property is set.
struct PlaybackBandAttribute {
    static constexpr int kProperty = QTextFormat::UserProperty + 0x105;
    static bool isSet(const QTextFormat& format);
};

// A span of a text in UTF-16 code units, [from, to).
struct CodeUnitRange {
    qsizetype from = 0;
    qsizetype to = 0;

    bool isEmpty() const { return to <= from; }
    bool operator==(const CodeUnitRange&) const = default;
};

// The playing range as it arrives: user-perceived characters [start, end).
struct PlaybackRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const PlaybackRange&) const = default;
};

// The playing range in code units of the text whose character boundaries
// are given (graphemeClusterBoundaries of it); clamped to the text, none
// when it is empty there.
std::optional<CodeUnitRange> playbackRangeInCodeUnits(const QList<qsizetype>& clusterBoundaries,
                                                      PlaybackRange range);

// Marks a range of the document as playing: no range, or an empty one,
// leaves the document as it is. Otherwise the whole range takes one
// foreground: in the light appearance the colour of its first run (the
// given default when that run has none), so the words keep their colour and
// the band shows behind them; in the dark one the accent token, since the
// band is transparent there.
void markPlaybackBand(QTextDocument& document, std::optional<CodeUnitRange> range, const QColor& defaultColor,
                      bool dark);

// The band as drawn over a laid-out document, in the document's coordinates:
// per line that holds playing runs, the union of those runs reaching 3 points
// past the words on both sides and the line box plus half the line gap above
// and below, less 1.5 points at each edge so that the pieces of neighbouring
// lines do not touch. A union 0.5 points wide or less draws nothing.
// Reads the layout only: lines not yet laid out give no piece.
QList<QRectF> playbackBandRects(const QTextDocument& document, double lineGap);

inline constexpr double kPlaybackBandCornerRadius = 6;
