/*
 * Converts the history records between C++ values and JSON: the parameters and results of listing,
 * searching and fetching transcripts, and the export record built from a fetched one. Each type
 * pairs a toJson with a fromJson that use the same keys, so a key or its optional state must be
 * changed on both sides. Fields read with a require call must be there, while those read into
 * optionals may be missing. Larger records hold smaller ones, as lists of summaries, hits or
 * speaker turns, or as a nested route. The order of the put calls has no effect, since QJsonObject
 * sorts its keys.
 */
#include "api/protocol/HistoryRecords.h"

#include "api/protocol/RecordJson.h"
#include "core/StoredJson.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {


} // namespace

QJsonObject ASRRouteInfo::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"createdAt", createdAt);
    StoredJson::put(object, u"backend", backend);
    StoredJson::put(object, u"model", model);
    StoredJson::put(object, u"requestedLanguage", requestedLanguage);
    StoredJson::put(object, u"effectiveLanguage", effectiveLanguage);
    StoredJson::put(object, u"detectedLanguage", detectedLanguage);
    // The confidence is the one number here that may be missing, so a route without a measured
    // value stays apart from one with confidence 0.
    StoredJson::putOptional(object, u"detectionConfidence", detectionConfidence);
    StoredJson::put(object, u"fallbackReason", fallbackReason);
    StoredJson::put(object, u"segmentation", segmentation);
    StoredJson::putOptional(object, u"resolvedLocaleIdentifier", resolvedLocaleIdentifier);
    StoredJson::putOptional(object, u"runtimeOSVersion", runtimeOSVersion);
    StoredJson::putOptional(object, u"runtimeOSBuild", runtimeOSBuild);
    StoredJson::putOptional(object, u"systemAssetState", systemAssetState);
    return object;
}

// The lambda has no failure value of its own: a require call that fails leaves it by an exception,
// so a half-filled route is not returned from it. The other fromJson functions below follow the
// same pattern.
std::optional<ASRRouteInfo> ASRRouteInfo::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<ASRRouteInfo>(value, [](const QJsonObject& object) {
        ASRRouteInfo info;
        info.createdAt = StoredJson::requireDouble(object, u"createdAt");
        info.backend = StoredJson::requireString(object, u"backend");
        info.model = StoredJson::requireString(object, u"model");
        info.requestedLanguage = StoredJson::requireString(object, u"requestedLanguage");
        info.effectiveLanguage = StoredJson::requireString(object, u"effectiveLanguage");
        info.detectedLanguage = StoredJson::requireString(object, u"detectedLanguage");
        info.detectionConfidence = StoredJson::readDouble(object, u"detectionConfidence");
        info.fallbackReason = StoredJson::requireString(object, u"fallbackReason");
        info.segmentation = StoredJson::requireString(object, u"segmentation");
        // These four fields and the confidence may be missing; the eight others are required.
        // Turning one of these into a required field would refuse routes written without it.
        info.resolvedLocaleIdentifier = StoredJson::readString(object, u"resolvedLocaleIdentifier");
        info.runtimeOSVersion = StoredJson::readString(object, u"runtimeOSVersion");
        info.runtimeOSBuild = StoredJson::readString(object, u"runtimeOSBuild");
        info.systemAssetState = StoredJson::readString(object, u"systemAssetState");
        return info;
    });
}

QJsonObject SpeakerTurnInfo::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"speaker", speaker);
    StoredJson::putOptional(object, u"start", start);
    StoredJson::put(object, u"text", text);
    return object;
}

std::optional<SpeakerTurnInfo> SpeakerTurnInfo::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<SpeakerTurnInfo>(value, [](const QJsonObject& object) {
        SpeakerTurnInfo turn;
        turn.speaker = StoredJson::requireString(object, u"speaker");
        // A turn without a start time is still valid, and the empty optional keeps it apart from a
        // turn that starts at 0 seconds or any other known time.
        turn.start = StoredJson::readDouble(object, u"start");
        turn.text = StoredJson::requireString(object, u"text");
        return turn;
    });
}

QJsonObject HistoryListParams::toJson() const {
    QJsonObject object;
    StoredJson::putOptional(object, u"limit", limit);
    StoredJson::putOptional(object, u"source", source);
    StoredJson::putOptional(object, u"from", from);
    StoredJson::putOptional(object, u"to", to);
    return object;
}

// All four fields are optional, so an empty object gives parameters with nothing set. No default
// is filled in and no limits are compared: a from of 200 with a to of 100 is handed on as it came,
// and the user of the record has to deal with it.
std::optional<HistoryListParams> HistoryListParams::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<HistoryListParams>(value, [](const QJsonObject& object) {
        HistoryListParams params;
        params.limit = StoredJson::readInt64(object, u"limit");
        params.source = StoredJson::readString(object, u"source");
        params.from = StoredJson::readDouble(object, u"from");
        params.to = StoredJson::readDouble(object, u"to");
        return params;
    });
}

