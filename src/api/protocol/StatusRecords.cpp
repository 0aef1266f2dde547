/*
 * Converts the status, recording control and build receipt records to JSON and back. Tables of
 * pairs hold the wire texts of the enumerations and the keys of the revision fields, and serve
 * both directions. The readers run inside RecordJson::readWhole: a field that does not read
 * throws, and the record becomes none. Records nest, the status result holding a build receipt and
 * a recording status, and a nested record that is present but unreadable spoils the one around it.
 * An optional field that is unset is left out when written and comes back unset.
 */
#include "api/protocol/StatusRecords.h"

#include "api/protocol/RecordJson.h"
#include "core/StoredJson.h"

#include <array>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Used for writing and for reading, so a text changed here changes on both sides at once. The size
// is part of the type: with more entries than it says the table does not compile, and with fewer
// the rest would be filled with a zero enumerator and an empty text. A new kind needs an entry and
// a larger size.
constexpr std::array<std::pair<RecordingKind, QStringView>, 3> kKinds{{
    {RecordingKind::recording, u"recording"},
    {RecordingKind::voiceTyping, u"voiceTyping"},
    {RecordingKind::meeting, u"meeting"},
}};

// The state has its own table although "recording" also stands among the kinds; the key under
// which a text is found decides which table reads it.
constexpr std::array<std::pair<LocalAPI::RecordingState, QStringView>, 3> kStates{{
    {LocalAPI::RecordingState::starting, u"starting"},
    {LocalAPI::RecordingState::recording, u"recording"},
    {LocalAPI::RecordingState::paused, u"paused"},
}};

// Some texts, such as "starting" and "paused", are also states. An outcome tells what a request
// led to, while the state travels in the recording status beside it.
constexpr std::array<std::pair<RecordingOutcome, QStringView>, 11> kOutcomes{{
    {RecordingOutcome::started, u"started"},
    {RecordingOutcome::alreadyRecording, u"alreadyRecording"},
    {RecordingOutcome::starting, u"starting"},
    {RecordingOutcome::stopped, u"stopped"},
    {RecordingOutcome::alreadyStopping, u"alreadyStopping"},
    {RecordingOutcome::notRecording, u"notRecording"},
    {RecordingOutcome::cancelledPendingStart, u"cancelledPendingStart"},
    {RecordingOutcome::paused, u"paused"},
    {RecordingOutcome::resumed, u"resumed"},
    {RecordingOutcome::alreadyPaused, u"alreadyPaused"},
    {RecordingOutcome::notPaused, u"notPaused"},
}};

// The five source revisions of the build receipt, by key.
constexpr std::array<std::pair<std::optional<QString> BuildProvenanceStatus::*, QStringView>, 5> kRevisionKeys{{
    {&BuildProvenanceStatus::speechToolkitRevision, u"speechToolkitRevision"},
    {&BuildProvenanceStatus::speechModelLibraryRevision, u"speechModelLibraryRevision"},
    {&BuildProvenanceStatus::arrayFrameworkRevision, u"arrayFrameworkRevision"},
    {&BuildProvenanceStatus::languageModelLibraryRevision, u"languageModelLibraryRevision"},
    {&BuildProvenanceStatus::tokenizerRevision, u"tokenizerRevision"},
}};

// Turns an enumeration that gives no value into an error, so that readWhole drops the record and
// no default kind, state or outcome slips in.
template <typename Enum, typename FromRaw>
Enum requireEnum(const QJsonObject& object, QStringView key, FromRaw fromRaw) {
    const std::optional<Enum> value = StoredJson::readEnum<Enum>(object, key, fromRaw);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

// ISO 8601 in UTC with whole seconds: "2026-01-02T09:30:00Z".
QString isoText(const QDateTime& moment) {
    // The conversion to UTC must come first, as it is what makes Qt write the suffix Z: 11:30 at
    // two hours ahead of UTC becomes 09:30Z. Milliseconds are cut off, so a moment that has them
    // does not compare equal after a round trip.
    return moment.toUTC().toString(Qt::ISODate);
}

// Keeps two cases apart: an absent key gives none and the record goes on reading, while text that
// is no date throws and makes the record unreadable.
std::optional<QDateTime> readIsoDate(const QJsonObject& object, QStringView key) {
    const std::optional<QString> text = StoredJson::readString(object, key);
    if (!text)
        return std::nullopt;
    // The suffix Z makes this a UTC moment, as isoText writes it. Text without any offset would be
    // read as local time.
    const QDateTime moment = QDateTime::fromString(*text, Qt::ISODate);
    if (!moment.isValid())
        throw StoredJsonError(key.toString(), u"not an ISO 8601 date"_s);
    return moment;
}

} // namespace

