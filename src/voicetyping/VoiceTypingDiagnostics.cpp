/*
 * Turns voice-typing events into stored JSON and back, and into one-line summaries for reading.
 * Both JSON directions share one set of key names and one table of stage texts, so a change to
 * either affects logs already stored. Reading is strict about the fields an event cannot do
 * without and lenient about the rest, which stay absent in the event and are given placeholder
 * words when a summary is built. Separate helpers reduce free text to a single line of plain signs
 * and find the most recently stored error code.
 */
#include "voicetyping/VoiceTypingDiagnostics.h"

#include "core/GraphemeClusters.h"
#include "core/CharacterClasses.h"
#include "core/RawText.h"
#include "core/StoredJson.h"

#include <QChar>
#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// These texts are both the stored form and what the summary line prints. Changing one makes events
// stored under the old text read back as failed, since voiceTypingStageFromRaw no longer finds it.
QString voiceTypingStageRawText(VoiceTypingStage stage) {
    // The switch has no default, which lets a compiler warn when a new stage is given no text.
    switch (stage) {
    case VoiceTypingStage::record: return u"record"_s;
    case VoiceTypingStage::audioReadiness: return u"audio_readiness"_s;
    case VoiceTypingStage::captureStarted: return u"capture_started"_s;
    case VoiceTypingStage::liveStreamStarted: return u"live_stream_started"_s;
    case VoiceTypingStage::firstPartialReady: return u"first_partial_ready"_s;
    case VoiceTypingStage::firstConfirmedReady: return u"first_confirmed_ready"_s;
    case VoiceTypingStage::firstTextInserted: return u"first_text_inserted"_s;
    case VoiceTypingStage::liveInputFallback: return u"live_input_fallback"_s;
    case VoiceTypingStage::released: return u"released"_s;
    case VoiceTypingStage::releaseHandled: return u"release_handled"_s;
    case VoiceTypingStage::tailWaitCompleted: return u"tail_wait_completed"_s;
    case VoiceTypingStage::captureStopped: return u"capture_stopped"_s;
    case VoiceTypingStage::queued: return u"queued"_s;
    case VoiceTypingStage::gateAcquired: return u"gate_acquired"_s;
    case VoiceTypingStage::audioDecoded: return u"audio_decoded"_s;
    case VoiceTypingStage::inferenceStarted: return u"inference_started"_s;
    case VoiceTypingStage::inferenceCompleted: return u"inference_completed"_s;
    case VoiceTypingStage::finalReady: return u"final_ready"_s;
    case VoiceTypingStage::resultPersisted: return u"result_persisted"_s;
    case VoiceTypingStage::backendCompleted: return u"backend_completed"_s;
    case VoiceTypingStage::transcribe: return u"transcribe"_s;
    case VoiceTypingStage::cleanup: return u"cleanup"_s;
    case VoiceTypingStage::paste: return u"paste"_s;
    case VoiceTypingStage::pasteIssued: return u"paste_issued"_s;
    case VoiceTypingStage::pasteFallback: return u"paste_fallback"_s;
    case VoiceTypingStage::inputCompleted: return u"input_completed"_s;
    case VoiceTypingStage::completed: return u"completed"_s;
    case VoiceTypingStage::cancelled: return u"cancelled"_s;
    case VoiceTypingStage::failed: return u"failed"_s;
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

// A new stage must be added to this list as well as to the switch above. If it is left out, toJson
// still writes its text, but fromJson does not recognise it and reads the stage as failed. Passing
// voiceTypingStageRawText in keeps the spellings in one place.
std::optional<VoiceTypingStage> voiceTypingStageFromRaw(QStringView raw) {
    using S = VoiceTypingStage;
    return valueFromRawText<S>(
        {S::record,           S::audioReadiness,     S::captureStarted,    S::liveStreamStarted, S::firstPartialReady,
         S::firstConfirmedReady, S::firstTextInserted, S::liveInputFallback, S::released,          S::releaseHandled,
         S::tailWaitCompleted, S::captureStopped,     S::queued,            S::gateAcquired,      S::audioDecoded,
         S::inferenceStarted,  S::inferenceCompleted, S::finalReady,        S::resultPersisted,   S::backendCompleted,
         S::transcribe,        S::cleanup,            S::paste,             S::pasteIssued,       S::pasteFallback,
         S::inputCompleted,    S::completed,          S::cancelled,         S::failed},
        raw, voiceTypingStageRawText);
}

namespace {

namespace Key {
// The key texts are the stored format, used by toJson and fromJson alike. Renaming one cuts off
// the values already stored under the old name: an optional field would no longer be found, and a
// required one would make reading fail.
constexpr QStringView timestamp = u"timestamp";
constexpr QStringView sessionID = u"sessionID";
constexpr QStringView schemaVersion = u"schemaVersion";
constexpr QStringView appVersion = u"appVersion";
constexpr QStringView appBuild = u"appBuild";
constexpr QStringView sourceCommit = u"sourceCommit";
constexpr QStringView sourceTree = u"sourceTree";
constexpr QStringView trackedSourceDirty = u"trackedSourceDirty";
constexpr QStringView processLaunchID = u"processLaunchID";
constexpr QStringView modelReadyAtStart = u"modelReadyAtStart";
constexpr QStringView tailGraceMs = u"tailGraceMs";
constexpr QStringView tailPolicy = u"tailPolicy";
constexpr QStringView inputMode = u"inputMode";
constexpr QStringView trigger = u"trigger";
constexpr QStringView stage = u"stage";
constexpr QStringView stageElapsedMs = u"stageElapsedMs";
constexpr QStringView totalElapsedMs = u"totalElapsedMs";
constexpr QStringView backend = u"backend";
constexpr QStringView model = u"model";
constexpr QStringView inputRoute = u"inputRoute";
constexpr QStringView sampleRateHz = u"sampleRateHz";
constexpr QStringView targetBundleID = u"targetBundleID";
constexpr QStringView uptimeSeconds = u"uptimeSeconds";
constexpr QStringView outcome = u"outcome";
constexpr QStringView errorCode = u"errorCode";
constexpr QStringView readinessCohort = u"readinessCohort";
constexpr QStringView actualInputRoute = u"actualInputRoute";
constexpr QStringView audioStartPath = u"audioStartPath";
constexpr QStringView requestToFirstFrameMs = u"requestToFirstFrameMs";
constexpr QStringView startToFirstFrameMs = u"startToFirstFrameMs";
constexpr QStringView requestToFirstVoiceMs = u"requestToFirstVoiceMs";
constexpr QStringView renderErrorCount = u"renderErrorCount";
constexpr QStringView renderErrorClass = u"renderErrorClass";
constexpr QStringView lastRenderStatus = u"lastRenderStatus";
constexpr QStringView framesReceived = u"framesReceived";
constexpr QStringView peakDbfs = u"peakDbfs";
constexpr QStringView exactZeroSession = u"exactZeroSession";
constexpr QStringView silenceAlert = u"silenceAlert";
constexpr QStringView micAuth = u"micAuth";
constexpr QStringView inputSelection = u"inputSelection";
constexpr QStringView inputDevice = u"inputDevice";
constexpr QStringView inputMuted = u"inputMuted";
} // namespace Key

// Turns an absent value into an error that names the key. It serves the integer fields an event
// must have, because readInt64 reports absence through an empty optional.
template <typename T>
T required(const std::optional<T>& value, QStringView key) {
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

// The range is checked on the 64-bit value before narrowing, so 2147483648 throws instead of
// turning into a negative number. An absent value is no error and stays absent.
std::optional<qint32> readInt32(const QJsonObject& object, QStringView key) {
    const std::optional<qint64> value = StoredJson::readInt64(object, key);
    if (value && (*value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max()))
        throw StoredJsonError(key.toString(), u"expected 32-bit integer"_s);
    return value ? std::optional<qint32>(qint32(*value)) : std::nullopt;
}

// Keeps three states apart: an unrecorded flag prints as "unknown" and is not mistaken for
// "false".
QString flagText(const std::optional<bool>& value) {
    return value ? (*value ? u"true"_s : u"false"_s) : u"unknown"_s;
}

// The caller chooses the word for an absent number, so a recorded 0 prints as "0" and stays
// distinct from a value that was not recorded.
template <typename T>
QString numberText(const std::optional<T>& value, const QString& absent) {
    return value ? QString::number(*value) : absent;
}

} // namespace

// The split between put and putOptional mirrors fromJson: what is written unconditionally here is
// what reading demands. Moving a field from one group to the other has to be done in both methods,
// or events written here could fail to read back.
QJsonObject VoiceTypingDiagnostics::Event::toJson() const {
    using StoredJson::put;
    using StoredJson::putOptional;
    QJsonObject object;
    put(object, Key::timestamp, timestamp);
    put(object, Key::sessionID, sessionID);
    putOptional(object, Key::schemaVersion, schemaVersion);
    putOptional(object, Key::appVersion, appVersion);
    putOptional(object, Key::appBuild, appBuild);
    putOptional(object, Key::sourceCommit, sourceCommit);
    putOptional(object, Key::sourceTree, sourceTree);
    putOptional(object, Key::trackedSourceDirty, trackedSourceDirty);
    putOptional(object, Key::processLaunchID, processLaunchID);
    putOptional(object, Key::modelReadyAtStart, modelReadyAtStart);
    putOptional(object, Key::tailGraceMs, tailGraceMs);
    putOptional(object, Key::tailPolicy, tailPolicy);
    putOptional(object, Key::inputMode, inputMode);
    put(object, Key::trigger, trigger);
    // Stored as text and not as the enumerator's number, so reordering the enumeration leaves
    // stored events readable.
    put(object, Key::stage, voiceTypingStageRawText(stage));
    put(object, Key::stageElapsedMs, stageElapsedMs);
    put(object, Key::totalElapsedMs, totalElapsedMs);
    put(object, Key::backend, backend);
    put(object, Key::model, model);
    put(object, Key::inputRoute, voiceTypingInputRouteRawText(inputRoute));
    put(object, Key::sampleRateHz, sampleRateHz);
    put(object, Key::targetBundleID, targetBundleID);
    putOptional(object, Key::uptimeSeconds, uptimeSeconds);
    put(object, Key::outcome, outcome);
    putOptional(object, Key::errorCode, errorCode);
    putOptional(object, Key::readinessCohort, readinessCohort);
    putOptional(object, Key::actualInputRoute, actualInputRoute);
    putOptional(object, Key::audioStartPath, audioStartPath);
    putOptional(object, Key::requestToFirstFrameMs, requestToFirstFrameMs);
    putOptional(object, Key::startToFirstFrameMs, startToFirstFrameMs);
    putOptional(object, Key::requestToFirstVoiceMs, requestToFirstVoiceMs);
    putOptional(object, Key::renderErrorCount, renderErrorCount);
    putOptional(object, Key::renderErrorClass, renderErrorClass);
    // Widened to 64 bits for storing; readInt32 checks the range again when the value is read
    // back. Without a status the key is left out.
    if (lastRenderStatus)
        put(object, Key::lastRenderStatus, qint64(*lastRenderStatus));
    putOptional(object, Key::framesReceived, framesReceived);
    putOptional(object, Key::peakDbfs, peakDbfs);
    putOptional(object, Key::exactZeroSession, exactZeroSession);
    putOptional(object, Key::silenceAlert, silenceAlert);
    putOptional(object, Key::micAuth, micAuth);
    putOptional(object, Key::inputSelection, inputSelection);
    putOptional(object, Key::inputDevice, inputDevice);
    putOptional(object, Key::inputMuted, inputMuted);
    return object;
}

// Builds the event field by field. An exception from a required field leaves before the return, so
// the caller gets either a complete event or none.
VoiceTypingDiagnostics::Event VoiceTypingDiagnostics::Event::fromJson(const QJsonObject& object) {
    using namespace StoredJson;
    Event event;
    event.timestamp = requireDouble(object, Key::timestamp);
    event.sessionID = requireUuid(object, Key::sessionID);
    // An absent version stays absent here and is not filled in; summaryLine is what shows it as 1.
    event.schemaVersion = readInt64(object, Key::schemaVersion);
    event.appVersion = readString(object, Key::appVersion);
    event.appBuild = readString(object, Key::appBuild);
    event.sourceCommit = readString(object, Key::sourceCommit);
    event.sourceTree = readString(object, Key::sourceTree);
    event.trackedSourceDirty = readBool(object, Key::trackedSourceDirty);
    event.processLaunchID = readUuid(object, Key::processLaunchID);
    event.modelReadyAtStart = readBool(object, Key::modelReadyAtStart);
    event.tailGraceMs = readInt64(object, Key::tailGraceMs);
    event.tailPolicy = readString(object, Key::tailPolicy);
    event.inputMode = readString(object, Key::inputMode);
    event.trigger = requireString(object, Key::trigger);
    // Stages and routes of a later version read as the nearest known ones
    // rather than losing the whole log.
    event.stage = voiceTypingStageFromRaw(requireString(object, Key::stage)).value_or(VoiceTypingStage::failed);
    // Required integers go through required, so a missing duration is an error and does not pass
    // as 0 ms.
    event.stageElapsedMs = required(readInt64(object, Key::stageElapsedMs), Key::stageElapsedMs);
    event.totalElapsedMs = required(readInt64(object, Key::totalElapsedMs), Key::totalElapsedMs);
    event.backend = requireString(object, Key::backend);
    event.model = requireString(object, Key::model);
    // The fallback covers an unrecognised text, not a missing key. The unknown text itself is not
    // kept: writing the event again stores the text of the external route, just as an unknown
    // stage is stored again as "failed".
    event.inputRoute = voiceTypingInputRouteFromRaw(requireString(object, Key::inputRoute))
                           .value_or(VoiceTypingInputRoute::external);
    event.sampleRateHz = required(readInt64(object, Key::sampleRateHz), Key::sampleRateHz);
    event.targetBundleID = requireString(object, Key::targetBundleID);
    event.uptimeSeconds = readDouble(object, Key::uptimeSeconds);
    event.outcome = requireString(object, Key::outcome);
    event.errorCode = readString(object, Key::errorCode);
    event.readinessCohort = readString(object, Key::readinessCohort);
    event.actualInputRoute = readString(object, Key::actualInputRoute);
    event.audioStartPath = readString(object, Key::audioStartPath);
    event.requestToFirstFrameMs = readInt64(object, Key::requestToFirstFrameMs);
    event.startToFirstFrameMs = readInt64(object, Key::startToFirstFrameMs);
    event.requestToFirstVoiceMs = readInt64(object, Key::requestToFirstVoiceMs);
    event.renderErrorCount = readUInt64(object, Key::renderErrorCount);
    event.renderErrorClass = readString(object, Key::renderErrorClass);
    // Reading this as 32 bits matches the field's type; an out-of-range number makes the whole
    // event fail to read.
    event.lastRenderStatus = readInt32(object, Key::lastRenderStatus);
    event.framesReceived = readInt64(object, Key::framesReceived);
    event.peakDbfs = readString(object, Key::peakDbfs);
    event.exactZeroSession = readBool(object, Key::exactZeroSession);
    event.silenceAlert = readString(object, Key::silenceAlert);
    event.micAuth = readString(object, Key::micAuth);
    event.inputSelection = readString(object, Key::inputSelection);
    event.inputDevice = readString(object, Key::inputDevice);
    event.inputMuted = readBool(object, Key::inputMuted);
    return event;
}

// Keeps alphanumeric characters and the signs . _ - + : and replaces each other scalar with "_".
// For example, "USB mic=2" becomes "USB_mic_2". With spaces and "=" gone, the result can stand as
// one value among the space-separated key=value fields of summaryLine.
QString VoiceTypingDiagnostics::sanitize(QStringView text) {
    QString cleaned;
    // The input size is enough room: each scalar is either copied unchanged or replaced by a
    // single code unit.
    cleaned.reserve(text.size());
    // A line break is neither alphanumeric nor one of the kept signs, so it
    // becomes "_" as every other such scalar does: the text is one line.
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one scalar, so a rejected one gives one "_" and not two.
        // The bounds test comes before the look at the next unit, and a surrogate without its
        // partner is handled as a scalar of length 1.
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView scalar = text.sliced(i, length);
        i += length;
        // For a pair this is the high surrogate, which cannot equal any of the signs compared
        // below; such a scalar is kept only if it is alphanumeric.
        const char16_t first = scalar.front().unicode();
        const bool kept = !containsNonAlphanumeric(scalar) || first == u'.' || first == u'_' || first == u'-' ||
                          first == u'+' || first == u':';
        if (kept)
            cleaned.append(scalar);
        else
            cleaned.append(u'_');
    }
    // The limit is applied last and counts user-perceived characters, not code units, so the text
    // may hold more than 120 code units. The result is copied into its own string because cleaned
    // ends with this call.
    return leadingUserPerceivedCharacters(cleaned, 120).toString();
}

// Searches from the end of the stored list and skips events without a code, so a later event that
// went well does not hide an earlier error. With codes A, B and then none, the answer is B. An
// empty list, or one with no codes at all, gives "none".
QString VoiceTypingDiagnostics::lastErrorCode() const {
    const QList<Event>& events = storedEvents();
    for (auto event = events.crbegin(); event != events.crend(); ++event) {
        if (event->errorCode)
            return *event->errorCode;
    }
    return u"none"_s;
}

// Builds one line of space-separated fields: the date as formatDate renders it, then key=value
// pairs in a fixed order. formatDate is called once for each line and must hold a callable, as
// calling an empty std::function throws.
QString VoiceTypingDiagnostics::summaryLine(const Event& event,
                                            const std::function<QString(const QDateTime&)>& formatDate) {
    // The first eight characters are enough to match up lines of one session or process by eye,
    // but they are not a unique key.
    const auto shortID = [](const QUuid& id) { return StoredJson::uuidText(id).left(8); };
    // The stored timestamp counts seconds from the reference date, so the offset is added to reach
    // the Unix epoch before scaling to milliseconds. Rounding matters because a double can fall
    // just below a whole millisecond, where truncation would lose one: 12.3456 s becomes 12345.6
    // and then 12346. The date is handed to formatDate in UTC.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround((event.timestamp + StoredJson::kReferenceDateOffset) * 1000.0)), Qt::UTC);
    // These fields appear for every stage. Absent values get a word such as "legacy",
    // "unavailable" or "unknown" instead of being dropped, so the leading fields keep their
    // positions from line to line.
    QStringList fields {
        formatDate(date),
        u"session="_s + shortID(event.sessionID),
        u"schema="_s + QString::number(event.schemaVersion.value_or(1)),
        u"app="_s + event.appVersion.value_or(u"legacy"_s),
        u"build="_s + event.appBuild.value_or(u"legacy"_s),
        u"commit="_s + event.sourceCommit.value_or(u"unavailable"_s),
        u"tree="_s + event.sourceTree.value_or(u"unavailable"_s),
        u"dirty="_s + flagText(event.trackedSourceDirty),
        u"process="_s + (event.processLaunchID ? shortID(*event.processLaunchID) : u"legacy"_s),
        u"model_ready_at_start="_s + flagText(event.modelReadyAtStart),
        u"tail_grace_ms="_s + numberText(event.tailGraceMs, u"unknown"_s),
        u"tail_policy="_s + event.tailPolicy.value_or(u"unknown"_s),
        u"input_mode="_s + event.inputMode.value_or(u"legacy"_s),
        u"trigger="_s + event.trigger,
        u"stage="_s + voiceTypingStageRawText(event.stage),
        u"stage_ms="_s + QString::number(event.stageElapsedMs),
        u"total_ms="_s + QString::number(event.totalElapsedMs),
        u"backend="_s + event.backend,
        u"model="_s + event.model,
        u"input="_s + voiceTypingInputRouteRawText(event.inputRoute),
        u"sample_rate_hz="_s + QString::number(event.sampleRateHz),
        u"target="_s + event.targetBundleID,
        u"outcome="_s + event.outcome,
    };
    // The readiness details are printed for this stage alone; on an event of another stage they
    // are left out even when set. An absent timing prints as "none", while the other absent values
    // here print as "unknown" or, for the cohort, "unlabelled".
    if (event.stage == VoiceTypingStage::audioReadiness) {
        const QString unknown = u"unknown"_s;
        const QString none = u"none"_s;
        fields << u"readiness_cohort="_s + event.readinessCohort.value_or(u"unlabelled"_s)
               << u"actual_input="_s + event.actualInputRoute.value_or(unknown)
               << u"audio_start_path="_s + event.audioStartPath.value_or(unknown)
               << u"request_to_first_frame_ms="_s + numberText(event.requestToFirstFrameMs, none)
               << u"start_to_first_frame_ms="_s + numberText(event.startToFirstFrameMs, none)
               << u"request_to_first_voice_ms="_s + numberText(event.requestToFirstVoiceMs, none)
               << u"render_errors="_s + numberText(event.renderErrorCount, unknown)
               << u"render_error_class="_s + event.renderErrorClass.value_or(unknown)
               << u"last_render_status="_s + numberText(event.lastRenderStatus, unknown);
        // The presence of a frame count decides whether this whole group is shown. A recorded
        // count of 0 still shows it, starting with "frames_received=0"; without a count the group
        // is omitted, even if some of its other values are set.
        if (event.framesReceived) {
            fields << u"frames_received="_s + QString::number(*event.framesReceived)
                   << u"peak_dbfs="_s + event.peakDbfs.value_or(unknown)
                   << u"exact_zero_session="_s + flagText(event.exactZeroSession)
                   << u"silence_alert="_s + event.silenceAlert.value_or(unknown)
                   << u"mic_auth="_s + event.micAuth.value_or(unknown)
                   << u"input_selection="_s + event.inputSelection.value_or(unknown)
                   << u"input_device="_s + event.inputDevice.value_or(unknown)
                   << u"input_muted="_s + flagText(event.inputMuted);
        }
    }
    // Unlike the fields above, an absent error gets no placeholder, so "error=" appears only on
    // lines whose event carries a code, whatever the stage, and then comes last.
    if (event.errorCode)
        fields << u"error="_s + *event.errorCode;
    // Values are joined as they are, without quoting, so a line splits cleanly on spaces when its
    // texts hold none, as those from sanitize do.
    return fields.join(u' ');
}
