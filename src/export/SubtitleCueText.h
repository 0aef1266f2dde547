#pragma once

#include "text/TextCharacters.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What every subtitle export shares: the cue builder's limits and the rules
// for the text a cue carries. Pure; any thread.
namespace SubtitleCueText {

inline constexpr int kCharsPerLine = 42;
inline constexpr int kLinesPerCue = 2;
inline constexpr double kLongestCueSeconds = 7.0;
// Speaker subtitles only: a cue stays at least this long on screen.
inline constexpr double kShortestSpeakerCueSeconds = 1.0;

// A NUL ends ffmpeg's reading of an SRT or WebVTT file: every cue from it on
// would be lost, so cue text never carries one. It stands between two words
// as often as not, so it becomes a blank rather than gluing them.
inline QString nulsAsBlanks(QString text) {
    text.replace(QChar(u'\0'), QChar(u' '));
    return text;
}

// A speaker label on one line: every line break and NUL becomes a blank.
inline QString labelOnOneLine(QString label) {
    for (QChar& c : label) {
        if (isLineBreak(c.unicode()) || c.isNull())
            c = u' ';
    }
    return label;
}

// A timed transcript with each of its lines whole for the line reader. Its
// lines are separated by line feeds, and the reader ends a line's text at any
// other line break and drops a line without times, so the words after any
// line break inside a line (an older or imported text) would be lost to the
// subtitles. A line break, a line feed too, ends a line only where what
// follows it past any whitespace is the end of the text or a line that holds
// another line's times; every other one becomes a blank, and a CR before a
// line feed goes with it. A text whose line feeds all end lines and that has
// no other line break comes back as it is.
QString timedLinesOnOneLineEach(const QString& timestampedText);
std::optional<QString> timedLinesOnOneLineEach(const std::optional<QString>& timestampedText);

// The starts of the text's word tokens (letters, numbers, kana, ideographs;
// not the blanks and punctuation between them) by ICU's word rules, with its
// dictionaries for Thai, Lao, Khmer and Myanmar, in code units. Empty when
// ICU cannot make its iterator.
QList<qsizetype> wordTokenStarts(QStringView text);

} // namespace SubtitleCueText
