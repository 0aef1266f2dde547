/*
 * Pins down when a finished meeting counts as lacking the other side's audio, and whether the
 * reason given is a missing permission, an unavailable track or a track that was never audible.
 * Each table case takes the same baseline journal, changes it and compares the classification. The
 * outcome also depends on the permission preflight at the time of the call, which is passed in
 * apart from the journal. The last test covers the stored JSON of the failure receipt that the
 * permission answer rests on.
 */
#include "core/StoredJson.h"
#include "meeting/capture/MeetingMissingOtherSideAudio.h"

#include "meeting/store/MeetingSessionJournal.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Missing = MeetingMissingOtherSideAudio;
using FailureKind = MeetingSystemAudioFailureReceipt::Kind;

// How the capture left the system side: refused or failed, with the
// preflight's answer at the time when it was read.
void failSystemSide(MeetingSessionJournal& journal, FailureKind kind, std::optional<bool> preflightGranted) {
    // The capture receipt has to be set already, as quietOtherSide does. Stage, text and number
    // are the same for every case, so that only the kind and the preflight's answer vary.
    journal.systemTrack.captureReceipt->systemFailure = MeetingSystemAudioFailureReceipt{
        kind, MeetingSystemAudioFailureReceipt::Stage::shareableContent, u"sck"_s, -3801, preflightGranted};
}

// A finished meeting with a quiet other side and an audible microphone.
MeetingSessionJournal quietOtherSide(double seconds) {
    MeetingSessionJournal journal;
    // This lifecycle counts as finished; with recording in its place nothing is reported.
    journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
    journal.bundleIdentifier = u"us.zoom.xos"_s;
    MeetingTrackCaptureReceipt system;
    system.everAudible = false;
    // Complete coverage, together with the valid state below, keeps the baseline from being
    // classified as unavailable.
    system.coverage = MeetingTrackCoverage::complete;
    // The first source for the meeting's length; the microphone track's duration is used when it
    // is absent.
    system.transport.sessionDurationAtCheckpointSeconds = seconds;
    journal.systemTrack.captureReceipt = system;
    journal.systemTrack.state = MeetingSessionJournal::TrackState::valid;
    MeetingSessionJournal::TrackRecord microphone;
    microphone.role = MeetingSessionJournal::TrackRole::microphone;
    MeetingTrackCaptureReceipt heard;
    // An audible microphone shows that the meeting did have sound. If it is silent too, a quiet
    // other side is not reported.
    heard.everAudible = true;
    microphone.captureReceipt = heard;
    journal.microphoneTrack = microphone;
    return journal;
}

} // namespace

