/*
 * Answers the three history methods with coroutines that select notes from the app state and build
 * JSON results, leaving titles, texts and dates to the shared reporting functions. The state can
 * go away while a coroutine waits, so each wait on the event loop, the pool or timestamp recovery
 * is followed by another call of historyRequestState, which throws if it has. Notes are held by
 * shared pointers across those waits. Refusals leave as APIErrorPayload exceptions.
 */
#include "state/localapi/HistoryRoutes.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/HistoryRecords.h"
#include "core/GraphemeClusters.h"
#include "core/NextEventLoopTurn.h"
#include "core/StoredJson.h"
#include "core/ThreadPoolTask.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageStatus.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/dispatch/DispatchState.h"
#include "state/localapi/HistoryReporting.h"
#include "state/localapi/HistorySearch.h"
#include "state/localapi/LocalApiHistoryNotes.h"
#include "state/localapi/LocalApiStateContext.h"

#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The search copies notes for this long on one turn of the event loop,
// looking at the clock every so many notes.
constexpr qint64 kHistoryCopySliceMs = 8;
constexpr qsizetype kHistoryCopyCheckInterval = 256;

const QString kHistoryNoSpeakerData =
    u"No speaker data for this transcript — run speaker identification first (murmurscribe speakers <id>)"_s;

// The state a request runs on; a request that outlived it answers as the
// dispatcher does for a state that is gone.
VirevidState& historyRequestState(const LocalApiStateContext& context) {
    if (!context.state)
        throw APIErrorPayload(APIErrorCode::internal, u"App state unavailable"_s);
    return *context.state;
}

// The range includes `from` and excludes `to`: a note created at 100 falls in 100 to 200 but not
// in 0 to 100, so adjoining ranges do not both report it. An unset bound does not limit.
bool createdWithinHistoryBounds(double createdAt, std::optional<double> from, std::optional<double> to) {
    return (!from || createdAt >= *from) && (!to || createdAt < *to);
}

// A missing count takes the fallback; 0 or -5 becomes 1, and anything above `most` becomes `most`,
// which must be at least 1 for std::clamp.
qsizetype clampedHistoryCount(std::optional<qint64> requested, qint64 fallback, qint64 most) {
    return static_cast<qsizetype>(std::clamp<qint64>(requested.value_or(fallback), 1, most));
}

QJsonObject historyList(const LocalApiStateContext& context, const QJsonValue& paramsValue) {
    const QList<std::shared_ptr<Message>> notes = localApiHistoryNotes(historyRequestState(context));
    const HistoryListParams params = HistoryListParams::fromJson(paramsValue).value_or(HistoryListParams{});
    const qsizetype wanted = clampedHistoryCount(params.limit, HistoryListParams::kDefaultLimit,
                                          HistoryListParams::kMaximumLimit);
    // An empty source filters nothing, like a missing one. An unknown name is no error; it matches
    // no note and gives an empty list.
    const bool bySource = params.source && !params.source->isEmpty();
    HistoryListResult result;
    for (const std::shared_ptr<Message>& note : notes) {
        // The limit counts notes that passed the filters, not notes visited, so skipped notes do
        // not shorten the answer.
        if (result.items.size() >= wanted)
            break;
        if (bySource && localApiSourceName(note->sourceType()) != *params.source)
            continue;
        if (!createdWithinHistoryBounds(note->createdAt(), params.from, params.to))
            continue;
        result.items.append(localApiTranscriptSummary(*note));
    }
    return result.toJson();
}

// Wraps the synchronous list in a coroutine, so that an exception from it is kept in the task and
// surfaces where the task is awaited.
QCoro::Task<QJsonObject> historyListTask(LocalApiStateContext context, QJsonValue params) {
    co_return historyList(context, params);
}

