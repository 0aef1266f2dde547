#include "meeting/store/MeetingSessionJournal.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"
#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <initializer_list>
#include <utility>

using namespace StoredJson;
using Journal = MeetingSessionJournal;

namespace {

template <typename Enum>
using RawNames = std::initializer_list<std::pair<Enum, const char16_t*>>;

template <typename Enum>
QString nameIn(RawNames<Enum> names, Enum value) {
    for (const auto& [entry, name] : names) {
        if (entry == value)
            return QString::fromUtf16(name);
    }
    return {};
}

template <typename Enum>
std::optional<Enum> valueIn(RawNames<Enum> names, QStringView raw) {
    for (const auto& [entry, name] : names) {
        if (raw == QStringView(name))
            return entry;
    }
    return std::nullopt;
}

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

template <typename Enum, typename FromRaw>
Enum requireEnum(const QJsonObject& object, QStringView key, FromRaw fromRaw) {
    const std::optional<Enum> value = readEnum<Enum>(object, key, fromRaw);
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

QJsonObject requireObject(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonObject> value = readObject(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), QStringLiteral("missing"));
    return *value;
}

} // namespace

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
std::optional<Terminal> liveWindowTerminalFromRaw(QStringView raw) { return valueIn(kTerminals, raw); }

QJsonObject Journal::LiveTranscriptionWindow::toJson() const {
    QJsonObject object;
    put(object, u"startSample", startSample);
    put(object, u"endSample", endSample);
    put(object, u"sampleRate", qint64(sampleRate));
    put(object, u"terminal", rawText(terminal));
    return object;
}

Journal::LiveTranscriptionWindow Journal::LiveTranscriptionWindow::fromJson(const QJsonObject& object) {
    const auto required = [&object](QStringView key) {
        const std::optional<qint64> value = readInt64(object, key);
        if (!value)
            throw StoredJsonError(key.toString(), QStringLiteral("missing"));
        return *value;
    };
    LiveTranscriptionWindow window;
    window.startSample = required(u"startSample");
    window.endSample = required(u"endSample");
    window.sampleRate = int(required(u"sampleRate"));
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
    if (captureReceipt)
        put(object, u"captureReceipt", captureReceipt->toJson());
    if (liveTranscriptionWindows) {
        QJsonArray windows;
        for (const LiveTranscriptionWindow& window : *liveTranscriptionWindows)
            windows.append(window.toJson());
        put(object, u"liveTranscriptionWindows", windows);
    }
    return object;
}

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
            if (!value.isObject())
                throw StoredJsonError(QStringLiteral("liveTranscriptionWindows"), QStringLiteral("not an object"));
            list.append(LiveTranscriptionWindow::fromJson(value.toObject()));
        }
        record.liveTranscriptionWindows = list;
    }
    return record;
}

Journal::TimelineLead Journal::TimelineLead::fromArchiveLead(const QHash<MeetingAudioStream, qint64>& samples,
                                                              int sampleRate) {
    TimelineLead lead;
    lead.systemSamples = std::max<qint64>(0, samples.value(MeetingAudioStream::system, 0));
    lead.microphoneSamples = std::max<qint64>(0, samples.value(MeetingAudioStream::microphone, 0));
    lead.sampleRate = sampleRate;
    return lead;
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

Journal::TimelineLead Journal::TimelineLead::fromJson(const QJsonObject& object) {
    TimelineLead lead;
    lead.systemSamples = readInt64(object, u"systemSamples").value_or(0);
    lead.microphoneSamples = readInt64(object, u"microphoneSamples").value_or(0);
    lead.sampleRate = int(readInt64(object, u"sampleRate").value_or(0));
    lead.appliedToManifest = readBool(object, u"appliedToManifest").value_or(false);
    lead.combinedMicrophoneOffsetSamples = readInt64(object, u"combinedMicrophoneOffsetSamples");
    return lead;
}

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
    put(object, u"operatingSystemVersion", operatingSystemVersion);
    MeetingStoredDates::put(object, u"updatedAt", updatedAt);
    put(object, u"appName", appName);
    put(object, u"bundleIdentifier", bundleIdentifier);
    put(object, u"lifecycle", rawText(lifecycle));
    put(object, u"transcriptionState", rawText(transcriptionState));
    put(object, u"systemTrack", systemTrack.toJson());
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

Journal Journal::fromJson(const QJsonObject& object) {
    Journal journal;
    const std::optional<qint64> version = readInt64(object, u"version");
    if (!version)
        throw StoredJsonError(QStringLiteral("version"), QStringLiteral("missing"));
    journal.version = int(*version);
    journal.sessionID = requireUuid(object, u"sessionID");
    journal.messageID = requireUuid(object, u"messageID");
    journal.createdAt = MeetingStoredDates::require(object, u"createdAt");
    journal.appVersion = readString(object, u"appVersion");
    journal.appBuild = readString(object, u"appBuild");
    journal.sourceCommit = readString(object, u"sourceCommit");
    journal.sourceTree = readString(object, u"sourceTree");
    journal.trackedSourceDirty = readBool(object, u"trackedSourceDirty");
    journal.operatingSystemVersion = readString(object, u"operatingSystemVersion").value_or(QString());
    journal.updatedAt = MeetingStoredDates::require(object, u"updatedAt");
    journal.appName = readString(object, u"appName").value_or(QString());
    journal.bundleIdentifier = readString(object, u"bundleIdentifier").value_or(QString());
    journal.lifecycle = requireEnum<Lifecycle>(object, u"lifecycle", meetingLifecycleFromRaw);
    journal.transcriptionState =
        requireEnum<TranscriptionState>(object, u"transcriptionState", meetingTranscriptionStateFromRaw);
    journal.systemTrack = TrackRecord::fromJson(requireObject(object, u"systemTrack"));
    if (const std::optional<QJsonObject> microphone = readObject(object, u"microphoneTrack"))
        journal.microphoneTrack = TrackRecord::fromJson(*microphone);
    journal.manifestRelativePath = readString(object, u"manifestRelativePath").value_or(QStringLiteral("manifest.json"));
    journal.markdownRelativePath = readString(object, u"markdownRelativePath").value_or(QStringLiteral("transcript.md"));
    journal.lastError = readString(object, u"lastError");
    if (const std::optional<QJsonObject> echo = readObject(object, u"echoSuppression"))
        journal.echoSuppression = MeetingEchoSuppressionReceipt::fromJson(*echo);
    journal.stopTrigger = readEnum<MeetingStopTrigger>(object, u"stopTrigger", meetingStopTriggerFromRaw);
    if (const std::optional<QJsonObject> lead = readObject(object, u"timelineLead"))
        journal.timelineLead = TimelineLead::fromJson(*lead);
    journal.interruptedWhileRecording = readBool(object, u"interruptedWhileRecording");
    return journal;
}

QByteArray Journal::encoded() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

Journal Journal::decoded(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw StoredJsonError(QStringLiteral("session.json"), QStringLiteral("not a JSON object"));
    return fromJson(document.object());
}
