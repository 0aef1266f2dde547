#include "meeting/capture/MeetingMissingOtherSideAudio.h"

#include "meeting/store/MeetingSessionJournal.h"

#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = MeetingSystemAudioFailureReceipt::Kind;
using Stage = MeetingSystemAudioFailureReceipt::Stage;

constexpr double kShortestTellingMeetingSeconds = 45.0;

} // namespace

QString rawText(Kind kind) {
    switch (kind) {
    case Kind::permissionDenied:
        return u"permission_denied"_s;
    case Kind::userDeclined:
        return u"user_declined"_s;
    case Kind::sckError:
        return u"sck_error"_s;
    case Kind::other:
        break;
    }
    return u"other"_s;
}

QString rawText(Stage stage) {
    switch (stage) {
    case Stage::cachedDenial:
        return u"cached_denial"_s;
    case Stage::shareableContent:
        return u"shareable_content"_s;
    case Stage::streamStart:
        return u"stream_start"_s;
    case Stage::streamStopped:
        return u"stream_stopped"_s;
    case Stage::unknown:
        break;
    }
    return u"unknown"_s;
}

QJsonObject MeetingSystemAudioFailureReceipt::toJson() const {
    // QJsonObject keeps its keys sorted, so they reach the file in that
    // order; readers look them up by name.
    QJsonObject object;
    object.insert(u"kind"_s, rawText(kind));
    object.insert(u"stage"_s, rawText(stage));
    if (errorDomain)
        object.insert(u"errorDomain"_s, *errorDomain);
    if (errorCode)
        object.insert(u"errorCode"_s, static_cast<double>(*errorCode));
    if (preflightGranted)
        object.insert(u"preflightGranted"_s, *preflightGranted);
    return object;
}

std::optional<MeetingSystemAudioFailureReceipt> MeetingSystemAudioFailureReceipt::fromJson(const QJsonObject& object) {
    const QJsonValue kindValue = object.value(u"kind"_s);
    const QJsonValue stageValue = object.value(u"stage"_s);
    if (!kindValue.isString() || !stageValue.isString())
        return std::nullopt;
    MeetingSystemAudioFailureReceipt receipt;
    for (const Kind kind : {Kind::permissionDenied, Kind::userDeclined, Kind::sckError, Kind::other}) {
        if (kindValue.toString() == rawText(kind))
            receipt.kind = kind;
    }
    for (const Stage stage : {Stage::cachedDenial, Stage::shareableContent, Stage::streamStart, Stage::streamStopped,
                              Stage::unknown}) {
        if (stageValue.toString() == rawText(stage))
            receipt.stage = stage;
    }
    if (const QJsonValue domain = object.value(u"errorDomain"_s); domain.isString())
        receipt.errorDomain = domain.toString();
    if (const QJsonValue code = object.value(u"errorCode"_s); code.isDouble())
        receipt.errorCode = static_cast<qint64>(code.toDouble());
    if (const QJsonValue preflight = object.value(u"preflightGranted"_s); preflight.isBool())
        receipt.preflightGranted = preflight.toBool();
    return receipt;
}

std::optional<MeetingMissingOtherSideAudio>
MeetingMissingOtherSideAudioRules::classify(const MeetingSessionJournal& journal, bool preflightGrantedNow) {
    using Lifecycle = MeetingSessionJournal::Lifecycle;
    if (journal.lifecycle != Lifecycle::mediaFinalized && journal.lifecycle != Lifecycle::messageCommitted &&
        journal.lifecycle != Lifecycle::needsAttention)
        return std::nullopt;
    const std::optional<MeetingTrackCaptureReceipt>& system = journal.systemTrack.captureReceipt;
    if (!system || !system->requested || !system->everAudible)
        return std::nullopt;
    // The journal keeps the failure's kind only; the capture records
    // permissionDenied exactly when the preflight read no grant at the time.
    const bool permissionLike =
        !preflightGrantedNow && system->systemFailure == MeetingSystemAudioFailureKind::permissionDenied;
    if (journal.systemTrack.state == MeetingSessionJournal::TrackState::unavailable ||
        system->coverage == MeetingTrackCoverage::unavailable)
        return permissionLike ? MeetingMissingOtherSideAudio::permission : MeetingMissingOtherSideAudio::unavailable;

    if (journal.bundleIdentifier.isEmpty() || *system->everAudible)
        return std::nullopt;
    if (!journal.microphoneTrack || !journal.microphoneTrack->captureReceipt ||
        journal.microphoneTrack->captureReceipt->everAudible != true)
        return std::nullopt;
    std::optional<double> duration = system->transport.sessionDurationAtCheckpointSeconds;
    if (!duration)
        duration = journal.microphoneTrack->duration;
    if (!duration || *duration < kShortestTellingMeetingSeconds)
        return std::nullopt;
    return permissionLike ? MeetingMissingOtherSideAudio::permission : MeetingMissingOtherSideAudio::neverAudible;
}