QJsonObject TranscriptSummary::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"title", title);
    // The date goes out as text, whereas the from and to bounds in the list and search parameters
    // are numbers, so the two cannot be compared without a conversion.
    StoredJson::put(object, u"date", date);
    StoredJson::putOptional(object, u"durationSec", durationSec);
    StoredJson::put(object, u"source", source);
    StoredJson::put(object, u"charCount", charCount);
    StoredJson::put(object, u"preview", preview);
    StoredJson::putOptional(object, u"status", status);
    return object;
}

std::optional<TranscriptSummary> TranscriptSummary::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<TranscriptSummary>(value, [](const QJsonObject& object) {
        TranscriptSummary summary;
        summary.id = StoredJson::requireString(object, u"id");
        summary.title = StoredJson::requireString(object, u"title");
        summary.date = StoredJson::requireString(object, u"date");
        summary.durationSec = StoredJson::readDouble(object, u"durationSec");
        summary.source = StoredJson::requireString(object, u"source");
        // The count must be a whole number; a value with a fraction, such as 12.5, makes the
        // summary unreadable.
        summary.charCount = StoredJson::requireInt64(object, u"charCount");
        summary.preview = StoredJson::requireString(object, u"preview");
        summary.status = StoredJson::readString(object, u"status");
        return summary;
    });
}

QJsonObject HistoryListResult::toJson() const {
    QJsonObject object;
    // The list is put even when it holds no summaries, because fromJson requires the key.
    StoredJson::put(object, u"items", RecordJson::writeList(items));
    return object;
}

std::optional<HistoryListResult> HistoryListResult::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<HistoryListResult>(value, [](const QJsonObject& object) {
        return HistoryListResult{RecordJson::requireList<TranscriptSummary>(object, u"items")};
    });
}

QJsonObject HistorySearchParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"query", query);
    StoredJson::putOptional(object, u"limit", limit);
    StoredJson::putOptional(object, u"from", from);
    StoredJson::putOptional(object, u"to", to);
    return object;
}

// The query is the sole required field. Its content is not examined here, and the limit and time
// bounds are taken over without a default or a comparison.
std::optional<HistorySearchParams> HistorySearchParams::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<HistorySearchParams>(value, [](const QJsonObject& object) {
        HistorySearchParams params;
        params.query = StoredJson::requireString(object, u"query");
        params.limit = StoredJson::readInt64(object, u"limit");
        params.from = StoredJson::readDouble(object, u"from");
        params.to = StoredJson::readDouble(object, u"to");
        return params;
    });
}

QJsonObject SearchHit::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"title", title);
    StoredJson::put(object, u"date", date);
    StoredJson::put(object, u"source", source);
    StoredJson::put(object, u"snippet", snippet);
    return object;
}

// All five fields are required, unlike in a summary, where duration and status may be missing. A
// sender that leaves out the snippet makes the hit unreadable.
std::optional<SearchHit> SearchHit::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<SearchHit>(value, [](const QJsonObject& object) {
        SearchHit hit;
        hit.id = StoredJson::requireString(object, u"id");
        hit.title = StoredJson::requireString(object, u"title");
        hit.date = StoredJson::requireString(object, u"date");
        hit.source = StoredJson::requireString(object, u"source");
        hit.snippet = StoredJson::requireString(object, u"snippet");
        return hit;
    });
}

QJsonObject HistorySearchResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"items", RecordJson::writeList(items));
    return object;
}

std::optional<HistorySearchResult> HistorySearchResult::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<HistorySearchResult>(value, [](const QJsonObject& object) {
        return HistorySearchResult{RecordJson::requireList<SearchHit>(object, u"items")};
    });
}

QJsonObject HistoryGetParams::toJson() const {
    QJsonObject object;
    StoredJson::putOptional(object, u"id", id);
    StoredJson::putOptional(object, u"latest", latest);
    StoredJson::putOptional(object, u"format", format);
    StoredJson::putOptional(object, u"maxChars", maxChars);
    StoredJson::putOptional(object, u"offset", offset);
    StoredJson::putOptional(object, u"includeRawText", includeRawText);
    return object;
}

// With all six fields optional, an object may name both an id and latest, or neither; choosing
// between them, or refusing, falls to the code that uses the parameters. The format is likewise
// kept as plain text, without a check against known names.
std::optional<HistoryGetParams> HistoryGetParams::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<HistoryGetParams>(value, [](const QJsonObject& object) {
        HistoryGetParams params;
        params.id = StoredJson::readString(object, u"id");
        // Kept as an optional, the flag has three states: a sent false differs from a flag that
        // was not sent.
        params.latest = StoredJson::readBool(object, u"latest");
        params.format = StoredJson::readString(object, u"format");
        params.maxChars = StoredJson::readInt64(object, u"maxChars");
        params.offset = StoredJson::readInt64(object, u"offset");
        params.includeRawText = StoredJson::readBool(object, u"includeRawText");
        return params;
    });
}