QCoro::Task<QJsonObject> historySearch(LocalApiStateContext context, QJsonValue paramsValue) {
    const std::optional<HistorySearchParams> params = HistorySearchParams::fromJson(paramsValue);
    if (!params)
        throw APIErrorPayload(APIErrorCode::badRequest, u"Missing query"_s);
    const qsizetype wanted = clampedHistoryCount(params->limit, HistorySearchParams::kDefaultLimit,
                                                 HistorySearchParams::kMaximumLimit);
    // The list as it stands now; the notes it holds stay alive with it.
    const QList<std::shared_ptr<Message>> library = historyRequestState(context).messages();
    // An empty query is answered with no hits, unlike a missing one. The state was already asked
    // for above, so a state that is gone still fails first.
    if (params->query.isEmpty())
        co_return HistorySearchResult{}.toJson();

    // What the walk reads is copied here, where the notes live, a slice per
    // turn of the event loop; the walk itself, the newest-first order with
    // it, runs on the pool. A long library then holds the GUI thread for no
    // more than a slice at a time.
    auto entries = std::make_shared<std::vector<HistorySearchEntry>>();
    // Room for the whole library up front, so that push_back never has to move the entries already
    // copied in the middle of a slice.
    entries->reserve(static_cast<std::size_t>(library.size()));
    QElapsedTimer slice;
    slice.start();
    for (qsizetype i = 0; i < library.size(); ++i) {
        const Message& note = *library[i];
        // Both are read when the note's turn comes: a note deleted during an earlier wait is left
        // out, one deleted after its copy can still be a hit.
        if (!note.isDeleted() && createdWithinHistoryBounds(note.createdAt(), params->from, params->to))
            entries->push_back(historySearchEntry(note));
        // If 256 notes take 3 ms, the checks at 256 and 512 see 3 and 6 ms and go on; the one at
        // 768 sees 9 ms and yields.
        if (i % kHistoryCopyCheckInterval == 0 && slice.elapsed() >= kHistoryCopySliceMs) {
            co_await NextEventLoopTurn{};
            // Called only for its throw. The loop itself goes on with `library`, which this frame
            // holds.
            historyRequestState(context);
            // Without the restart, the time already used and the wait would count against the next
            // slice, and every later check would yield.
            slice.restart();
        }
    }
    // The job holds the only reference to the copies and lets them go
    // itself, so that they are freed on the pool, not here. Named before the
    // await: GCC 12 destroys temporaries of an awaited expression twice.
    auto job = [searched = std::shared_ptr<const std::vector<HistorySearchEntry>>(std::move(entries)),
                query = params->query, wanted]() mutable {
        QList<SearchHit> hits = searchHistoryEntries(searched, query, wanted);
        // The copy passed to the call above is gone by now, so this frees the entries; `mutable`
        // is what permits the reset.
        searched.reset();
        return hits;
    };
    QCoro::Task<QList<SearchHit>> search = runOnThreadPool(std::move(job));
    const QList<SearchHit> hits = co_await std::move(search);
    historyRequestState(context);
    co_return HistorySearchResult{hits}.toJson();
}

// Without an id the first history note is taken. An id that is present but empty is refused as
// malformed and does not fall back to that note.
std::shared_ptr<Message> resolvedHistoryNote(const VirevidState& state, const std::optional<QString>& id) {
    const QList<std::shared_ptr<Message>> notes = localApiHistoryNotes(state);
    if (!id) {
        if (notes.isEmpty())
            throw APIErrorPayload(APIErrorCode::notFound, u"History is empty"_s);
        return notes.first();
    }
    // QUuid also reads braced forms and answers the nil id for text it
    // cannot read; an identifier is the bare 36 characters, the nil one too.
    const QUuid uuid = QUuid::fromString(*id);
    // A braced id parses but has 38 characters and fails on length. Thirty-six letters z have the
    // right length but parse as nil without being the nil id's text, so they fail as well.
    const bool readable = id->size() == 36 && (!uuid.isNull() || *id == QUuid().toString(QUuid::WithoutBraces));
    if (!readable)
        throw APIErrorPayload(APIErrorCode::badRequest, u"Not a transcript id: "_s + *id);
    const auto found = std::find_if(notes.cbegin(), notes.cend(),
                                    [&](const std::shared_ptr<Message>& note) { return note->id() == uuid; });
    // A well-formed id that matches nothing is notFound, while a malformed one is badRequest, so a
    // client can tell the two apart.
    if (found == notes.cend())
        throw APIErrorPayload(APIErrorCode::notFound, u"No transcript with id "_s + *id);
    return *found;
}

// The text that historyGet cuts into pages and, for the "speakers" format alone, the turns that
// text was built from.
struct HistoryFullText {
    QString text;
    std::optional<QList<SpeakerTurnInfo>> speakers;
};

bool hasHistoryText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

