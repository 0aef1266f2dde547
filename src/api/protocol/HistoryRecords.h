#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The records of "history.list", "history.search" and "history.get", and the
// two that other methods reuse: how a note was transcribed and one speaker
// turn. Counts, offsets and limits are in user-perceived characters; note ids
// are upper-case UUID text; dates are ISO 8601 text in UTC with whole seconds
// and the suffix Z, bounds seconds since 1970. An absent optional is left out
// of the JSON; a missing or null key reads as absent; unknown keys are
// ignored. fromJson gives none for a value that is not an object, a missing
// required field or a value of the wrong type.

// How a note's transcript was produced: the first thirteen fields of its
// route receipt, copied unchanged.
struct ASRRouteInfo {
    double createdAt = 0;
    QString backend;
    QString model;
    QString requestedLanguage;
    QString effectiveLanguage;
    QString detectedLanguage;
    std::optional<double> detectionConfidence;
    QString fallbackReason;
    QString segmentation;
    std::optional<QString> resolvedLocaleIdentifier;
    std::optional<QString> runtimeOSVersion;
    std::optional<QString> runtimeOSBuild;
    std::optional<QString> systemAssetState;

    bool operator==(const ASRRouteInfo&) const = default;
    QJsonObject toJson() const;
    static std::optional<ASRRouteInfo> fromJson(const QJsonValue& value);
};

// One speaker turn: the name it carries, its start in seconds from the
// beginning of the audio (the server always writes it) and what was said.
struct SpeakerTurnInfo {
    QString speaker;
    std::optional<double> start;
    QString text;

    bool operator==(const SpeakerTurnInfo&) const = default;
    QJsonObject toJson() const;
    static std::optional<SpeakerTurnInfo> fromJson(const QJsonValue& value);
};

// Params of "history.list". Unset fields take the method's defaults: 20
// summaries, every source, no bounds.
struct HistoryListParams {
    std::optional<qint64> limit;
    std::optional<QString> source;
    std::optional<double> from;
    std::optional<double> to;

    static constexpr qint64 kDefaultLimit = 20;
    static constexpr qint64 kMaximumLimit = 5000;

    bool operator==(const HistoryListParams&) const = default;
    QJsonObject toJson() const;
    static std::optional<HistoryListParams> fromJson(const QJsonValue& value);
};

// One note of "history.list".
struct TranscriptSummary {
    QString id;
    QString title;
    QString date;
    std::optional<double> durationSec;
    QString source;
    qint64 charCount = 0;
    QString preview;
    std::optional<QString> status;

    bool operator==(const TranscriptSummary&) const = default;
    QJsonObject toJson() const;
    static std::optional<TranscriptSummary> fromJson(const QJsonValue& value);
};

struct HistoryListResult {
    QList<TranscriptSummary> items;

    bool operator==(const HistoryListResult&) const = default;
    QJsonObject toJson() const;
    static std::optional<HistoryListResult> fromJson(const QJsonValue& value);
};

// Params of "history.search"; the query is required.
struct HistorySearchParams {
    QString query;
    std::optional<qint64> limit;
    std::optional<double> from;
    std::optional<double> to;

    static constexpr qint64 kDefaultLimit = 20;
    static constexpr qint64 kMaximumLimit = 100;

    bool operator==(const HistorySearchParams&) const = default;
    QJsonObject toJson() const;
    static std::optional<HistorySearchParams> fromJson(const QJsonValue& value);
};

// One matching note of "history.search", with the text around its match.
struct SearchHit {
    QString id;
    QString title;
    QString date;
    QString source;
    QString snippet;

    bool operator==(const SearchHit&) const = default;
    QJsonObject toJson() const;
    static std::optional<SearchHit> fromJson(const QJsonValue& value);
};

struct HistorySearchResult {
    QList<SearchHit> items;

    bool operator==(const HistorySearchResult&) const = default;
    QJsonObject toJson() const;
    static std::optional<HistorySearchResult> fromJson(const QJsonValue& value);
};

// Params of "history.get". Unset fields take the method's defaults: the
// newest note, format "text", 200000 characters from offset 0, no raw text.
// `latest` is read and never consulted.
struct HistoryGetParams {
    std::optional<QString> id;
    std::optional<bool> latest;
    std::optional<QString> format;
    std::optional<qint64> maxChars;
    std::optional<qint64> offset;
    std::optional<bool> includeRawText;

    // The formats a page can be asked in; any other reads as "text".
    static constexpr QStringView kFormats[] = {u"text", u"timestamps", u"speakers"};
    static constexpr qint64 kDefaultMaxChars = 200000;
    static constexpr qint64 kMinimumMaxChars = 1000;
    static constexpr qint64 kMaximumMaxChars = 2000000;

    bool operator==(const HistoryGetParams&) const = default;
    QJsonObject toJson() const;
    static std::optional<HistoryGetParams> fromJson(const QJsonValue& value);
};

// One note of "history.get": a page of its text in the requested format.
struct TranscriptDetail {
    QString id;
    QString title;
    QString date;
    QString source;
    std::optional<double> durationSec;
    qint64 totalChars = 0;
    qint64 offset = 0;
    bool truncated = false;
    QString text;
    std::optional<QString> audioPath;
    std::optional<ASRRouteInfo> route;
    std::optional<QString> status;
    std::optional<QString> rawText;
    std::optional<QList<SpeakerTurnInfo>> speakers;

    bool operator==(const TranscriptDetail&) const = default;
    QJsonObject toJson() const;
    static std::optional<TranscriptDetail> fromJson(const QJsonValue& value);
};

// A flat, versioned export of one transcript. No method returns it; it is
// part of the record set for clients that keep transcripts.
struct TranscriptExportRecord {
    static constexpr qint64 kSchemaVersion = 1;

    qint64 schemaVersion = kSchemaVersion;
    QString id;
    QString title;
    QString date;
    std::optional<double> durationSec;
    QString source;
    std::optional<QString> status;
    QString text;
    std::optional<QString> rawText;
    std::optional<QList<SpeakerTurnInfo>> speakers;
    std::optional<QString> language;
    std::optional<QString> audioPath;
    std::optional<ASRRouteInfo> route;

    // The detail's fields, the given turns, and the language its route used.
    static TranscriptExportRecord fromDetail(const TranscriptDetail& detail,
                                             const std::optional<QList<SpeakerTurnInfo>>& speakers);

    bool operator==(const TranscriptExportRecord&) const = default;
    QJsonObject toJson() const;
    static std::optional<TranscriptExportRecord> fromJson(const QJsonValue& value);
};
