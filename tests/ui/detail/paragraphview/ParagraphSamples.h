#pragma once

#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QList>
#include <QString>

// Paragraphs the paragraph view tests draw.

// "First part of it. Second part follows. Third and last.": three segments
// two seconds apart from `start`; the third begins at character 39, the
// space before it at 38.
inline TranscriptParagraph samplePlainParagraph(double start = 3725.9) {
    return assembleTranscriptParagraph(
        4,
        {{QStringLiteral("First part of it."), start, start + 2},
         {QStringLiteral("Second part follows."), start + 2, start + 4},
         {QStringLiteral("Third and last."), start + 4, start + 6}},
        CharacterRange{0, 52}, start);
}

// Segments of one text each, two seconds apart from `start`, joined as the
// builder joins them.
inline TranscriptParagraph sampleParagraphOf(const QStringList& segments, double start = 0) {
    QList<TimedParagraphLine> lines;
    for (qsizetype index = 0; index < segments.size(); ++index)
        lines.append({segments[index], start + 2.0 * double(index), start + 2.0 * double(index + 1)});
    return assembleTranscriptParagraph(1, lines, std::nullopt, start);
}

// A meeting paragraph's lines, as a meeting note's text holds them.
inline TranscriptParagraph sampleMeetingParagraph(
    const QString& text = QStringLiteral("[01:02:05] Ana: Morning all\n[01:02:09] Ben: Hi\n[01:02:12] Me: Hello"),
    double start = 3725.9) {
    TranscriptParagraph paragraph;
    paragraph.id = 7;
    paragraph.startTime = start;
    paragraph.text = text;
    return paragraph;
}
