#include "state/localapi/HistoryReporting.h"

#include "core/GraphemeClusters.h"
#include "core/StoredJson.h"
#include "export/SubtitleExporterWriters.h"
#include "library/record/Message.h"
#include "library/record/MessageSourceType.h"
#include "library/status/MessageStatus.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kReportedTitleCharacters = 50;
constexpr qsizetype kSummaryPreviewCharacters = 120;

bool reportsTranscript(const Message& note) {
    return resolvedTranscriptionStatus(note) == MessageTranscriptionStatus::normal;
}

QString textOrEmpty(const std::optional<QString>& text) {
    return text ? *text : QString();
}

} // namespace

QString localApiReportedText(const Message& note) {
    if (!reportsTranscript(note))
        return {};
    const QString edited = textOrEmpty(note.editedText());
    return edited.isEmpty() ? note.text() : edited;
}

QString localApiReportedTitle(const Message& note) {
    if (const QString title = textOrEmpty(note.title()); !title.isEmpty())
        return title;
    if (const QString file = textOrEmpty(note.originalFilename()); !file.isEmpty())
        return file;
    const QString text = localApiReportedText(note);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (!line.isEmpty())
            return leadingUserPerceivedCharacters(line, kReportedTitleCharacters).toString();
    }
    return {};
}

std::optional<QString> localApiReportedRawText(const Message& note) {
    if (!reportsTranscript(note) || note.rawText().isEmpty() || note.rawText() == localApiReportedText(note))
        return std::nullopt;
    return note.rawText();
}

std::optional<ASRRouteInfo> localApiRouteInfo(const Message& note) {
    const std::optional<ASRRouteReceipt>& receipt = note.asrRouteReceipt();
    if (!receipt)
        return std::nullopt;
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

QString localApiDateText(double secondsSince1970) {
    // Whole seconds, as a formatter without fractional seconds writes them:
    // the fraction is dropped, toward the past.
    const qint64 seconds = std::isfinite(secondsSince1970) ? static_cast<qint64>(std::floor(secondsSince1970)) : 0;
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(Qt::ISODate);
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
