/*
 * Turns a note or its timed text into plain text, Markdown, SRT and WebVTT strings. The two
 * readable formats go through timedSegments, which asks the alignment for speaker blocks and
 * merges neighbours with one label. The SRT writers map lines or blocks to segments that
 * SubtitleCueBuilder cuts into cues, while speaker WebVTT is left to formatSpeakerTranscript.
 * convertSRTToWebVTT works on finished SRT text and relies on the timing layout that
 * writerAppendCue prints, so the two must change together.
 */
#include "export/SubtitleExporterWriters.h"

#include "export/SubtitleCueText.h"

#include "core/GraphemeClusters.h"
#include "export/ExportPieces.h"
#include "export/SubtitleExporter.h"
#include "library/projection/DisplayProjection.h"
#include "library/projection/SpeakerAlignment.h"
#include "library/record/Message.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"
#include "speakers/alignment/TimestampedLineParsing.h"
#include "text/SubtitleCue.h"
#include "text/SubtitleCueBuilder.h"
#include "text/TextCharacters.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// joinPieces of the two, in place: the seam depends only on the last
// character before it, so a speaker's long run of blocks is not copied
// again for every block.
void appendJoinedPiece(QString& text, const QString& piece) {
    // joinPieces sees just this character and the new piece; cutting the character off again
    // leaves the separator, if any, and the piece. If it joins "o" and "there" as "o there", "
    // there" is appended. This needs joinPieces to keep its first piece unchanged at the front.
    const QString last = lastUserPerceivedCharacter(text).toString();
    text += joinPieces({last, piece}).mid(last.size());
}

bool writerIsMeetingNote(const Message& note) {
    return note.sourceType() == MessageSourceType::meeting;
}

// Whole seconds, half away from zero; a time that is negative or not a
// number reads as 0 rather than as an undefined conversion.
qint64 writerRoundedSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double rounded = std::round(seconds);
    // The bound lies just under the largest qint64, about 9.22e18; converting a larger double
    // would be undefined.
    return rounded < 9.2e18 ? qint64(rounded) : std::numeric_limits<qint64>::max() / 2;
}

QString exportMarkdownStartTime(double seconds) {
    // Rounding comes before the split into units, so 59.6 gives "01:00" and not "00:60", and
    // 3599.5 becomes 3600 and prints as "1:00:00".
    const qint64 s = writerRoundedSeconds(seconds);
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
}

QString exportMarkdownSourceName(MessageSourceType source) {
    switch (source) {
    case MessageSourceType::fnQuick: return u"fn_quick"_s;
    case MessageSourceType::recorded: return u"recorded"_s;
    case MessageSourceType::imported: return u"imported"_s;
    case MessageSourceType::meeting: return u"meeting"_s;
    }
    return u"recorded"_s;
}

QList<SubtitleCueBuilder::Segment> writerSpeakerCueSegments(const QList<DiarizationManagerAlignedSegment>& blocks,
                                                       const QList<SpeakerTurn>& turns,
                                                       const std::optional<QMap<QString, QString>>& names) {
    // Numbered from the turns, as in timedSegments, so an unnamed speaker gets the same number in
    // both kinds of export.
    const QHash<QString, int> numbering = speakerNumbering(turns);
    QList<SubtitleCueBuilder::Segment> segments;
    segments.reserve(blocks.size());
    for (const DiarizationManagerAlignedSegment& block : blocks) {
        // A line break in a name would split the first line of the cue, so the label is flattened
        // before it becomes the prefix.
        const QString label = SubtitleCueText::labelOnOneLine(speakerDisplayLabel(block.speakerId, numbering, names));
        segments.append(
            {SubtitleCueText::nulsAsBlanks(block.text), block.startTime, block.endTime, label + u": "_s});
    }
    return segments;
}

// Writes no line break after the last text line. The callers add it, and they differ:
// timestampedSRT ends each cue with a blank line, speakerSRT puts one only between cues.
void writerAppendCue(QString& out, qsizetype number, const SubtitleCue& cue) {
    out += QString::number(number);
    out += u'\n';
    out += SubtitleCue::formatTimestamp(u",", cue.startTime);
    out += u" --> "_s;
    out += SubtitleCue::formatTimestamp(u",", cue.endTime);
    out += u'\n';
    out += cue.lines.join(u'\n');
}

