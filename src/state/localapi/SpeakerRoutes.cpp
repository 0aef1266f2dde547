/*
 * Runs speaker identification on one history note and answers with the note's speaker turns. The
 * request passes a series of checks on facts read up front; then edits in flight are flushed,
 * timed lines are prepared, and the manager does the run. Errors leave as a thrown
 * APIErrorPayload. The state is held weakly and tested again after each wait, while the note is
 * kept alive by its shared pointer.
 */
#include "state/localapi/SpeakerRoutes.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/SpeakerRecords.h"
#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "speakers/DiarizationManager.h"
#include "speakers/DiarizationNoteHost.h"
#include "speakers/SpeakerTimestampPreparation.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/localapi/HistoryReporting.h"
#include "state/localapi/LocalApiHistoryNotes.h"
#include "state/localapi/LocalApiStateContext.h"

#include <QChar>

using namespace Qt::Literals::StringLiterals;

namespace {

// Taken from the parameter type, so the range check and the message that explains it use the same
// limits.
constexpr qint64 kSpeakersRunFewestSpeakers = SpeakersRunParams::kFewestSpeakers;
constexpr qint64 kSpeakersRunMostSpeakers = SpeakersRunParams::kMostSpeakers;

APIErrorPayload speakersRunStateUnavailable() {
    return APIErrorPayload(APIErrorCode::internal, u"App state unavailable"_s);
}

APIErrorPayload speakersRunBadRequest(const QString& message) {
    return APIErrorPayload(APIErrorCode::badRequest, message);
}

APIErrorPayload speakersRunDetectionFailed(const QString& message) {
    return APIErrorPayload(APIErrorCode::speakerDetectionFailed, message);
}

QString speakersRunCountMessage() {
    return u"Speaker count must be "_s + QString::number(kSpeakersRunFewestSpeakers) + QChar(0x2013)
           + QString::number(kSpeakersRunMostSpeakers) + u" (omit it to detect automatically)"_s;
}

// The history note the client named; ids are taken in either letter case.
std::shared_ptr<Message> speakersRunNote(const VirevidState& state, const QJsonObject& params, const QString& id) {
    // An id that yields no UUID skips the search and ends like an unknown one, with notFound and
    // the text the client sent. A note in the Recycle Bin ends there too, as the list searched
    // does not contain it.
    const std::optional<QUuid> wanted = StoredJson::lenientUuid(params, u"id");
    if (wanted) {
        for (const std::shared_ptr<Message>& note : localApiHistoryNotes(state)) {
            if (note->id() == *wanted)
                return note;
        }
    }
    throw APIErrorPayload(APIErrorCode::notFound, u"No transcript with id "_s + id);
}

// The note's speaker turns as they are now, for a run that just finished or
// one that was not needed.
SpeakersRunResult speakersRunResultOf(VirevidState& state, const Message& note, SpeakersOutcome outcome) {
    const std::optional<QList<SpeakerTurnInfo>> turns =
        localApiSpeakerTurns(note, state.services().speakerAlignment);
    // A note can carry speaker labels and still give no turns, so this can also end a request that
    // needed no run.
    if (!turns)
        throw speakersRunDetectionFailed(
            u"Speaker identification finished, but no speaker turns could be aligned with the transcript"_s);
    SpeakersRunResult result;
    result.id = StoredJson::uuidText(note.id());
    result.outcome = outcome;
    result.speakerCount = SpeakersRunResult::distinctSpeakerCount(*turns);
    result.text = localApiSpeakerText(*turns);
    result.turns = *turns;
    return result;
}

// Why the run's manager said no, in the words of its failed state when that
// state is this note's.
QString speakersRunFailureMessage(const DiarizationManager* manager, const Message& note) {
    // The manager's state may belong to a different note, and its message would then mislead. For
    // this note, a failed state with the message "no audio" gives "Speaker identification failed:
    // no audio"; otherwise the first sentence stands alone.
    QString message = u"Speaker identification failed"_s;
    if (manager && manager->stateMessageID() == note.id()) {
        const DiarizationManagerState state = manager->state();
        if (state.kind == DiarizationManagerState::Kind::failed && !state.message.isEmpty())
            message += u": "_s + state.message;
    }
    return message;
}

QCoro::Task<QJsonObject> runSpeakersRoute(LocalApiStateContext context, LocalApiRequest request) {
    const std::optional<SpeakersRunParams> params = SpeakersRunParams::fromJson(request.params());
    if (!params)
        throw speakersRunBadRequest(u"Missing transcript id"_s);
    if (!context.state)
        throw speakersRunStateUnavailable();
    const std::shared_ptr<Message> note = speakersRunNote(*context.state, request.params().toObject(), params->id);

    // Everything that decides whether a run may start is read once, here.
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*note);
    const bool hadLabels = note->hasSpeakerAttribution();
    const bool editedMeeting = note->sourceType() == MessageSourceType::meeting && note->editedText().has_value();
    DiarizationManager* manager = context.diarization.data();
    const bool identifying = manager && manager->isRunning();
    const bool busy = context.state->isRecording() || context.state->currentTranscribingMessage() != nullptr;
    const bool replace = params->replace == true;

