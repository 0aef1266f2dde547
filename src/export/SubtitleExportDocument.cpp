#include "export/SubtitleExportDocument.h"

#include "export/SubtitleCueText.h"

#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "export/SubtitleCueTranslationError.h"
#include "library/projection/SpeakerAlignment.h"
#include "library/record/Message.h"
#include "speakers/alignment/SpeakerLabels.h"
#include "speakers/alignment/TimestampedLineParsing.h"
#include "text/SubtitleCueBuilder.h"
#include "text/TextCharacters.h"


#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDocumentCJKLineLimit = 21;
constexpr int kDocumentSmallestFirstBudget = 8;


// "&" first, then "<" and ">". With every ">" a reference no cue line holds
// "-->", which a WebVTT reader takes for the next cue's timing line.
QString escapeDocumentVttText(const QString& text) {
    QString escaped = SubtitleCueText::nulsAsBlanks(text);
    escaped.replace(u'&', u"&amp;"_s);
    escaped.replace(u'<', u"&lt;"_s);
    escaped.replace(u'>', u"&gt;"_s);
    return escaped;
}

QString documentTimingLine(const SubtitleExportDocument::Cue& cue, QStringView separator) {
    return SubtitleCue::formatTimestamp(separator, cue.startTime) + u" --> "_s +
           SubtitleCue::formatTimestamp(separator, cue.endTime);
}

QString joinedDocumentLines(const QStringList& lines, bool escaped) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        out.append(escaped ? escapeDocumentVttText(line) : SubtitleCueText::nulsAsBlanks(line));
    return out.join(u'\n');
}

// Numbered blocks, each ending in a blank line. WebVTT takes the same blocks
// with "." in the times and escaped text: only the timing lines are
// rewritten, so no word of the transcript changes.
QString numberedDocumentBlocks(const QList<SubtitleExportDocument::Cue>& cues, bool webVtt) {
    QString text;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        text += QString::number(i + 1) + u'\n' + documentTimingLine(cues[i], webVtt ? u"." : u",") + u'\n' +
                joinedDocumentLines(cues[i].lines, webVtt) + u"\n\n"_s;
    }
    return text;
}

QString documentFallbackSourceText(const QStringList& lines) {
    const QString spaced = lines.join(u' ');
    return SubtitleCueBuilder::containsCJK(spaced) ? lines.join(QString()) : spaced;
}

bool isDocumentThaiLikeUnit(char16_t unit) {
    return (unit >= 0x0E00 && unit <= 0x0EFF) || (unit >= 0x1000 && unit <= 0x109F) ||
           (unit >= 0x1780 && unit <= 0x17FF);
}

bool containsDocumentThaiLike(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isDocumentThaiLikeUnit(c.unicode()); });
}

QString trimmedDocumentBlanks(const QString& text) {
    return trimmedBlanks(text).toString();
}

} // namespace