bool isSrtCueNumber(QStringView line) {
    QStringView digits = line;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return false;
    // Checked by hand because toLongLong alone would also accept blanks around the number.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool fits = false;
    // Used for its range check only: a run of digits too long for 64 bits counts as text.
    static_cast<void>(line.toLongLong(&fits));
    return fits;
}

// An SRT timing line as the writers print it; hours take two digits or more.
const QRegularExpression& srtCueTimingLine() {
    // Groups 1 and 3 are the clock times, 2 and 4 the milliseconds, so the converter can put a dot
    // where the comma was. Anchored at both ends: a line with anything before or after the times
    // is not a timing line.
    static const QRegularExpression pattern(
        u"^(\\d{2,}:\\d{2}:\\d{2}),(\\d{3}) --> (\\d{2,}:\\d{2}:\\d{2}),(\\d{3})$"_s);
    return pattern;
}

} // namespace

namespace SubtitleExporter {

bool skipsTimedSegments(const Message& note, DisplayProjectionReliability reliability) {
    // A note without an edit is never skipped, whatever the reliability, and an empty edited text
    // counts as no edit.
    return note.editedText() && !note.editedText()->isEmpty() && reliability == DisplayProjectionReliability::degraded;
}

std::optional<QList<TimedSegment>> timedSegments(const Message& note, const SpeakerAlignment& alignment,
                                                 const std::optional<QString>& timestampedText) {
    if (!note.hasSpeakerAttribution() || !note.speakerTurns())
        return std::nullopt;
    // A given text wins even when it is empty; only an absent one falls back to the note's own.
    // Stored speaker segments are enough to go on without any timed text.
    const QString text = timestampedText ? *timestampedText : note.timestampedText().value_or(QString());
    const bool hasSegments = note.speakerSegments() && !note.speakerSegments()->isEmpty();
    if (!hasSegments && text.isEmpty())
        return std::nullopt;
    QList<DiarizationManagerAlignedSegment> blocks =
        alignment.buildSpeakerBlocks(text, *note.speakerTurns(), note.speakerSegments(), note.speakerLabelOverrides(),
                                     note.rawTimestampedTextIfEdited());
    const QHash<QString, int> numbering = speakerNumbering(*note.speakerTurns());
    if (writerIsMeetingNote(note)) {
        // Must come before the merge, which looks only at the last turn. With blocks A at 0 s, A
        // at 9 s and B at 4 s, unsorted input would give A, B; sorted it gives A, B, A. The stable
        // sort keeps the alignment's order for blocks that start together.
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const DiarizationManagerAlignedSegment& a, const DiarizationManagerAlignedSegment& b) {
                             return a.startTime < b.startTime;
                         });
    }
    QList<TimedSegment> segments;
    for (const DiarizationManagerAlignedSegment& block : blocks) {
        // Blank blocks go before the merge, so they neither make a turn nor part one: A, a blank
        // B, then A again is a single turn.
        const QString said = block.text.trimmed();
        if (said.isEmpty())
            continue;
        const QString name = speakerDisplayLabel(block.speakerId, numbering, note.speakerNames());
        // Compares labels, not speaker ids, so two ids shown under the same name merge as well.
        // The merged turn keeps the start of its first block.
        if (!segments.isEmpty() && segments.last().name == name) {
            appendJoinedPiece(segments.last().text, said);
            continue;
        }
        segments.append({name, said, block.startTime});
    }
    // An absent value instead of an empty list lets callers decide between turns and plain text
    // with one test.
    if (segments.isEmpty())
        return std::nullopt;
    return segments;
}

QString plainTranscriptText(const Message& note, const SpeakerAlignment& alignment, const QString& timestampedText,
                            DisplayProjectionReliability reliability) {
    if (!skipsTimedSegments(note, reliability)) {
        if (const auto segments = timedSegments(note, alignment, timestampedText)) {
            QStringList turns;
            turns.reserve(segments->size());
            for (const TimedSegment& segment : *segments)
                turns.append(segment.name + u'\n' + segment.text);
            return turns.join(u"\n\n"_s);
        }
    }
    // Reached without speaker turns, and also by an edited note at degraded reliability, which
    // then exports the words of its edit and no labels.
    if (note.editedText() && !note.editedText()->isEmpty())
        return *note.editedText();
    return note.text();
}