// These pairs go through the tables above. Writing a value that has no entry gives an empty text;
// reading an unknown text gives none. The match is exact, so "Paused" is not "paused".
QString recordingKindRawValue(RecordingKind kind) { return RecordJson::rawValueIn(kKinds, kind); }
std::optional<RecordingKind> recordingKindFromRawValue(QStringView raw) { return RecordJson::valueIn(kKinds, raw); }
QString recordingStateRawValue(LocalAPI::RecordingState state) { return RecordJson::rawValueIn(kStates, state); }
std::optional<LocalAPI::RecordingState> recordingStateFromRawValue(QStringView raw) { return RecordJson::valueIn(kStates, raw); }
QString recordingOutcomeRawValue(RecordingOutcome outcome) { return RecordJson::rawValueIn(kOutcomes, outcome); }
std::optional<RecordingOutcome> recordingOutcomeFromRawValue(QStringView raw) { return RecordJson::valueIn(kOutcomes, raw); }

const RecordingStatus& RecordingStatus::inactive() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and every caller shares one constant object. The language makes this first
    // construction happen once even when threads race for it.
    static const RecordingStatus value;
    return value;
}

QJsonObject RecordingStatus::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"active", active());
    // Kind and state are written together or not at all, because the reader demands both as soon
    // as "active" is true.
    if (activity) {
        StoredJson::put(object, u"kind", recordingKindRawValue(activity->kind));
        StoredJson::put(object, u"state", recordingStateRawValue(activity->state));
    }
    if (startedAt)
        StoredJson::put(object, u"startedAt", isoText(*startedAt));
    StoredJson::putOptional(object, u"durationSec", durationSec);
    StoredJson::putOptional(object, u"meetingApp", meetingApp);
    StoredJson::putOptional(object, u"meetingNoteId", meetingNoteId);
    StoredJson::put(object, u"meetingFinishing", meetingFinishing);
    return object;
}

std::optional<RecordingStatus> RecordingStatus::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<RecordingStatus>(value, [](const QJsonObject& object) {
        RecordingStatus status;
        // The flag decides whether an activity exists. When it is false, "kind" and "state" are
        // not looked at, even if they are present; when it is true, a missing or unknown one of
        // them makes the whole status unreadable.
        if (RecordJson::requireBool(object, u"active")) {
            status.activity = RecordingActivity{
                requireEnum<RecordingKind>(object, u"kind", recordingKindFromRawValue),
                requireEnum<LocalAPI::RecordingState>(object, u"state", recordingStateFromRawValue)};
        }
        // From here on the fields are read whatever the flag said, so an inactive status can still
        // carry a start or a meeting's note.
        status.startedAt = readIsoDate(object, u"startedAt");
        status.durationSec = StoredJson::readDouble(object, u"durationSec");
        status.meetingApp = StoredJson::readString(object, u"meetingApp");
        // Read as a UUID, unlike the meeting's app above, which is plain text.
        status.meetingNoteId = StoredJson::readUuid(object, u"meetingNoteId");
        // Required in active and inactive records alike, matching the writer, which puts it in
        // every time.
        status.meetingFinishing = RecordJson::requireBool(object, u"meetingFinishing");
        return status;
    });
}

QJsonObject RecordingStopParams::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"wait", wait);
    return object;
}

std::optional<RecordingStopParams> RecordingStopParams::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<RecordingStopParams>(value, [](const QJsonObject& object) {
        // An absent "wait" means false. A value of the wrong type is not taken as false here: it
        // makes the params unreadable.
        return RecordingStopParams{StoredJson::readBool(object, u"wait").value_or(false)};
    });
}

RecordingStopParams RecordingStopParams::fromParams(const QJsonValue& params) {
    // For callers that want no failure: params that are null, an array or an object with text
    // under "wait" all end as a default-built record. Use fromJson where bad params must be told
    // from absent ones.
    return fromJson(params).value_or(RecordingStopParams{});
}

QJsonObject RecordingControlResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"outcome", recordingOutcomeRawValue(outcome));
    StoredJson::put(object, u"message", message);
    // The recording status is written for every outcome, and the reader insists on it. The three
    // fields after it appear only when they are set.
    StoredJson::put(object, u"recording", recording.toJson());
    StoredJson::putOptional(object, u"noteId", noteId);
    StoredJson::putOptional(object, u"text", text);
    StoredJson::putOptional(object, u"noteStatus", noteStatus);
    return object;
}