SubtitleExportDocument SubtitleExportDocument::build(const QString& timestampedText,
                                                     const SubtitleSpeakerData& speakers, bool isWebVTT,
                                                     bool isMeeting, const SpeakerAlignment& alignment) {
    SubtitleExportDocument document;
    QList<SubtitleCueBuilder::Segment> segments;
    QStringList pieceTexts;
    QStringList pieceLabels;
    if (speakers.speakerTurns) {
        const QList<DiarizationManagerAlignedSegment> blocks =
            alignment.buildSpeakerBlocks(timestampedText, *speakers.speakerTurns, speakers.speakerSegments,
                                         speakers.labelOverrides, speakers.preEditTimestampedText);
        const QHash<QString, int> numbering = speakerNumbering(*speakers.speakerTurns);
        for (const DiarizationManagerAlignedSegment& block : blocks) {
            const QString label =
                SubtitleCueText::labelOnOneLine(speakerDisplayLabel(block.speakerId, numbering, speakers.speakerNames));
            const QString text = SubtitleCueText::nulsAsBlanks(block.text);
            pieceTexts.append(text);
            pieceLabels.append(label);
            segments.append({text, block.startTime, block.endTime,
                             isWebVTT ? std::nullopt : std::optional<QString>(label + u": "_s)});
        }
        const QList<SubtitleCue> cues = SubtitleCueBuilder::enforceMinimumDuration(
            SubtitleCueBuilder::buildCues(segments, SubtitleCueText::kCharsPerLine, SubtitleCueText::kLinesPerCue, isMeeting,
                                          SubtitleCueText::kLongestCueSeconds),
            SubtitleCueText::kShortestSpeakerCueSeconds);
        QStringList prefixes;
        for (const SubtitleCue& cue : cues)
            prefixes.append(isWebVTT ? QString() : pieceLabels[cue.sourceIndex] + u": "_s);
        const QStringList sources = locateSourceTexts(cues, pieceTexts, prefixes);
        for (qsizetype i = 0; i < cues.size(); ++i) {
            document.cues.append({cues[i].startTime, cues[i].endTime, pieceLabels[cues[i].sourceIndex],
                                  cues[i].lines, prefixes[i], sources[i]});
        }
        document.style = isWebVTT ? Style::speakerVTT : Style::speakerSRT;
        document.hadSourcePieces = !blocks.isEmpty();
        return document;
    }

    for (const TimedText& line : parseTimestampedLines(timestampedText)) {
        const QString text = SubtitleCueText::nulsAsBlanks(line.text);
        pieceTexts.append(text);
        segments.append({text, line.startTime, line.endTime, std::nullopt});
    }
    const QList<SubtitleCue> cues =
        SubtitleCueBuilder::buildCues(segments, SubtitleCueText::kCharsPerLine, SubtitleCueText::kLinesPerCue, isMeeting,
                                      SubtitleCueText::kLongestCueSeconds);
    const QStringList sources = locateSourceTexts(cues, pieceTexts, QStringList(cues.size()));
    for (qsizetype i = 0; i < cues.size(); ++i)
        document.cues.append({cues[i].startTime, cues[i].endTime, std::nullopt, cues[i].lines, QString(), sources[i]});
    document.style = isWebVTT ? Style::plainVTT : Style::plainSRT;
    document.hadSourcePieces = !cues.isEmpty();
    return document;
}

QString SubtitleExportDocument::render() const {
    switch (style) {
    case Style::plainSRT:
        return numberedDocumentBlocks(cues, false);
    case Style::plainVTT:
        return cues.isEmpty() ? QString() : u"WEBVTT\n\n"_s + numberedDocumentBlocks(cues, true);
    case Style::speakerSRT: {
        QStringList blocks;
        for (qsizetype i = 0; i < cues.size(); ++i) {
            blocks.append(QString::number(i + 1) + u'\n' + documentTimingLine(cues[i], u",") + u'\n' +
                          joinedDocumentLines(cues[i].lines, false) + u'\n');
        }
        return blocks.join(u'\n');
    }
    case Style::speakerVTT: {
        if (!hadSourcePieces)
            return QString();
        QStringList blocks;
        for (const Cue& cue : cues) {
            blocks.append(documentTimingLine(cue, u".") + u"\n<v "_s +
                          escapeDocumentVttText(cue.speakerName.value_or(QString())) + u'>' +
                          joinedDocumentLines(cue.lines, true) + u"</v>\n"_s);
        }
        return u"WEBVTT\n\n"_s + blocks.join(u'\n');
    }
    }
    return QString();
}

SubtitleExportDocument SubtitleExportDocument::applyingTranslations(const QStringList& translations) const {
    if (translations.size() != cues.size())
        throw SubtitleTranslationExportError::incompleteResult();
    SubtitleExportDocument translated = *this;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const QString text = SubtitleCueBuilder::collapseWhitespace(SubtitleCueText::nulsAsBlanks(translations[i]));
        if (text.isEmpty())
            throw SubtitleTranslationExportError::incompleteResult();
        Cue& cue = translated.cues[i];
        cue.lines = wrapTranslatedLines(text, cue.prefix);
        cue.sourceText = text;
    }
    return translated;
}

