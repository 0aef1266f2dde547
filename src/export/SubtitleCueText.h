#pragma once

#include "text/TextCharacters.h"

#include <QList>
#include <QString>
#include <QStringView>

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

// The starts of the text's word tokens (letters, numbers, kana, ideographs;
// not the blanks and punctuation between them) by ICU's word rules, with its
// dictionaries for Thai, Lao, Khmer and Myanmar, in code units. Empty when
// ICU cannot make its iterator.
QList<qsizetype> wordTokenStarts(QStringView text);

} // namespace SubtitleCueText
