#pragma once

#include "export/ConversationExportRun.h"
#include "export/SpeakerExportLayout.h"
#include "export/SubtitleExporterWriters.h"

#include <QList>
#include <QString>
#include <QStringView>

// The speaker-attributed content of text and Word exports: the lines of the
// two conversation layouts and the Word paragraphs of every layout. The
// turns are `SubtitleExporter::timedSegments`. Pure; any thread.
namespace ConversationExport {

// One line per turn, "[time] label: text" with times, "label: text"
// without; no final line break.
QString plainText(const QList<SubtitleExporter::TimedSegment>& turns, bool withTimes);
QList<Paragraph> docxParagraphs(const QList<SubtitleExporter::TimedSegment>& turns, SpeakerExportLayout layout);
// A transcript without speakers: one plain paragraph per non-blank line.
QList<Paragraph> plainParagraphs(QStringView text);

// The runs of one conversation line: the time, the bold "label:", the text.
Paragraph turnParagraph(const SubtitleExporter::TimedSegment& turn, bool withTimes);
// Whole seconds: "m:ss" below an hour, "h:mm:ss" from one; negative as 0.
QString formatTurnTime(double seconds);
// The text's non-blank lines, trimmed, joined into one line by joinPieces.
QString singleLine(QStringView text);

} // namespace ConversationExport