QStringList SubtitleExportDocument::locateSourceTexts(const QList<SubtitleCue>& cues, const QStringList& pieceTexts,
                                                      const QStringList& prefixes) {
    QStringList pieces;
    pieces.reserve(pieceTexts.size());
    for (const QString& text : pieceTexts)
        pieces.append(SubtitleCueBuilder::collapseWhitespace(text));
    QList<qsizetype> searchFrom(pieces.size(), 0);

    QStringList sources;
    sources.reserve(cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const SubtitleCue& cue = cues[i];
        QStringList lines = cue.lines;
        const QString prefix = i < prefixes.size() ? prefixes[i] : QString();
        if (!prefix.isEmpty() && !lines.isEmpty() && lines.first().startsWith(prefix))
            lines.first().remove(0, prefix.size());
        const QString fallback = documentFallbackSourceText(lines);
        if (cue.sourceIndex < 0 || cue.sourceIndex >= pieces.size() || lines.isEmpty()) {
            sources.append(fallback);
            continue;
        }
        const QString& piece = pieces[cue.sourceIndex];
        qsizetype position = searchFrom[cue.sourceIndex];
        qsizetype firstStart = -1;
        bool allFound = true;
        for (const QString& line : std::as_const(lines)) {
            if (line.isEmpty())
                continue;
            const qsizetype found = piece.indexOf(line, position, Qt::CaseSensitive);
            if (found < 0) {
                allFound = false;
                break;
            }
            if (firstStart < 0)
                firstStart = found;
            position = found + line.size();
        }
        if (!allFound || firstStart < 0) {
            sources.append(fallback);
            continue;
        }
        searchFrom[cue.sourceIndex] = position;
        sources.append(piece.mid(firstStart, position - firstStart));
    }
    return sources;
}

QStringList SubtitleExportDocument::wrapTranslatedLines(const QString& text, const QString& prefix) {
    const QStringList lines = SubtitleCueBuilder::wrapBalanced(text, prefix, SubtitleCueText::kCharsPerLine);
    const int limit = SubtitleCueBuilder::containsCJK(text) ? kDocumentCJKLineLimit : SubtitleCueText::kCharsPerLine;
    const bool overlongThaiLike = std::any_of(lines.begin(), lines.end(), [limit](const QString& line) {
        return userPerceivedCharacterCount(line) > limit && containsDocumentThaiLike(line);
    });
    return overlongThaiLike ? wordWrapLines(text, prefix, limit) : lines;
}

QStringList SubtitleExportDocument::wordWrapLines(const QString& text, const QString& prefix, int limit) {
    QList<qsizetype> starts = SubtitleCueText::wordTokenStarts(text);
    if (starts.isEmpty() || starts.first() != 0)
        starts.prepend(0);
    QStringList pieces;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        if (end > starts[i])
            pieces.append(text.mid(starts[i], end - starts[i]));
    }

    const qsizetype firstBudget =
        std::max<qsizetype>(kDocumentSmallestFirstBudget, limit - userPerceivedCharacterCount(prefix));
    QStringList lines;
    QString line;
    for (const QString& piece : std::as_const(pieces)) {
        const qsizetype budget = lines.isEmpty() ? firstBudget : limit;
        const QString candidate = line + piece;
        if (userPerceivedCharacterCount(trimmedDocumentBlanks(candidate)) > budget) {
            const QString emitted = trimmedDocumentBlanks(line);
            if (!emitted.isEmpty()) {
                lines.append(emitted);
                line = piece;
                continue;
            }
        }
        line = candidate;
    }
    const QString last = trimmedDocumentBlanks(line);
    if (!last.isEmpty())
        lines.append(last);
    if (lines.isEmpty())
        lines.append(text);
    if (!prefix.isEmpty())
        lines.first().prepend(prefix);
    return lines;
}

SubtitleSpeakerData SubtitleSpeakerData::of(const Message& note) {
    SubtitleSpeakerData speakers;
    if (!note.hasSpeakerAttribution() || !note.speakerTurns())
        return speakers;
    speakers.speakerTurns = note.speakerTurns();
    speakers.speakerNames = note.speakerNames();
    speakers.speakerSegments = note.speakerSegments();
    speakers.labelOverrides = note.speakerLabelOverrides();
    speakers.preEditTimestampedText = note.rawTimestampedTextIfEdited();
    return speakers;
}