    // What is wrong with the note or the request is answered before conflicts with running work,
    // so a client is not told to wait when one of these reasons would still refuse it afterwards.
    if (status != MessageTranscriptionStatus::normal)
        throw speakersRunBadRequest(u"This note has no transcript (the transcription failed or found no speech)"_s);
    if (params->count && (*params->count < kSpeakersRunFewestSpeakers || *params->count > kSpeakersRunMostSpeakers))
        throw speakersRunBadRequest(speakersRunCountMessage());
    // For a note with labels, replace and count decide together. With neither, the existing turns
    // are returned without a run; a count of 3 without replace is refused; replace, with or
    // without a count, goes on. Returning here, ahead of the conflict checks, lets existing turns
    // be read even during a recording.
    if (hadLabels && !replace && !params->count)
        co_return speakersRunResultOf(*context.state, *note, SpeakersOutcome::alreadyIdentified).toJson();
    if (hadLabels && !replace)
        throw speakersRunBadRequest(u"This note already has speaker labels; add replace (--replace) to run again "
                                    u"with a speaker count. That replaces speaker names typed in the app"_s);
    if (editedMeeting)
        throw speakersRunBadRequest(
            u"This meeting's transcript was edited; revert the edits in the app before identifying speakers"_s);
    if (identifying)
        throw APIErrorPayload(APIErrorCode::conflict,
                              u"Speaker identification is already running; try again when it has finished"_s);
    if (busy)
        throw APIErrorPayload(APIErrorCode::conflict, u"Wait for the current recording or transcription to finish"_s);
    // This build may have no speaker model it can run: then nothing starts,
    // rather than a run that can only fail.
    if (!manager || !context.speakerNotes || !manager->canRunSpeakerModel())
        throw APIErrorPayload(APIErrorCode::unsupported,
                              u"Speaker identification is not available in this build: it has no speaker model "
                              u"it can run on this computer"_s);

    // The range check has bounded the value before it is narrowed to int. Without a count this
    // stays empty, which means the number of speakers is detected automatically.
    const std::optional<int> count =
        params->count ? std::optional<int>(static_cast<int>(*params->count)) : std::nullopt;
    // Past the checks above, hadLabels implies that replace was asked for, so it tells whether
    // this run really replaces labels. A replace sent for a note without labels is logged as not
    // replacing, and the manager is given the same value.
    logLine(u"LocalAPI", u"speakers.run id="_s + StoredJson::uuidText(note->id()) + u" count="_s
                             + (count ? QString::number(*count) : u"auto"_s) + u" replace="_s + boolText(hadLabels));
    // Edits in flight are written out before the preparation and the manager look at the note.
    InFlightEditFlusher::shared().flushAll();

    // This reference is used across the first wait. The host goes together with the state, so the
    // test of context.state after that wait covers it as well.
    DiarizationNoteHost& host = *context.speakerNotes;
    // A run the manager would refuse anyway needs no timed lines: asking it
    // first keeps the note from being transcribed again in vain, and its
    // refusal is then the run's failure below.
    if (!manager->runRefusal(*note, host)) {
        QCoro::Task<SpeakerTimestampOutcome> preparing = prepareSpeakerTimestamps(note, host);
        const SpeakerTimestampOutcome prepared = co_await std::move(preparing);
        // Either one may have gone during the preparation. From here on the manager is reached
        // through the weak pointer, as the raw one taken before the wait may no longer be valid.
        if (!context.state || !context.diarization)
            throw speakersRunStateUnavailable();
        if (prepared == SpeakerTimestampOutcome::rebuildFailed)
            throw speakersRunDetectionFailed(u"Could not rebuild timestamps from this note's audio; check that "
                                             u"the selected transcription model is available"_s);
        if (prepared == SpeakerTimestampOutcome::saveFailed)
            throw speakersRunDetectionFailed(u"Rebuilt the timestamps but could not save them"_s);
    }

    QCoro::Task<bool> running = context.diarization->identifySpeakers(note, host, count, hadLabels);
    const bool identified = co_await std::move(running);
    if (!context.state)
        throw speakersRunStateUnavailable();
    // The manager may have gone during this second wait. It is therefore passed as a pointer that
    // can be null, and the message then stays general.
    if (!identified)
        throw speakersRunDetectionFailed(speakersRunFailureMessage(context.diarization.data(), *note));
    co_return speakersRunResultOf(*context.state, *note, SpeakersOutcome::identified).toJson();
}

} // namespace

void registerSpeakerRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context) {
    // The handler keeps a copy of the context, and the coroutine gets its own, so its weak
    // pointers can be tested after each wait.
    routes.add(APIMethod::speakersRun,
               [context](const LocalApiRequest& request) { return runSpeakersRoute(context, request); });
}