QJsonObject TranscriptDetail::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"title", title);
    StoredJson::put(object, u"date", date);
    StoredJson::put(object, u"source", source);
    StoredJson::putOptional(object, u"durationSec", durationSec);
    StoredJson::put(object, u"totalChars", totalChars);
    StoredJson::put(object, u"offset", offset);
    StoredJson::put(object, u"truncated", truncated);
    StoredJson::put(object, u"text", text);
    StoredJson::putOptional(object, u"audioPath", audioPath);
    RecordJson::putNested(object, u"route", route);
    StoredJson::putOptional(object, u"status", status);
    StoredJson::putOptional(object, u"rawText", rawText);
    RecordJson::putList(object, u"speakers", speakers);
    return object;
}

// The fields are read one by one and not checked against each other: nothing here compares offset
// and the length of the text with totalChars, or either with truncated.
std::optional<TranscriptDetail> TranscriptDetail::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<TranscriptDetail>(value, [](const QJsonObject& object) {
        TranscriptDetail detail;
        detail.id = StoredJson::requireString(object, u"id");
        detail.title = StoredJson::requireString(object, u"title");
        detail.date = StoredJson::requireString(object, u"date");
        detail.source = StoredJson::requireString(object, u"source");
        detail.durationSec = StoredJson::readDouble(object, u"durationSec");
        detail.totalChars = StoredJson::requireInt64(object, u"totalChars");
        detail.offset = StoredJson::requireInt64(object, u"offset");
        detail.truncated = RecordJson::requireBool(object, u"truncated");
        detail.text = StoredJson::requireString(object, u"text");
        detail.audioPath = StoredJson::readString(object, u"audioPath");
        detail.route = RecordJson::readNested<ASRRouteInfo>(object, u"route");
        detail.status = StoredJson::readString(object, u"status");
        detail.rawText = StoredJson::readString(object, u"rawText");
        // Speakers stay an optional list, so a detail without speaker data can be told from one
        // that carries an empty list. The items of the list and search results are required
        // instead.
        detail.speakers = RecordJson::readList<SpeakerTurnInfo>(object, u"speakers");
        return detail;
    });
}

// Copies a fetched transcript into an export record. The speakers come from the argument alone:
// detail.speakers is not looked at, so passing none exports no speakers even if the detail has
// some. Offset, totalChars and truncated have no place in the record, so a caller who wants the
// full transcript exported must pass a detail that holds all of its text.
TranscriptExportRecord TranscriptExportRecord::fromDetail(const TranscriptDetail& detail,
                                                          const std::optional<QList<SpeakerTurnInfo>>& speakers) {
    TranscriptExportRecord record;
    record.id = detail.id;
    record.title = detail.title;
    record.date = detail.date;
    record.durationSec = detail.durationSec;
    record.source = detail.source;
    record.status = detail.status;
    record.text = detail.text;
    record.rawText = detail.rawText;
    record.speakers = speakers;
    // The language is the one in effect, not the one asked for or detected: a route with requested
    // "auto" and effective "de" gives "de". Without a route it stays empty.
    if (detail.route)
        record.language = detail.route->effectiveLanguage;
    record.audioPath = detail.audioPath;
    record.route = detail.route;
    return record;
}

QJsonObject TranscriptExportRecord::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"schemaVersion", schemaVersion);
    StoredJson::put(object, u"id", id);
    StoredJson::put(object, u"title", title);
    StoredJson::put(object, u"date", date);
    StoredJson::putOptional(object, u"durationSec", durationSec);
    StoredJson::put(object, u"source", source);
    StoredJson::putOptional(object, u"status", status);
    StoredJson::put(object, u"text", text);
    StoredJson::putOptional(object, u"rawText", rawText);
    RecordJson::putList(object, u"speakers", speakers);
    // Language repeats a value that is also inside the route, so a reader of the export finds it
    // without opening the nested object.
    StoredJson::putOptional(object, u"language", language);
    StoredJson::putOptional(object, u"audioPath", audioPath);
    RecordJson::putNested(object, u"route", route);
    return object;
}

std::optional<TranscriptExportRecord> TranscriptExportRecord::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<TranscriptExportRecord>(value, [](const QJsonObject& object) {
        TranscriptExportRecord record;
        // The version must be present as a whole number, but its value is not compared with a
        // supported one; a record of a later version is read by the same rules if its required
        // fields are there.
        record.schemaVersion = StoredJson::requireInt64(object, u"schemaVersion");
        record.id = StoredJson::requireString(object, u"id");
        record.title = StoredJson::requireString(object, u"title");
        record.date = StoredJson::requireString(object, u"date");
        record.durationSec = StoredJson::readDouble(object, u"durationSec");
        record.source = StoredJson::requireString(object, u"source");
        record.status = StoredJson::readString(object, u"status");
        record.text = StoredJson::requireString(object, u"text");
        record.rawText = StoredJson::readString(object, u"rawText");
        record.speakers = RecordJson::readList<SpeakerTurnInfo>(object, u"speakers");
        // Read from its own key and not derived again from the route, so a record whose language
        // and route disagree keeps both as they were written.
        record.language = StoredJson::readString(object, u"language");
        record.audioPath = StoredJson::readString(object, u"audioPath");
        record.route = RecordJson::readNested<ASRRouteInfo>(object, u"route");
        return record;
    });
}