TEST(MeetingMissingOtherSideAudio, classifiesFinishedMeetingsOnly) {
    // preflightNow is the answer when the journal is classified, not the one stored in the receipt
    // when the capture failed. An empty expected value means that there is nothing to report.
    struct Case {
        const char* name;
        std::function<void(MeetingSessionJournal&)> change;
        bool preflightNow;
        std::optional<Missing> expected;
    };
    // A quiet track is reported from 45 s on: 45.0 gives neverAudible and 44.9 gives nothing. The
    // reason is permission only when three things agree: the kind is permissionDenied or
    // userDeclined, the preflight refused at the time of the failure, and it refuses now. If one
    // of them is missing, the answer falls back to neverAudible, or to unavailable when the track
    // is.
    const Case cases[] = {
        {"quiet for 45 s", [](MeetingSessionJournal&) {}, true, Missing::neverAudible},
        {"quiet for 44.9 s",
         [](MeetingSessionJournal& j) { j.systemTrack.captureReceipt->transport.sessionDurationAtCheckpointSeconds = 44.9; },
         true, std::nullopt},
        {"quiet and refused for lack of permission",
         [](MeetingSessionJournal& j) { failSystemSide(j, FailureKind::permissionDenied, false); }, false,
         Missing::permission},
        {"quiet and declined by the user",
         [](MeetingSessionJournal& j) { failSystemSide(j, FailureKind::userDeclined, false); }, false,
         Missing::permission},
        {"refused but granted now",
         [](MeetingSessionJournal& j) { failSystemSide(j, FailureKind::permissionDenied, false); }, true,
         Missing::neverAudible},
        {"refused while the preflight granted",
         [](MeetingSessionJournal& j) { failSystemSide(j, FailureKind::permissionDenied, true); }, false,
         Missing::neverAudible},
        {"refused without the preflight's answer",
         [](MeetingSessionJournal& j) { failSystemSide(j, FailureKind::permissionDenied, std::nullopt); }, false,
         Missing::neverAudible},
        {"a stream error while the preflight refused",
         [](MeetingSessionJournal& j) { failSystemSide(j, FailureKind::sckError, false); }, false,
         Missing::neverAudible},
        {"no failure receipt while the preflight refuses", [](MeetingSessionJournal&) {}, false,
         Missing::neverAudible},
        {"duration from the microphone track",
         [](MeetingSessionJournal& j) {
             // Takes away the first source, so the 60 s of the microphone track decide. The next
             // case has neither, and a meeting of unknown length is not reported.
             j.systemTrack.captureReceipt->transport.sessionDurationAtCheckpointSeconds.reset();
             j.microphoneTrack->duration = 60;
         },
         true, Missing::neverAudible},
        {"no duration at all",
         [](MeetingSessionJournal& j) { j.systemTrack.captureReceipt->transport.sessionDurationAtCheckpointSeconds.reset(); },
         true, std::nullopt},
        {"still recording", [](MeetingSessionJournal& j) { j.lifecycle = MeetingSessionJournal::Lifecycle::recording; },
         true, std::nullopt},
        {"audibility unknown", [](MeetingSessionJournal& j) { j.systemTrack.captureReceipt->everAudible.reset(); }, true,
         std::nullopt},
        {"system not requested", [](MeetingSessionJournal& j) { j.systemTrack.captureReceipt->requested = false; }, true,
         std::nullopt},
        {"other side heard", [](MeetingSessionJournal& j) { j.systemTrack.captureReceipt->everAudible = true; }, true,
         std::nullopt},
        {"no application", [](MeetingSessionJournal& j) { j.bundleIdentifier.reset(); }, true, std::nullopt},
        {"microphone silent too",
         [](MeetingSessionJournal& j) { j.microphoneTrack->captureReceipt->everAudible = false; }, true, std::nullopt},
        {"system track unavailable",
         [](MeetingSessionJournal& j) {
             // Clearing the application as well shows that an unavailable track is reported
             // without one, while a merely quiet track is not.
             j.systemTrack.state = MeetingSessionJournal::TrackState::unavailable;
             j.bundleIdentifier.reset();
         },
         true, Missing::unavailable},
        {"unavailable for lack of permission",
         [](MeetingSessionJournal& j) {
             // Here the receipt's coverage marks the track as unavailable, while its state stays
             // valid. Permission takes precedence over unavailable when its three conditions hold.
             j.systemTrack.captureReceipt->coverage = MeetingTrackCoverage::unavailable;
             failSystemSide(j, FailureKind::permissionDenied, false);
         },
         false, Missing::permission},
        {"unavailable, declined by the user",
         [](MeetingSessionJournal& j) {
             j.systemTrack.captureReceipt->coverage = MeetingTrackCoverage::unavailable;
             failSystemSide(j, FailureKind::userDeclined, false);
         },
         false, Missing::permission},
        {"unavailable, refused as an older receipt recorded it",
         [](MeetingSessionJournal& j) {
             j.systemTrack.captureReceipt->coverage = MeetingTrackCoverage::unavailable;
             // An older receipt holds a plain string under this key, with no preflight answer
             // beside it. Going through JSON reads it as a stored one would be read; without that
             // answer the reason stays unavailable, although the preflight refuses now.
             QJsonObject older = j.systemTrack.captureReceipt->toJson();
             older.insert(u"systemFailure"_s, u"permissionDenied"_s);
             j.systemTrack.captureReceipt = MeetingTrackCaptureReceipt::fromJson(older);
         },
         false, Missing::unavailable},
        {"unavailable after a capture failure",
         [](MeetingSessionJournal& j) {
             j.systemTrack.captureReceipt->coverage = MeetingTrackCoverage::unavailable;
             failSystemSide(j, FailureKind::other, true);
         },
         false, Missing::unavailable},
        {"unavailable after a failure unrelated to access",
         [](MeetingSessionJournal& j) {
             j.systemTrack.captureReceipt->coverage = MeetingTrackCoverage::unavailable;
             // The preflight refused both then and now, so the kind alone decides: other is not a
             // refusal of access.
             failSystemSide(j, FailureKind::other, false);
         },
         false, Missing::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, as the change edits the journal in place. 45.0 lies exactly on
        // the limit.
        MeetingSessionJournal journal = quietOtherSide(45.0);
        c.change(journal);
        EXPECT_EQ(MeetingMissingOtherSideAudioRules::classify(journal, c.preflightNow), c.expected);
    }
}

TEST(MeetingSystemAudioFailureReceipt, writesPresentFieldsAndReadsUnknownWordsLeniently) {
    using Receipt = MeetingSystemAudioFailureReceipt;
    const Receipt bare{Receipt::Kind::permissionDenied, Receipt::Stage::cachedDenial, {}, {}, {}};
    // Comparing the whole object shows that absent fields are left out, not written as null.
    EXPECT_EQ(bare.toJson(), (QJsonObject{{u"kind"_s, u"permission_denied"_s}, {u"stage"_s, u"cached_denial"_s}}));
    const Receipt full{Receipt::Kind::sckError, Receipt::Stage::streamStopped, u"sck"_s, -3805, false};
    EXPECT_EQ(Receipt::fromJson(full.toJson()), full);

    const auto read = [](const char* json) {
        return Receipt::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    };
    // Words that are not known become other and unknown, so a receipt with a newer vocabulary
    // still loads.
    EXPECT_EQ(read(R"({"kind":"future_kind","stage":"future_stage"})"),
              (Receipt{Receipt::Kind::other, Receipt::Stage::unknown, {}, {}, {}}));
    // A missing key is an error, unlike an unknown word: kind and stage are both required.
    EXPECT_THROW(read(R"({"kind":"user_declined"})"), StoredJsonError);
    EXPECT_THROW(read(R"({"stage":"stream_start"})"), StoredJsonError);
}