QCoro::Task<HistoryFullText> historyFullText(LocalApiStateContext context, std::shared_ptr<Message> note,
                                             QString format) {
    // This comes before the format is looked at, so a failed note asked for with "speakers"
    // answers with empty text, not with the missing speaker data error.
    if (resolvedTranscriptionStatus(*note) != MessageTranscriptionStatus::normal)
        co_return HistoryFullText{};
    if (format == u"timestamps") {
        // The task is named before the await for the same reason as the search's job.
        QCoro::Task<std::optional<QString>> recovery = historyRequestState(context).dispatch().recoverTimestamps(note);
        const std::optional<QString> timed = co_await std::move(recovery);
        historyRequestState(context);
        // When recovery brings no timed text, the plain reported text is sent instead of an error.
        co_return HistoryFullText{hasHistoryText(timed) ? *timed : localApiReportedText(*note), std::nullopt};
    }
    if (format == u"speakers") {
        if (!note->hasSpeakerAttribution())
            throw APIErrorPayload(APIErrorCode::badRequest, kHistoryNoSpeakerData);
        std::optional<QString> timed = note->timestampedText();
        const bool hasSegments = note->speakerSegments() && !note->speakerSegments()->isEmpty();
        // Stored segments or stored timed text are enough to go on with; recovery is asked for
        // only when the note has neither.
        if (!hasSegments && !hasHistoryText(timed)) {
            QCoro::Task<std::optional<QString>> recovery =
                historyRequestState(context).dispatch().recoverTimestamps(note);
            timed = co_await std::move(recovery);
            historyRequestState(context);
        }
        const std::optional<QList<SpeakerTurnInfo>> turns =
            localApiSpeakerTurns(*note, historyRequestState(context).services().speakerAlignment, timed);
        // Attribution alone does not guarantee turns: if nothing aligns, the request is refused
        // with the same message.
        if (!turns)
            throw APIErrorPayload(APIErrorCode::badRequest, kHistoryNoSpeakerData);
        co_return HistoryFullText{localApiSpeakerText(*turns), turns};
    }
    // A missing, empty or unknown format ends here as plain text.
    co_return HistoryFullText{localApiReportedText(*note), std::nullopt};
}

QCoro::Task<QJsonObject> historyGet(LocalApiStateContext context, QJsonValue paramsValue) {
    const std::optional<HistoryGetParams> params = HistoryGetParams::fromJson(paramsValue);
    const std::shared_ptr<Message> note =
        resolvedHistoryNote(historyRequestState(context), params ? params->id : std::nullopt);
    const QString format = params ? params->format.value_or(QString()) : QString();
    QCoro::Task<HistoryFullText> reading = historyFullText(context, note, format);
    const HistoryFullText full = co_await std::move(reading);

    const qint64 maxChars =
        std::clamp(params ? params->maxChars.value_or(HistoryGetParams::kDefaultMaxChars)
                          : HistoryGetParams::kDefaultMaxChars,
                   HistoryGetParams::kMinimumMaxChars, HistoryGetParams::kMaximumMaxChars);
    // A negative offset reads from the start.
    const qint64 offset = std::max<qint64>(0, params ? params->offset.value_or(0) : 0);
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(full.text);
    const qint64 totalChars = boundaries.size() - 1;

    TranscriptDetail detail;
    detail.id = StoredJson::uuidText(note->id());
    detail.title = localApiReportedTitle(*note);
    detail.date = localApiDateText(note->createdAt());
    detail.source = localApiSourceName(note->sourceType());
    detail.durationSec = note->cachedAudioDuration();
    detail.totalChars = totalChars;
    detail.offset = offset;
    // An offset at or past the end is no error: no text is set, and totalChars tells the client
    // where the text ends.
    if (offset < totalChars) {
        // If maxChars comes out as 1000 for 2500 characters, offset 1000 ends at 2000 and is
        // truncated; offset 2000 ends at 2000 + min(1000, 500) = 2500 and is not.
        const qint64 end = offset + std::min(maxChars, totalChars - offset);
        detail.truncated = end < totalChars;
        // Offsets count characters while mid() counts UTF-16 units; going through the boundaries
        // keeps a page from splitting a character.
        const qsizetype from = boundaries[static_cast<qsizetype>(offset)];
        detail.text = full.text.mid(from, boundaries[static_cast<qsizetype>(end)] - from);
    }
    if (const std::optional<QUrl> audio = audioFileURL(*note))
        detail.audioPath = audio->toLocalFile();
    detail.route = localApiRouteInfo(*note);
    detail.status = localApiStatusName(*note);
    if (params && params->includeRawText.value_or(false))
        detail.rawText = localApiReportedRawText(*note);
    // The turns are sent whole on every page; offset and maxChars cut only the text.
    detail.speakers = full.speakers;
    co_return detail.toJson();
}

} // namespace

void registerHistoryRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context) {
    // The routes are plain functions handing over copies: the coroutines
    // keep what they read in their own frames, whatever becomes of the
    // request and of the route object while they wait.
    routes.add(APIMethod::historyList, [context](const LocalApiRequest& request) {
        return historyListTask(context, request.params());
    });
    routes.add(APIMethod::historySearch, [context](const LocalApiRequest& request) {
        return historySearch(context, request.params());
    });
    routes.add(APIMethod::historyGet, [context](const LocalApiRequest& request) {
        return historyGet(context, request.params());
    });
}
