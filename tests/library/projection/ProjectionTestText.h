/*
 * Builds the inputs the projection tests share: texts split into or counted by grapheme clusters,
 * repeated text, and stored timeline lines put together from header, text and line feed.
 */
#pragma once

#include "core/GraphemeClusters.h"
#include "text/TimestampedTranscriptLines.h"

#include <QString>
#include <QStringList>

// Texts the projection tests build their cases from.

inline QStringList characterList(const QString& text) {
    QStringList list;
    for (const QStringView character : graphemeClusters(text))
        list.append(character.toString());
    return list;
}

inline qsizetype characterCount(const QString& text) {
    // The boundaries include both the start and the end of the text: "abc" has four, at 0, 1, 2
    // and 3, hence one less.
    return graphemeClusterBoundaries(text).size() - 1;
}

inline QString repeatedText(QStringView piece, qsizetype count) {
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += piece;
    return text;
}

inline QString lineHeader(double start, double end) {
    return u'[' + formatLineTime(start) + QStringLiteral(" --> ") + formatLineTime(end) + QStringLiteral("] ");
}

inline QString timedLine(double start, double end, const QString& text) {
    return lineHeader(start, end) + text;
}

// Lines as a note stores them: one line feed after each.
inline QString timelineOf(const QStringList& lines) {
    return lines.join(u'\n') + u'\n';
}
