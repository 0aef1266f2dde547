/*
 * Turns a note into the strings the copy actions use, reading only the `Message` and the arguments
 * and keeping nothing between calls. Each builder checks that its source exists, assembles the
 * text and passes it through `unlessEmpty`, so a result that holds a value is non-empty text. The
 * two speaker versions differ in their source: one aligns the turns with the timed text itself,
 * the other takes the subtitle exporter's timed segments and falls back to plain text.
 */
#include "ui/detail/DetailCopies.h"

#include "export/ConversationExport.h"
#include "export/ExportPieces.h"
#include "export/SubtitleExporterWriters.h"
#include "library/projection/DisplayProjection.h"
#include "library/projection/SpeakerAlignment.h"
#include "library/record/Message.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/paragraphs/TranscriptParagraphSplit.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> unlessEmpty(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The edited text when there is one, else the text: what the page shows when
// the speaker turns cannot be laid out.
QString conversationFallback(const Message& note) {
    // An edit that is present but empty counts as no edit. The text returned instead may be empty
    // too, so callers still wrap this in `unlessEmpty`.
    if (note.editedText() && !note.editedText()->isEmpty())
        return *note.editedText();
    return note.text();
}

} // namespace

namespace DetailCopies {

std::optional<QString> transcript(const Message& note) {
    if (!hasCopyableTranscript(note))
        return std::nullopt;
    return unlessEmpty(note.text());
}

std::optional<QString> timestampedTranscript(const Message& note) {
    if (!note.timestampedText())
        return std::nullopt;
    return unlessEmpty(*note.timestampedText());
}

std::optional<QString> transcriptWithSpeakers(const Message& note, const SpeakerAlignment& alignment) {
    if (!hasSpeakerTranscript(note) || !note.timestampedText() || !note.speakerTurns())
        return std::nullopt;
    const QList<SpeakerTurn>& turns = *note.speakerTurns();
    // Merging after the alignment lets a label stand once per run: blocks of speakers A, A, B give
    // two headings, not three.
    const QList<DiarizationManagerSpeakerBlock> blocks = mergeAdjacentSpeakerBlocks(
        alignment.buildSpeakerBlocks(*note.timestampedText(), turns, note.speakerSegments(),
                                     note.speakerLabelOverrides(), note.rawTimestampedTextIfEdited()));
    // Numbered from the note's turns, not from the merged blocks, so the way blocks were aligned
    // or joined does not shift a speaker's number.
    const QHash<QString, int> numbering = speakerNumbering(turns);
    QStringList texts;
    texts.reserve(blocks.size());
    for (const DiarizationManagerSpeakerBlock& block : blocks) {
        QStringList pieces;
        pieces.reserve(block.segments.size());
        for (const DiarizationManagerAlignedSegment& segment : block.segments)
            pieces.append(segment.text);
        // A block starting at 1:05 with the label Anna opens with "[1:05] Anna:" and its text
        // begins on the next line.
        texts.append(u'[' + formatClockDuration(block.startTime) + u"] "_s +
                     speakerDisplayLabel(block.speakerId, numbering, note.speakerNames()) + u":\n"_s +
                     joinPieces(pieces));
    }
    return unlessEmpty(texts.join(u"\n\n"_s));
}

std::optional<QString> conversation(const Message& note, bool includeTimes,
                                    DisplayProjectionReliability reliability, const SpeakerAlignment& alignment) {
    if (!hasSpeakerTranscript(note))
        return std::nullopt;
    // Asked before the segments are built, so no alignment is run for a note whose segments would
    // be passed over.
    if (SubtitleExporter::skipsTimedSegments(note, reliability))
        return unlessEmpty(conversationFallback(note));
    const std::optional<QList<SubtitleExporter::TimedSegment>> turns =
        SubtitleExporter::timedSegments(note, alignment);
    if (!turns || turns->isEmpty())
        return unlessEmpty(conversationFallback(note));
    return unlessEmpty(ConversationExport::plainText(*turns, includeTimes));
}

std::optional<QString> translation(const Message& note) {
    // The stored spacing between paragraphs is not kept: the text is split and joined again with
    // exactly one blank line.
    const QStringList paragraphs = splitTranscriptParagraphs(note.translatedText());
    if (paragraphs.isEmpty())
        return std::nullopt;
    return unlessEmpty(paragraphs.join(u"\n\n"_s));
}

QString transcriptCopyName() {
    return DetailPageTexts::kTranscriptCopyName.text();
}

QString timestampedTranscriptCopyName() {
    return DetailPageTexts::kTimestampedTranscriptCopyName.text();
}

QString translationCopyName() {
    return DetailPageTexts::kTranslationCopyName.text();
}

} // namespace DetailCopies