QString markdownText(const Message& note, const SpeakerAlignment& alignment, const QString& timestampedText,
                     DisplayProjectionReliability reliability) {
    std::optional<QList<TimedSegment>> segments;
    // Settled once for the whole document, so the speaker list at the top and the turns below come
    // from the same segments.
    if (!skipsTimedSegments(note, reliability))
        segments = timedSegments(note, alignment, timestampedText);

    // The heading is the export's base file name, with its replacements: a title "Q3: plan" reads
    // "Q3. plan" here.
    QString out = u"# "_s + baseFileName(note) + u"\n\n"_s;
    out += u"- date: "_s + note.timestamp() + u'\n';
    const std::optional<double>& duration = note.cachedAudioDuration();
    if (duration && std::isfinite(*duration) && *duration > 0) {
        const qint64 d = writerRoundedSeconds(*duration);
        // Minutes are not split into hours: 3725 seconds print as "62:05", while a turn starting
        // then shows "1:02:05".
        out += QString::asprintf("- duration: %lld:%02lld\n", static_cast<long long>(d / 60),
                                 static_cast<long long>(d % 60));
    }
    out += u"- source: "_s + exportMarkdownSourceName(note.sourceType()) + u'\n';
    if (segments) {
        QStringList names;
        // The set only finds repeats; the list keeps the speakers in the order they first talk.
        QSet<QString> seen;
        for (const TimedSegment& segment : *segments) {
            if (!seen.contains(segment.name)) {
                seen.insert(segment.name);
                names.append(segment.name);
            }
        }
        out += u"- speakers: "_s + names.join(u", "_s) + u'\n';
    }
    out += u"\n---\n\n"_s;
    if (segments) {
        QStringList turns;
        turns.reserve(segments->size());
        for (const TimedSegment& segment : *segments) {
            turns.append(u"**"_s + segment.name + u"** \u00B7 "_s + exportMarkdownStartTime(segment.start) + u"\n\n"_s +
                         segment.text);
        }
        out += turns.join(u"\n\n"_s);
    } else {
        // Given the same arguments, this finds no turns either and ends in the edited text or the
        // note's text.
        out += plainTranscriptText(note, alignment, timestampedText, reliability);
    }
    out += u'\n';
    return out;
}

QString timestampedSRT(const QString& timestampedText, bool isMeeting) {
    QList<SubtitleCueBuilder::Segment> segments;
    // The absent last field is the prefix: these cues have no speaker label.
    for (const TimedText& line : parseTimestampedLines(timestampedText))
        segments.append({SubtitleCueText::nulsAsBlanks(line.text), line.startTime, line.endTime, std::nullopt});
    const QList<SubtitleCue> cues = SubtitleCueBuilder::buildCues(segments, SubtitleCueText::kCharsPerLine,
                                                                  SubtitleCueText::kLinesPerCue, isMeeting, SubtitleCueText::kLongestCueSeconds);
    QString out;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        writerAppendCue(out, i + 1, cues[i]);
        out += u"\n\n"_s;
    }
    return out;
}

QString speakerSRT(const SpeakerAlignment& alignment, const QString& timestampedText,
                   const QList<SpeakerTurn>& speakerTurns,
                   const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                   const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                   const std::optional<QString>& preEditTimestampedText,
                   const std::optional<QMap<QString, QString>>& speakerNames, bool isMeeting) {
    const QList<DiarizationManagerAlignedSegment> blocks = alignment.buildSpeakerBlocks(
        timestampedText, speakerTurns, speakerSegments, labelOverrides, preEditTimestampedText);
    if (blocks.isEmpty())
        return QString();
    // The minimum length is applied to the finished cues, not to the blocks, so a cue that comes
    // out short when a block is cut is covered too.
    const QList<SubtitleCue> cues = SubtitleCueBuilder::enforceMinimumDuration(
        SubtitleCueBuilder::buildCues(writerSpeakerCueSegments(blocks, speakerTurns, speakerNames),
                                      SubtitleCueText::kCharsPerLine, SubtitleCueText::kLinesPerCue, isMeeting, SubtitleCueText::kLongestCueSeconds),
        SubtitleCueText::kShortestSpeakerCueSeconds);
    QString out;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        // With the break after each cue this makes the blank line between two cues, and leaves a
        // single break at the end: cue 1, blank line, cue 2, break.
        if (i > 0)
            out += u'\n';
        writerAppendCue(out, i + 1, cues[i]);
        out += u'\n';
    }
    return out;
}

