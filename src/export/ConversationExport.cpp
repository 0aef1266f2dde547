/*
 * Turns a list of speaker turns, or a text without speakers, into plain lines or Word paragraphs,
 * in the order given and with no state kept between calls. The conversation layouts put a turn on
 * one line, with its label and text flattened first. The name-above layout gives the label its own
 * bold paragraph and each line of the text another.
 */
#include "export/ConversationExport.h"

#include "export/ExportPieces.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "text/TextCharacters.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each line break of a label becomes one blank; nothing is trimmed, so a
// label keeps the blanks the user gave it.
QString conversationLabel(QString label) {
    for (QChar& c : label) {
        if (isLineBreak(c.unicode()))
            c = u' ';
    }
    return label;
}

ConversationExport::Paragraph conversationPlainParagraph(const QString& text) {
    return {ConversationExport::Run{text, false}};
}

} // namespace

namespace ConversationExport {

QString plainText(const QList<SubtitleExporter::TimedSegment>& turns, bool withTimes) {
    QStringList lines;
    lines.reserve(turns.size());
    for (const SubtitleExporter::TimedSegment& turn : turns) {
        QString line;
        if (withTimes)
            line = u'[' + formatTurnTime(turn.start) + u"] "_s;
        // A turn that starts at 65 seconds gives "[1:05] Speaker 1: Hello" with times and "Speaker
        // 1: Hello" without.
        line += conversationLabel(turn.name) + u": "_s + singleLine(turn.text);
        lines.append(line);
    }
    return lines.join(u'\n');
}

QList<Paragraph> docxParagraphs(const QList<SubtitleExporter::TimedSegment>& turns, SpeakerExportLayout layout) {
    QList<Paragraph> paragraphs;
    for (const SubtitleExporter::TimedSegment& turn : turns) {
        if (layout == SpeakerExportLayout::nameAbove) {
            // The label paragraph is added before the text is looked at, so a turn with blank text
            // still shows who spoke.
            paragraphs.append({Run{conversationLabel(turn.name), true}});
            for (const QString& line : nonEmptyTrimmedLines(turn.text))
                paragraphs.append(conversationPlainParagraph(line));
            continue;
        }
        paragraphs.append(turnParagraph(turn, layout == SpeakerExportLayout::conversationWithTimes));
    }
    return paragraphs;
}

QList<Paragraph> plainParagraphs(QStringView text) {
    QList<Paragraph> paragraphs;
    for (const QString& line : nonEmptyTrimmedLines(text))
        paragraphs.append(conversationPlainParagraph(line));
    return paragraphs;
}

Paragraph turnParagraph(const SubtitleExporter::TimedSegment& turn, bool withTimes) {
    Paragraph runs;
    if (withTimes)
        runs.append(Run{u'[' + formatTurnTime(turn.start) + u"] "_s, false});
    // The colon belongs to the bold run and the blank after it to the plain one; read together,
    // the runs spell the same line as plainText.
    runs.append(Run{conversationLabel(turn.name) + u':', true});
    runs.append(Run{u' ' + singleLine(turn.text), false});
    return runs;
}

QString formatTurnTime(double seconds) {
    return formatClockDuration(seconds);
}

QString singleLine(QStringView text) {
    return joinPieces(nonEmptyTrimmedLines(text));
}

} // namespace ConversationExport
