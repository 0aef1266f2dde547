/*
 * Turns aligned speaker pieces into one WebVTT text. Each piece leaves a label and a builder
 * segment at the same list index, the builder cuts the segments into cues, and each cue finds its
 * label again through `sourceIndex`. The two lists must therefore grow in step, one entry per
 * piece, with no piece skipped.
 */
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"

#include "speakers/alignment/SpeakerLabels.h"
#include "text/SubtitleCue.h"
#include "text/SubtitleCueBuilder.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSpeakerSubtitleCharsPerLine = 42;
constexpr int kSpeakerSubtitleLinesPerCue = 2;
constexpr double kSpeakerSubtitleLongestCue = 7.0;
constexpr double kSpeakerSubtitleShortestCue = 1.0;

bool isSpeakerLabelLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A voice tag ends at its line: each break of a name becomes a space.
QString singleLineSpeakerLabel(QString label) {
    for (QChar& c : label) {
        // Characters are replaced one for one, so a carriage return followed by a line feed
        // becomes two spaces.
        if (isSpeakerLabelLineBreak(c))
            c = u' ';
    }
    return label;
}

// "&" first, then "<" and ">", as character references, so that no name or
// word can open, close or fake a tag.
QString escapeSpeakerWebVttText(const QString& text) {
    QString escaped = text;
    // Done last, this would also replace the ampersands that the two replacements below write, and
    // a player would show the reference instead of the character.
    escaped.replace(u'&', u"&amp;"_s);
    escaped.replace(u'<', u"&lt;"_s);
    escaped.replace(u'>', u"&gt;"_s);
    return escaped;
}

} // namespace

QString formatSpeakerTranscript(const QList<DiarizationManagerAlignedSegment>& pieces, const QList<SpeakerTurn>& turns,
                                const std::optional<QMap<QString, QString>>& speakerNames, bool isMeeting) {
    if (pieces.isEmpty())
        return QString();
    const QHash<QString, int> numbering = speakerNumbering(turns);
    QStringList labels;
    QList<SubtitleCueBuilder::Segment> segments;
    labels.reserve(pieces.size());
    segments.reserve(pieces.size());
    for (const DiarizationManagerAlignedSegment& piece : pieces) {
        const QString label = speakerDisplayLabel(piece.speakerId, numbering, speakerNames);
        labels.append(escapeSpeakerWebVttText(singleLineSpeakerLabel(label)));
        segments.append(SubtitleCueBuilder::Segment{piece.text, piece.startTime, piece.endTime, std::nullopt});
    }
    // Cues are first built with the 7-second limit, and the 1-second minimum is applied to the
    // finished cues.
    const QList<SubtitleCue> cues = SubtitleCueBuilder::enforceMinimumDuration(
        SubtitleCueBuilder::buildCues(segments, kSpeakerSubtitleCharsPerLine, kSpeakerSubtitleLinesPerCue, isMeeting,
                                      kSpeakerSubtitleLongestCue),
        kSpeakerSubtitleShortestCue);

    QString document = u"WEBVTT\n\n"_s;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const SubtitleCue& cue = cues[i];
        // Each cue ends with one line break; this second one makes the blank line that separates
        // WebVTT cues.
        if (i > 0)
            document.append(u'\n');
        document.append(SubtitleCue::formatTimestamp(u".", cue.startTime));
        document.append(u" --> ");
        document.append(SubtitleCue::formatTimestamp(u".", cue.endTime));
        document.append(u"\n<v ");
        document.append(labels[cue.sourceIndex]);
        document.append(u'>');
        for (qsizetype line = 0; line < cue.lines.size(); ++line) {
            if (line > 0)
                document.append(u'\n');
            // Escaping waits until the builder has broken the lines, so an ampersand is measured
            // as one character although five are written.
            document.append(escapeSpeakerWebVttText(cue.lines[line]));
        }
        document.append(u"</v>\n");
    }
    return document;
}