QString speakerWebVTT(const SpeakerAlignment& alignment, const QString& timestampedText,
                      const QList<SpeakerTurn>& speakerTurns,
                      const std::optional<QList<SpeakerAttributedSegment>>& speakerSegments,
                      const std::optional<QList<SpeakerLabelOverride>>& labelOverrides,
                      const std::optional<QString>& preEditTimestampedText,
                      const std::optional<QMap<QString, QString>>& speakerNames, bool isMeeting) {
    QList<DiarizationManagerAlignedSegment> blocks = alignment.buildSpeakerBlocks(
        timestampedText, speakerTurns, speakerSegments, labelOverrides, preEditTimestampedText);
    for (DiarizationManagerAlignedSegment& block : blocks)
        block.text = SubtitleCueText::nulsAsBlanks(block.text);
    std::optional<QMap<QString, QString>> names = speakerNames;
    if (names) {
        // Only the values are changed; the keys must stay as they are for names to be found by
        // speaker. An absent map stays absent.
        for (QString& name : *names)
            name = SubtitleCueText::nulsAsBlanks(name);
    }
    return formatSpeakerTranscript(blocks, speakerTurns, names, isMeeting);
}

QString convertSRTToWebVTT(const QString& srt) {
    const QStringList lines = srt.split(u'\n');
    QStringList converted;
    converted.reserve(lines.size());
    // Where the current block stands: at its first line, after its cue
    // number, or in its text once the timing line (or anything else) came.
    enum class Place { blockStart, afterNumber, text };
    Place place = Place::blockStart;
    for (const QString& line : lines) {
        // An empty line ends a block, so the next line may again be a number or a timing line.
        if (line.isEmpty()) {
            converted.append(line);
            place = Place::blockStart;
            continue;
        }
        // Once in the text, a line that looks like a timing line is no longer taken for one; it is
        // escaped, and its "-->" becomes "--&gt;". The block "1", "00:00:01,000 --> 00:00:02,500",
        // "a < b" turns into "1", "00:00:01.000 --> 00:00:02.500", "a &lt; b".
        if (place != Place::text) {
            const QRegularExpressionMatch timing = srtCueTimingLine().match(line);
            if (timing.hasMatch()) {
                converted.append(timing.captured(1) + u'.' + timing.captured(2) + u" --> "_s + timing.captured(3) +
                                 u'.' + timing.captured(4));
                place = Place::text;
                continue;
            }
            // Only the first line of a block can be its number. A second number is text, though
            // escapeWebVTTLine passes it through unchanged.
            if (place == Place::blockStart && isSrtCueNumber(line)) {
                converted.append(line);
                place = Place::afterNumber;
                continue;
            }
        }
        converted.append(escapeWebVTTLine(line));
        place = Place::text;
    }
    // Splitting and joining at the same character keeps the blank lines and the ending of the
    // input. Empty input gives just the header and its blank line.
    return u"WEBVTT\n\n"_s + converted.join(u'\n');
}

QString escapeWebVTTLine(QStringView line) {
    // A cue number holds only digits and perhaps a sign, so there is nothing in it to escape.
    if (line.isEmpty() || isSrtCueNumber(line))
        return line.toString();
    QString escaped = SubtitleCueText::nulsAsBlanks(line.toString());
    // The ampersand has to go first: done last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    escaped.replace(u'&', u"&amp;"_s);
    escaped.replace(u'<', u"&lt;"_s);
    escaped.replace(u'>', u"&gt;"_s);
    return escaped;
}

} // namespace SubtitleExporter
