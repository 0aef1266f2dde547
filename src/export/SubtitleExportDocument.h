#pragma once

#include "library/record/SpeakerAttributedSegment.h"
#include "library/record/SpeakerLabelOverride.h"
#include "library/record/SpeakerTurn.h"
#include "text/SubtitleCue.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class Message;
class SpeakerAlignment;

// The speaker data of the note a subtitle document is made of. All absent for
// a note without speakers; turns present select the speaker documents.
struct SubtitleSpeakerData {
    std::optional<QList<SpeakerTurn>> speakerTurns;
    std::optional<QMap<QString, QString>> speakerNames;
    std::optional<QList<SpeakerAttributedSegment>> speakerSegments;
    std::optional<QList<SpeakerLabelOverride>> labelOverrides;
    // The note's raw timed text while it has an edit (not for meetings).
    std::optional<QString> preEditTimestampedText;

    // The note's speaker data: all absent unless it has speaker attribution
    // and turns. GUI thread, as the notes are.
    static SubtitleSpeakerData of(const Message& note);
};

// An SRT or WebVTT export as cues with their times, lines, speaker and the
// transcript span each shows, so that a translation can replace the words
// and keep the timing. A value; pure; any thread.
struct SubtitleExportDocument {
    enum class Style { plainSRT, plainVTT, speakerSRT, speakerVTT };

    struct Cue {
        double startTime = 0;
        double endTime = 0;
        // The speaker's display label on one line; absent in plain documents.
        std::optional<QString> speakerName;
        // The displayed lines; in a speaker SRT document the first begins
        // with the prefix.
        QStringList lines;
        // The label and ": " in speaker SRT documents, else empty.
        QString prefix;
        // What the cue says on one line, without the prefix: the span of the
        // transcript its lines cover (separators between them kept), or the
        // translation.
        QString sourceText;

        bool operator==(const Cue&) const = default;
    };

    Style style = Style::plainSRT;
    QList<Cue> cues;
    // Built from at least one piece: a speaker block, or a cue of a document
    // without speakers. A speaker WebVTT document without any renders empty.
    bool hadSourcePieces = false;

    bool operator==(const SubtitleExportDocument&) const = default;

    // The note's cues with the export's standard parameters (42 characters,
    // 2 lines, 7 seconds; speaker cues last at least a second). The
    // alignment is asked for speaker blocks only when turns are present.
    static SubtitleExportDocument build(const QString& timestampedText, const SubtitleSpeakerData& speakers,
                                        bool isWebVTT, bool isMeeting, const SpeakerAlignment& alignment);

    // The file's text; empty when there is nothing to write. Cue text holds
    // no NUL (a reader stops at one), and in WebVTT no cue line can pass for
    // a timing line: every "&", "<" and ">" of cue text is a reference.
    QString render() const;

    // The document with one translation per cue, each wrapped into lines
    // after the cue's prefix. Throws SubtitleTranslationExportError
    // (incompleteResult) for a count that differs from the cues' or a
    // translation without words; no partial document.
    SubtitleExportDocument applyingTranslations(const QStringList& translations) const;

    // The steps. `prefixes` hold one prefix per cue.
    static QStringList locateSourceTexts(const QList<SubtitleCue>& cues, const QStringList& pieceTexts,
                                         const QStringList& prefixes);
    static QStringList wrapTranslatedLines(const QString& text, const QString& prefix);
    // Lines of at most `limit` characters cut at word starts (ICU's word
    // breaks, with dictionaries for Thai, Lao, Khmer and Myanmar); the first
    // line's budget leaves room for the prefix, but never below 8.
    static QStringList wordWrapLines(const QString& text, const QString& prefix, int limit);
};
