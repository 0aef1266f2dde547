#pragma once

#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

class Message;
class SpeakerAlignment;
enum class DisplayProjectionReliability;

// The functions that turn a note into export text: its speaker turns, plain
// text, Markdown, SRT and WebVTT. Pure apart from reading the note; GUI
// thread, as the notes are.
namespace SubtitleExporter {

// One speaker turn of an export: the speaker's display label, what was said
// (it may hold line breaks) and its start in seconds.
struct TimedSegment {
    QString name;
    QString text;
    double start = 0;

    bool operator==(const TimedSegment&) const = default;
};

// An edited note whose projection gave up: its speaker pieces no longer
// match its text, so the writers leave the speakers out.
bool skipsTimedSegments(const Message& note, DisplayProjectionReliability reliability);

// The note's speaker turns, consecutive pieces of one label merged (a
// meeting's in time order); none without speaker attribution or when
// nothing aligns. `timestampedText` stands in for the note's own timed text
// when given.
std::optional<QList<TimedSegment>> timedSegments(const Message& note, const SpeakerAlignment& alignment,
                                                 const std::optional<QString>& timestampedText = std::nullopt);

// Each speaker's label above the turn's text, turns a blank line apart;
// without turns the edited text, else the text.
QString plainTranscriptText(const Message& note, const SpeakerAlignment& alignment, const QString& timestampedText,
                            DisplayProjectionReliability reliability);

// A heading, a front matter list (date, duration, source, speakers), a
// thematic break and the turns with bold names and start times; ends with
// a line break.
QString markdownText(const Message& note, const SpeakerAlignment& alignment, const QString& timestampedText,
                     DisplayProjectionReliability reliability);

// SRT of the timed lines, ending with a blank line; empty without cues. Cue
// text leaves NUL out: players stop reading the file at one.
QString timestampedSRT(const QString& timestampedText, bool isMeeting);

// SRT of the speaker pieces, each cue's first line led by "label: ";
// ends with one line break, empty without pieces.
QString speakerSRT(const SpeakerAlignment& alignment, const QString& timestampedText,
                   const QList<SpeakerTurn>& speakerTurns,
                   const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                   const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                   const std::optional<QString>& preEditTimestampedText,
                   const std::optional<QMap<QString, QString>>& speakerNames, bool isMeeting);

// The speaker WebVTT of the same pieces (one voice tag per cue), NUL left
// out of the pieces and names; empty without pieces.
QString speakerWebVTT(const SpeakerAlignment& alignment, const QString& timestampedText,
                      const QList<SpeakerTurn>& speakerTurns,
                      const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                      const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                      const std::optional<QString>& preEditTimestampedText,
                      const std::optional<QMap<QString, QString>>& speakerNames, bool isMeeting);

// "WEBVTT", a blank line and the SRT converted block by block: a block's
// cue number and timing line are kept (the timing with "." for ","), every
// other line is escaped, so cue text can neither end a cue nor change.
QString convertSRTToWebVTT(const QString& srt);
// A cue text line with "&", "<" and ">" escaped; an empty line and a cue
// number stay as they are. NUL is left out.
QString escapeWebVTTLine(QStringView line);

} // namespace SubtitleExporter
