/*
 * Turns a note into the strings and records that the local API sends back. The overloads that take
 * a note resolve its status, read its fields and hand them to overloads on plain values, which the
 * search also calls from pool threads with copied fields. The title falls back to the reported
 * text, and the summary is put together from the other functions, so a change to the text rule
 * shows in lists, searches and single notes alike. No state is kept between calls.
 */
#include "state/localapi/HistoryReporting.h"

#include "core/GraphemeClusters.h"
#include "core/StoredJson.h"
#include "export/SubtitleExporterWriters.h"
#include "library/record/Message.h"
#include "library/record/MessageSourceType.h"
#include "library/record/MessageStatus.h"

#include <QDateTime>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both limits count user-perceived characters, so an emoji made of several code points counts once
// and is not cut in half.
constexpr qsizetype kReportedTitleCharacters = 50;
constexpr qsizetype kSummaryPreviewCharacters = 120;

// Makes an unset text and an empty one the same, so that callers test isEmpty() alone.
QString textOrEmpty(const std::optional<QString>& text) {
    return text ? *text : QString();
}

} // namespace

QString localApiReportedText(MessageTranscriptionStatus status, const QString& text,
                             const std::optional<QString>& editedText) {
    // A failed or speechless note reports no text even if it stores some; without a title and file
    // name its title is then empty too.
    if (status != MessageTranscriptionStatus::normal)
        return {};
    const QString edited = textOrEmpty(editedText);
    return edited.isEmpty() ? text : edited;
}

QString localApiReportedText(const Message& note) {
    return localApiReportedText(resolvedTranscriptionStatus(note), note.text(), note.editedText());
}

QString localApiReportedTitle(const std::optional<QString>& title, const std::optional<QString>& originalFilename,
                              const QString& reportedText) {
    if (const QString given = textOrEmpty(title); !given.isEmpty())
        return given;
    if (const QString file = textOrEmpty(originalFilename); !file.isEmpty())
        return file;
    // "\n\nHello\nWorld" yields two empty lines, then "Hello". A line of spaces is not empty and
    // would be taken.
    for (QStringView line : QStringView(reportedText).split(u'\n')) {
        if (!line.isEmpty())
            return leadingUserPerceivedCharacters(line, kReportedTitleCharacters).toString();
    }
    return {};
}

QString localApiReportedTitle(const Message& note) {
    // The text is worked out only for a note without a title or file name.
    const bool named = !textOrEmpty(note.title()).isEmpty() || !textOrEmpty(note.originalFilename()).isEmpty();
    // The empty text passed for a named note is not read: the title or the file name returns
    // first.
    return localApiReportedTitle(note.title(), note.originalFilename(), named ? QString() : localApiReportedText(note));
}

std::optional<QString> localApiReportedRawText(const Message& note) {
    // The status test matters because a failed note's reported text is empty, so its raw text
    // would otherwise count as different.
    if (note.rawText().isEmpty() || note.rawText() == localApiReportedText(note) ||
        resolvedTranscriptionStatus(note) != MessageTranscriptionStatus::normal)
        return std::nullopt;
    return note.rawText();
}

std::optional<ASRRouteInfo> localApiRouteInfo(const Message& note) {
    const std::optional<ASRRouteReceipt>& receipt = note.asrRouteReceipt();
    if (!receipt)
        return std::nullopt;
    // Values are matched by position and must follow the field order of ASRRouteInfo; two swapped
    // values of one type would still compile.
    return ASRRouteInfo{
        receipt->createdAt,
        receipt->backend,
        receipt->model,
        receipt->requestedLanguage,
        receipt->effectiveLanguage,
        receipt->detectedLanguage,
        receipt->detectionConfidence,
        receipt->fallbackReason,
        receipt->segmentation,
        receipt->resolvedLocaleIdentifier,
        receipt->runtimeOSVersion,
        receipt->runtimeOSBuild,
        receipt->systemAssetState,
    };
}

std::optional<QList<SpeakerTurnInfo>> localApiSpeakerTurns(const Message& note, const SpeakerAlignment& alignment,
                                                           const std::optional<QString>& timestampedText) {
    const std::optional<QList<SubtitleExporter::TimedSegment>> segments =
        SubtitleExporter::timedSegments(note, alignment, timestampedText);
    if (!segments)
        return std::nullopt;
    QList<SpeakerTurnInfo> turns;
    turns.reserve(segments->size());
    for (const SubtitleExporter::TimedSegment& segment : *segments)
        turns.append({segment.name, segment.start, segment.text});
    return turns;
}

QString localApiSpeakerText(const QList<SpeakerTurnInfo>& turns) {
    QStringList blocks;
    blocks.reserve(turns.size());
    for (const SpeakerTurnInfo& turn : turns)
        blocks.append(turn.speaker + u'\n' + turn.text);
    return blocks.join(u"\n\n"_s);
}

// Converting NaN or infinity to an integer is undefined, so both become 1970-01-01T00:00:00Z.
// Flooring takes -0.5 to -1, one second before the epoch, where a bare cast would give 0.
QString localApiDateText(double secondsSince1970) {
    // Whole seconds, as a formatter without fractional seconds writes them:
    // the fraction is dropped, toward the past.
    const qint64 seconds = std::isfinite(secondsSince1970) ? static_cast<qint64>(std::floor(secondsSince1970)) : 0;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QString localApiSourceName(MessageSourceType source) {
    return messageSourceTypeRawText(source);
}

QString localApiStatusName(const Message& note) {
    switch (resolvedTranscriptionStatus(note)) {
    case MessageTranscriptionStatus::normal: return u"normal"_s;
    case MessageTranscriptionStatus::failed: return u"failed"_s;
    case MessageTranscriptionStatus::noSpeech: return u"noSpeech"_s;
    }
    return {};
}

TranscriptSummary localApiTranscriptSummary(const Message& note) {
    const QString text = localApiReportedText(note);
    QString flat = text;
    flat.replace(u'\n', u' ');
    const QString preview = leadingUserPerceivedCharacters(flat, kSummaryPreviewCharacters).toString();
    // Also filled by position. The boundaries include both ends of the text, so three characters
    // give four boundaries and a count of 3.
    return TranscriptSummary{
        StoredJson::uuidText(note.id()),
        localApiReportedTitle(note),
        localApiDateText(note.createdAt()),
        note.cachedAudioDuration(),
        localApiSourceName(note.sourceType()),
        graphemeClusterBoundaries(text).size() - 1,
        preview,
        localApiStatusName(note),
    };
}