std::optional<RecordingControlResult> RecordingControlResult::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<RecordingControlResult>(value, [](const QJsonObject& object) {
        RecordingControlResult result;
        result.outcome = requireEnum<RecordingOutcome>(object, u"outcome", recordingOutcomeFromRawValue);
        result.message = StoredJson::requireString(object, u"message");
        // Two failures end differently here: a status that is present but unreadable makes
        // readNested throw, while an absent one comes back as none and needs the check below.
        // Without that check the dereference would act on an empty optional.
        std::optional<RecordingStatus> recording = RecordJson::readNested<RecordingStatus>(object, u"recording");
        if (!recording)
            throw StoredJsonError(u"recording"_s, u"missing"_s);
        result.recording = std::move(*recording);
        // The last three may be absent without harm to the result; the note's id must still be a
        // UUID when it is given.
        result.noteId = StoredJson::readUuid(object, u"noteId");
        result.text = StoredJson::readString(object, u"text");
        result.noteStatus = StoredJson::readString(object, u"noteStatus");
        return result;
    });
}

QJsonObject BuildProvenanceStatus::toJson() const {
    QJsonObject object;
    // The flag goes out in every record, followed by whichever receipt fields are set.
    StoredJson::put(object, u"receiptAvailable", receiptAvailable);
    StoredJson::putOptional(object, u"schemaVersion", schemaVersion);
    StoredJson::putOptional(object, u"sourceCommit", sourceCommit);
    StoredJson::putOptional(object, u"sourceTree", sourceTree);
    StoredJson::putOptional(object, u"trackedSourceDirty", trackedSourceDirty);
    StoredJson::putOptional(object, u"configuration", configuration);
    StoredJson::putOptional(object, u"sdkName", sdkName);
    StoredJson::putOptional(object, u"architectures", architectures);
    StoredJson::putOptional(object, u"executableSHA256", executableSHA256);
    StoredJson::putOptional(object, u"virevidFrameworkSHA256", virevidFrameworkSHA256);
    StoredJson::putOptional(object, u"sileroModelSHA256", sileroModelSHA256);
    // Each table entry pairs a pointer to a member with its key, and this applies the pointer to
    // the current object. The reader walks the same table, so a revision added there is both
    // written and read with no change to either loop.
    for (const auto& [member, key] : kRevisionKeys)
        StoredJson::putOptional(object, key, this->*member);
    StoredJson::putOptional(object, u"mlxMetallibManifestSHA256", mlxMetallibManifestSHA256);
    StoredJson::putOptional(object, u"qwenModelRevision", qwenModelRevision);
    StoredJson::putOptional(object, u"qwenArtifactMerkleSHA256", qwenArtifactMerkleSHA256);
    // The detection settings from here on are no optionals: they are written even when no receipt
    // is available.
    StoredJson::put(object, u"vadThreshold", vadThreshold);
    StoredJson::put(object, u"vadMinSpeechMS", vadMinSpeechMS);
    StoredJson::put(object, u"vadMinSilenceMS", vadMinSilenceMS);
    StoredJson::put(object, u"vadMaxSpeechSeconds", vadMaxSpeechSeconds);
    StoredJson::put(object, u"vadSpeechPadMS", vadSpeechPadMS);
    StoredJson::put(object, u"vadMergeGapSeconds", vadMergeGapSeconds);
    StoredJson::put(object, u"vadMaxWindowSeconds", vadMaxWindowSeconds);
    return object;
}

