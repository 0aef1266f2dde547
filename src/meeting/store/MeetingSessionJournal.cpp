/*
 * Turns the meeting session journal into the bytes of session.json and back. Writing runs from
 * encoded through the journal's toJson into the toJson of its nested records; reading runs from
 * decoded through fromJson along the same tree. Key names are spelled out on both sides, so a key
 * changed in toJson must change in the matching fromJson too. The tables of raw texts serve both
 * directions and are the state shared here. Bad values found along the way leave as
 * StoredJsonError carrying the key concerned.
 */
#include "meeting/store/MeetingSessionJournal.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

using namespace StoredJson;
using Journal = MeetingSessionJournal;

namespace {

// An initializer_list is a view that owns nothing. The tables below are namespace-scope constants,
// so their backing arrays live as long as the program, and passing a table by value copies no
// rows.
template <typename Enum>
using RawNames = std::initializer_list<std::pair<Enum, const char16_t*>>;

// Scans the table row by row and stops at the first match. A value without a row gives a null
// string, so a new enumerator needs a row in its table before it can be stored.
template <typename Enum>
QString nameIn(RawNames<Enum> names, Enum value) {
    for (const auto& [entry, name] : names) {
        if (entry == value)
            return QString::fromUtf16(name);
    }
    return {};
}

// The reverse scan. The comparison is exact and case-sensitive: "recording" finds its row, while
// "Recording" or an empty text gives nullopt.
template <typename Enum>
std::optional<Enum> valueIn(RawNames<Enum> names, QStringView raw) {
    for (const auto& [entry, name] : names) {
        if (raw == QStringView(name))
            return entry;
    }
    return std::nullopt;
}

// These texts are the stored format. Renaming one here makes fromJson reject journals already
// written with the old text, whereas renaming the enumerator alone changes nothing on disk.
const RawNames<Journal::Lifecycle> kLifecycles = {
    {Journal::Lifecycle::preparing, u"preparing"},
    {Journal::Lifecycle::recording, u"recording"},
    {Journal::Lifecycle::stopping, u"stopping"},
    {Journal::Lifecycle::terminationRequested, u"terminationRequested"},
    {Journal::Lifecycle::mediaFinalized, u"mediaFinalized"},
    {Journal::Lifecycle::messageCommitted, u"messageCommitted"},
    {Journal::Lifecycle::needsAttention, u"needsAttention"},
    {Journal::Lifecycle::discardedByUser, u"discardedByUser"},
};
const RawNames<Journal::TranscriptionState> kTranscriptionStates = {
    {Journal::TranscriptionState::pending, u"pending"},
    {Journal::TranscriptionState::live, u"live"},
    {Journal::TranscriptionState::complete, u"complete"},
    {Journal::TranscriptionState::failed, u"failed"},
};
// "invalid", "unavailable" and "missing" are separate stored states, so a reader can tell them
// apart after a restart.
const RawNames<Journal::TrackState> kTrackStates = {
    {Journal::TrackState::planned, u"planned"},         {Journal::TrackState::writing, u"writing"},
    {Journal::TrackState::closed, u"closed"},           {Journal::TrackState::valid, u"valid"},
    {Journal::TrackState::unavailable, u"unavailable"}, {Journal::TrackState::invalid, u"invalid"},
    {Journal::TrackState::missing, u"missing"},
};
const RawNames<Journal::TrackRole> kRoles = {
    {Journal::TrackRole::system, u"system"},
    {Journal::TrackRole::microphone, u"microphone"},
};
using Terminal = Journal::LiveTranscriptionWindow::Terminal;
const RawNames<Terminal> kTerminals = {
    {Terminal::speech, u"speech"},
    {Terminal::empty, u"empty"},
    {Terminal::failed, u"failed"},
};

// Enum appears only in the return type and cannot be deduced, so callers name it, as in
// requireEnum<Lifecycle>; the type of the parser is deduced from the argument.
template <typename Enum, typename FromRaw>
Enum requireEnum(const QJsonObject& object, QStringView key, FromRaw fromRaw) {
    const std::optional<Enum> value = readEnum<Enum>(object, key, fromRaw);
    // An empty optional becomes an error here, so a journal never silently takes the default of an
    // enumeration member such as Lifecycle::preparing.
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

// Used for systemTrack, the one nested record a journal cannot do without. The other nested
// records go through readObject and may be absent.
QJsonObject requireObject(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonObject> value = readObject(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

bool requireJournalBool(const QJsonObject& object, QStringView key) {
    const std::optional<bool> value = readBool(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

// Sample rates and the version are stored as 64-bit integers; one that does
// not fit the field is as wrong as a fraction.
int requireJournalInt(const QJsonObject& object, QStringView key) {
    const qint64 value = requireInt64(object, key);
    // The check has to come before the narrowing cast: 3000000000 fits a qint64 but exceeds
    // 2147483647, and the cast would turn it into a different number without any error.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw StoredJsonError(key.toString(), QStringLiteral("integer out of range"));
    return int(value);
}

// Qt writes a NaN or an infinity as null, and the next read of a required
// number fails on it, so such a journal must never reach the disk.
void refuseNonFiniteNumbers(const QJsonValue& value, const QString& key) {
    // Integers also report isDouble in Qt's JSON and pass the finite test, so this branch covers
    // all numbers.
    if (value.isDouble()) {
        if (!std::isfinite(value.toDouble()))
            throw StoredJsonError(key, QStringLiteral("not a finite number"));
    } else if (value.isObject()) {
        // Walks down with the member's own key, so a NaN in the system track's duration is
        // reported as "duration" and not under the name given for the root.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            refuseNonFiniteNumbers(it.value(), it.key());
    } else if (value.isArray()) {
        // Array elements have no key, so a bad number directly inside an array is reported under
        // the key of the array.
        for (const QJsonValue& element : value.toArray())
            refuseNonFiniteNumbers(element, key);
    }
}

} // namespace

// Each rawText overload below shares its table with the FromRaw function beside it, so a text
// written by one is recognised by the other.
QString rawText(Journal::Lifecycle lifecycle) { return nameIn(kLifecycles, lifecycle); }
std::optional<Journal::Lifecycle> meetingLifecycleFromRaw(QStringView raw) { return valueIn(kLifecycles, raw); }
QString rawText(Journal::TranscriptionState state) { return nameIn(kTranscriptionStates, state); }
std::optional<Journal::TranscriptionState> meetingTranscriptionStateFromRaw(QStringView raw) {
    return valueIn(kTranscriptionStates, raw);
}
QString rawText(Journal::TrackState state) { return nameIn(kTrackStates, state); }
std::optional<Journal::TrackState> meetingTrackStateFromRaw(QStringView raw) { return valueIn(kTrackStates, raw); }
QString rawText(Journal::TrackRole role) { return nameIn(kRoles, role); }
std::optional<Journal::TrackRole> meetingTrackRoleFromRaw(QStringView raw) { return valueIn(kRoles, raw); }
QString rawText(Terminal terminal) { return nameIn(kTerminals, terminal); }
// Handed to requireEnum as the parser when a window is read.
std::optional<Terminal> liveWindowTerminalFromRaw(QStringView raw) { return valueIn(kTerminals, raw); }

QJsonObject Journal::LiveTranscriptionWindow::toJson() const {
    QJsonObject object;
    put(object, u"startSample", startSample);
    put(object, u"endSample", endSample);
    put(object, u"sampleRate", qint64(sampleRate));
    put(object, u"terminal", rawText(terminal));
    return object;
}

// All four members are required, and a single bad window makes the read of the whole journal fail,
// because the error passes through TrackRecord::fromJson and Journal::fromJson uncaught.
Journal::LiveTranscriptionWindow Journal::LiveTranscriptionWindow::fromJson(const QJsonObject& object) {
    LiveTranscriptionWindow window;
    window.startSample = requireInt64(object, u"startSample");
    window.endSample = requireInt64(object, u"endSample");
    window.sampleRate = requireJournalInt(object, u"sampleRate");
    window.terminal = requireEnum<Terminal>(object, u"terminal", liveWindowTerminalFromRaw);
    return window;
}

QJsonObject Journal::TrackRecord::toJson() const {
    QJsonObject object;
    put(object, u"role", rawText(role));
    put(object, u"relativePath", relativePath);
    putOptional(object, u"recoveryRelativePath", recoveryRelativePath);
    put(object, u"state", rawText(state));
    putOptional(object, u"byteCount", byteCount);
    putOptional(object, u"duration", duration);
    // An absent receipt leaves its key out altogether, which fromJson reads back as an empty
    // optional.
    if (captureReceipt)
        put(object, u"captureReceipt", captureReceipt->toJson());
    // An absent list and an empty one stay distinct: without a list no key is written, while an
    // empty list is written as [] and comes back as a list with no windows.
    if (liveTranscriptionWindows) {
        QJsonArray windows;
        for (const LiveTranscriptionWindow& window : *liveTranscriptionWindows)
            windows.append(window.toJson());
        put(object, u"liveTranscriptionWindows", windows);
    }
    return object;
}

// Role, path and state are required; the rest may be absent, as for a track that is planned and
// has no size or duration yet.
Journal::TrackRecord Journal::TrackRecord::fromJson(const QJsonObject& object) {
    TrackRecord record;
    record.role = requireEnum<TrackRole>(object, u"role", meetingTrackRoleFromRaw);
    record.relativePath = requireString(object, u"relativePath");
    record.recoveryRelativePath = readString(object, u"recoveryRelativePath");
    record.state = requireEnum<TrackState>(object, u"state", meetingTrackStateFromRaw);
    record.byteCount = readInt64(object, u"byteCount");
    record.duration = readDouble(object, u"duration");
    if (const std::optional<QJsonObject> receipt = readObject(object, u"captureReceipt"))
        record.captureReceipt = MeetingTrackCaptureReceipt::fromJson(*receipt);
    if (const std::optional<QJsonArray> windows = readArray(object, u"liveTranscriptionWindows")) {
        QList<LiveTranscriptionWindow> list;
        for (const QJsonValue& value : *windows) {
            // toObject would turn a number or a string into an empty object, and the error would
            // then complain about a missing startSample. Checking first names the real problem.
            if (!value.isObject())
                throw StoredJsonError(QStringLiteral("liveTranscriptionWindows"), QStringLiteral("not an object"));
            list.append(LiveTranscriptionWindow::fromJson(value.toObject()));
        }
        // Set for an empty array too, so that the optional holds a list whenever the key was
        // there.
        record.liveTranscriptionWindows = list;
    }
    return record;
}

QJsonObject Journal::TimelineLead::toJson() const {
    QJsonObject object;
    put(object, u"systemSamples", systemSamples);
    put(object, u"microphoneSamples", microphoneSamples);
    put(object, u"sampleRate", qint64(sampleRate));
    put(object, u"appliedToManifest", appliedToManifest);
    putOptional(object, u"combinedMicrophoneOffsetSamples", combinedMicrophoneOffsetSamples);
    return object;
}

// The sample counts, their rate and the applied flag are required once a lead is present. The
// combined offset may be absent, which stays different from a stored offset of 0.
Journal::TimelineLead Journal::TimelineLead::fromJson(const QJsonObject& object) {
    TimelineLead lead;
    lead.systemSamples = requireInt64(object, u"systemSamples");
    lead.microphoneSamples = requireInt64(object, u"microphoneSamples");
    lead.sampleRate = requireJournalInt(object, u"sampleRate");
    lead.appliedToManifest = requireJournalBool(object, u"appliedToManifest");
    lead.combinedMicrophoneOffsetSamples = readInt64(object, u"combinedMicrophoneOffsetSamples");
    return lead;
}

// Does no checking of dates or numbers; encoded does that around this call, so bytes meant for the
// disk should come from encoded. The order of the puts has no effect on the file.
QJsonObject Journal::toJson() const {
    QJsonObject object;
    put(object, u"version", qint64(version));
    put(object, u"sessionID", sessionID);
    put(object, u"messageID", messageID);
    MeetingStoredDates::put(object, u"createdAt", createdAt);
    putOptional(object, u"appVersion", appVersion);
    putOptional(object, u"appBuild", appBuild);
    putOptional(object, u"sourceCommit", sourceCommit);
    putOptional(object, u"sourceTree", sourceTree);
    putOptional(object, u"trackedSourceDirty", trackedSourceDirty);
    putOptional(object, u"operatingSystemVersion", operatingSystemVersion);
    MeetingStoredDates::put(object, u"updatedAt", updatedAt);
    put(object, u"appName", appName);
    putOptional(object, u"bundleIdentifier", bundleIdentifier);
    put(object, u"lifecycle", rawText(lifecycle));
    put(object, u"transcriptionState", rawText(transcriptionState));
    put(object, u"systemTrack", systemTrack.toJson());
    // A session without a microphone track gets no key at all, and not a record filled with
    // defaults.
    if (microphoneTrack)
        put(object, u"microphoneTrack", microphoneTrack->toJson());
    put(object, u"manifestRelativePath", manifestRelativePath);
    put(object, u"markdownRelativePath", markdownRelativePath);
    putOptional(object, u"lastError", lastError);
    if (echoSuppression)
        put(object, u"echoSuppression", echoSuppression->toJson());
    if (stopTrigger)
        put(object, u"stopTrigger", rawText(*stopTrigger));
    if (timelineLead)
        put(object, u"timelineLead", timelineLead->toJson());
    putOptional(object, u"interruptedWhileRecording", interruptedWhileRecording);
    return object;
}

// Reads the members one by one and throws at the first bad one, so a caller gets either a complete
// journal or an exception, never a half-filled one.
Journal Journal::fromJson(const QJsonObject& object) {
    Journal journal;
    // Kept as read and not compared with kCurrentVersion. A journal read with version 3 is
    // therefore written again as version 3 unless the caller changes the member.
    journal.version = requireJournalInt(object, u"version");
    journal.sessionID = requireUuid(object, u"sessionID");
    journal.messageID = requireUuid(object, u"messageID");
    journal.createdAt = MeetingStoredDates::require(object, u"createdAt");
    journal.appVersion = readString(object, u"appVersion");
    journal.appBuild = readString(object, u"appBuild");
    journal.sourceCommit = readString(object, u"sourceCommit");
    journal.sourceTree = readString(object, u"sourceTree");
    journal.trackedSourceDirty = readBool(object, u"trackedSourceDirty");
    journal.operatingSystemVersion = readString(object, u"operatingSystemVersion");
    journal.updatedAt = MeetingStoredDates::require(object, u"updatedAt");
    journal.appName = requireString(object, u"appName");
    journal.bundleIdentifier = readString(object, u"bundleIdentifier");
    journal.lifecycle = requireEnum<Lifecycle>(object, u"lifecycle", meetingLifecycleFromRaw);
    journal.transcriptionState =
        requireEnum<TranscriptionState>(object, u"transcriptionState", meetingTranscriptionStateFromRaw);
    // The track's role comes from its own record and is not checked against the key it was stored
    // under.
    journal.systemTrack = TrackRecord::fromJson(requireObject(object, u"systemTrack"));
    if (const std::optional<QJsonObject> microphone = readObject(object, u"microphoneTrack"))
        journal.microphoneTrack = TrackRecord::fromJson(*microphone);
    journal.manifestRelativePath = requireString(object, u"manifestRelativePath");
    journal.markdownRelativePath = requireString(object, u"markdownRelativePath");
    journal.lastError = readString(object, u"lastError");
    if (const std::optional<QJsonObject> echo = readObject(object, u"echoSuppression"))
        journal.echoSuppression = MeetingEchoSuppressionReceipt::fromJson(*echo);
    // Read as plain text and not through requireEnum, since an unknown reason must not cost the
    // session. A text such as "new_reason" becomes `other`, and encoding the journal again then
    // stores "other" in its place.
    if (const std::optional<QString> trigger = readString(object, u"stopTrigger"))
        journal.stopTrigger = meetingStopTriggerFromStored(*trigger);
    if (const std::optional<QJsonObject> lead = readObject(object, u"timelineLead"))
        journal.timelineLead = TimelineLead::fromJson(*lead);
    journal.interruptedWhileRecording = readBool(object, u"interruptedWhileRecording");
    return journal;
}

QByteArray Journal::encoded() const {
    // A date that is not one would be written as a bare "Z", which fails
    // the next read just as a null would.
    if (!createdAt.isValid())
        throw StoredJsonError(QStringLiteral("createdAt"), QStringLiteral("not a date"));
    // updatedAt gets its own test so that the error names the right date; with both invalid,
    // createdAt is the one reported.
    if (!updatedAt.isValid())
        throw StoredJsonError(QStringLiteral("updatedAt"), QStringLiteral("not a date"));
    // Built once, so the object that is checked is the very one that is serialised.
    const QJsonObject object = toJson();
    refuseNonFiniteNumbers(object, QStringLiteral("session.json"));
    // QJsonObject keeps its keys sorted, so every level is written in order.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Reverses encoded. Whitespace and key order do not matter to the parser, so a journal laid out
// differently reads just as well.
Journal Journal::decoded(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON can still have the wrong shape: "[]" parses without error but is an array, and is
    // refused here along with empty or cut-off bytes.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw StoredJsonError(QStringLiteral("session.json"), QStringLiteral("not a JSON object"));
    return fromJson(document.object());
}