std::optional<BuildProvenanceStatus> BuildProvenanceStatus::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<BuildProvenanceStatus>(value, [](const QJsonObject& object) {
        BuildProvenanceStatus status;
        // This flag and the seven detection settings at the end are required. Everything between
        // them may be absent, so a record without a receipt still reads, but a present field of
        // the wrong type spoils it.
        status.receiptAvailable = RecordJson::requireBool(object, u"receiptAvailable");
        status.schemaVersion = StoredJson::readString(object, u"schemaVersion");
        status.sourceCommit = StoredJson::readString(object, u"sourceCommit");
        status.sourceTree = StoredJson::readString(object, u"sourceTree");
        status.trackedSourceDirty = StoredJson::readBool(object, u"trackedSourceDirty");
        status.configuration = StoredJson::readString(object, u"configuration");
        status.sdkName = StoredJson::readString(object, u"sdkName");
        status.architectures = StoredJson::readString(object, u"architectures");
        status.executableSHA256 = StoredJson::readString(object, u"executableSHA256");
        status.virevidFrameworkSHA256 = StoredJson::readString(object, u"virevidFrameworkSHA256");
        status.sileroModelSHA256 = StoredJson::readString(object, u"sileroModelSHA256");
        // The loop assigns through the member pointer to the status being built, the counterpart
        // of the loop in toJson.
        for (const auto& [member, key] : kRevisionKeys)
            status.*member = StoredJson::readString(object, key);
        status.mlxMetallibManifestSHA256 = StoredJson::readString(object, u"mlxMetallibManifestSHA256");
        status.qwenModelRevision = StoredJson::readString(object, u"qwenModelRevision");
        status.qwenArtifactMerkleSHA256 = StoredJson::readString(object, u"qwenArtifactMerkleSHA256");
        // Threshold and lengths in seconds are read as doubles, those in milliseconds as whole
        // numbers. A "vadMinSpeechMS" of 250.5 therefore makes the record unreadable and is not
        // rounded.
        status.vadThreshold = StoredJson::requireDouble(object, u"vadThreshold");
        status.vadMinSpeechMS = StoredJson::requireInt64(object, u"vadMinSpeechMS");
        status.vadMinSilenceMS = StoredJson::requireInt64(object, u"vadMinSilenceMS");
        status.vadMaxSpeechSeconds = StoredJson::requireDouble(object, u"vadMaxSpeechSeconds");
        status.vadSpeechPadMS = StoredJson::requireInt64(object, u"vadSpeechPadMS");
        status.vadMergeGapSeconds = StoredJson::requireDouble(object, u"vadMergeGapSeconds");
        status.vadMaxWindowSeconds = StoredJson::requireDouble(object, u"vadMaxWindowSeconds");
        return status;
    });
}

QJsonObject StatusResult::toJson() const {
    QJsonObject object;
    StoredJson::put(object, u"appVersion", appVersion);
    StoredJson::put(object, u"appBuild", appBuild);
    StoredJson::put(object, u"protocolVersion", protocolVersion);
    // Widened to 64 bits, the width in which the reader takes the number back before it checks the
    // range.
    StoredJson::put(object, u"pid", static_cast<qint64>(pid));
    StoredJson::put(object, u"instanceNonce", instanceNonce);
    StoredJson::put(object, u"executablePath", executablePath);
    StoredJson::put(object, u"backend", backend);
    StoredJson::put(object, u"activeLanguage", activeLanguage);
    StoredJson::put(object, u"modelDisplayName", modelDisplayName);
    StoredJson::put(object, u"modelLoaded", modelLoaded);
    StoredJson::put(object, u"canTranscribe", canTranscribe);
    StoredJson::put(object, u"messageCount", messageCount);
    // Both nested records are left out when unset, not written as null or as an empty object,
    // which their own readers would refuse for lack of required fields.
    if (buildProvenance)
        StoredJson::put(object, u"buildProvenance", buildProvenance->toJson());
    if (recording)
        StoredJson::put(object, u"recording", recording->toJson());
    return object;
}

std::optional<StatusResult> StatusResult::fromJson(const QJsonValue& value) {
    return RecordJson::readWhole<StatusResult>(value, [](const QJsonObject& object) {
        StatusResult result;
        result.appVersion = StoredJson::requireString(object, u"appVersion");
        result.appBuild = StoredJson::requireString(object, u"appBuild");
        // Any whole number is accepted. Comparing it with the version this program speaks is left
        // to the caller, who can then still read the rest of a status from another version.
        result.protocolVersion = StoredJson::requireInt64(object, u"protocolVersion");
        // Read at full width and checked before the cast. Without the check 2147483648 would turn
        // into -2147483648 and name a wrong process; with it the whole status is refused.
        const qint64 pid = StoredJson::requireInt64(object, u"pid");
        if (pid < std::numeric_limits<qint32>::min() || pid > std::numeric_limits<qint32>::max())
            throw StoredJsonError(u"pid"_s, u"outside 32 bits"_s);
        result.pid = static_cast<qint32>(pid);
        result.instanceNonce = StoredJson::requireString(object, u"instanceNonce");
        result.executablePath = StoredJson::requireString(object, u"executablePath");
        result.backend = StoredJson::requireString(object, u"backend");
        result.activeLanguage = StoredJson::requireString(object, u"activeLanguage");
        result.modelDisplayName = StoredJson::requireString(object, u"modelDisplayName");
        result.modelLoaded = RecordJson::requireBool(object, u"modelLoaded");
        result.canTranscribe = RecordJson::requireBool(object, u"canTranscribe");
        result.messageCount = StoredJson::requireInt64(object, u"messageCount");
        // Absent gives none and the status still reads. When the nested reader fails it returns
        // none itself, and readNested raises a new error under this key, which ends the outer read
        // too.
        result.buildProvenance = RecordJson::readNested<BuildProvenanceStatus>(object, u"buildProvenance");
        result.recording = RecordJson::readNested<RecordingStatus>(object, u"recording");
        return result;
    });
}
