/*
 * Checks how a request line becomes a reply of the recording control relay. The first tests take
 * single steps: which method names are handled, how `wait` is read, and how refusals, statuses and
 * reports turn into their API forms. The last ones send whole lines through RelayFixture, which
 * parses the line, runs the relay's task to its end over a fake backend and parses the reply. Its
 * clock moves only when recording control sleeps, so time limits cost no real time. A new fixture
 * is built for each test or case that needs one, so backend settings do not carry over.
 */
#include "api/RecordingControlRelay.h"

#include "api/protocol/APIEnvelope.h"
#include "api/recordingcontrol/RecordingControl.h"
#include "api/RecordingStatusFromControl.h"

#include "fakes/api/FakeRecordingControlBackend.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Code = RecordingControlError::Code;
using Phase = MeetingSnapshot::Phase;

// Both ids are written in lower case on purpose: the tests that expect capitals in the JSON would
// prove nothing if the input had them already.
const QUuid kRelayNoteId{u"6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b"_s};
const QUuid kRelayMeetingNoteId{u"0a1b2c3d-4e5f-4061-9728-394a5b6c7d8e"_s};
const QDateTime kRelayStarted = QDateTime(QDate(2026, 3, 4), QTime(9, 30, 15), Qt::UTC);

// Takes the value without a check, so a line passed here must be a readable request. Malformed
// lines cannot be tested through this helper.
LocalApiRequest relayRequestOf(const QByteArray& line) {
    return APIEnvelope::readRequest(line).value();
}

// A reply that is no JSON object, an empty one included, gives an empty object. Its `ok` then
// reads as false and its `id` as 0, so a test for a refusal must also look at the id or the error
// code.
QJsonObject relayReplyObject(const QByteArray& reply) {
    return QJsonDocument::fromJson(reply).object();
}

// Recording control over a backend that records nothing, with a clock and
// a sleeper that never wait.
struct RelayFixture {
    // Declared before the control and the relay because members are built in this order and each
    // of those two is built from the one above it.
    std::shared_ptr<FakeRecordingControlBackend> backend = std::make_shared<FakeRecordingControlBackend>();
    // Virtual time: each sleep moves the clock on at once.
    double seconds = 0;
    // Both lambdas capture `this`, so a fixture must stay where it was built; a copy or a move
    // would leave them pointing at the old object's clock.
    RecordingControl control{backend, RecordingControl::Timing{}, [this] { return seconds; },
                             [this](double span, std::stop_token) -> QCoro::Task<> {
                                 // A negative span counts as zero, so the clock cannot run
                                 // backwards: from 2.0, a sleep of 0.5 gives 2.5 and a sleep of -1
                                 // leaves 2.0.
                                 seconds += std::max(span, 0.0);
                                 co_return;
                             }};
    RecordingControlRelay relay{control};

    QJsonObject answer(const QByteArray& line) {
        return relayReplyObject(runTask(relay.handleRecordingMethod(relayRequestOf(line))));
    }
};

// Names must match to the letter, since a handled name is acted on and any other is left without a
// reply.
TEST(RecordingControlRelay, RelaysExactlyTheSixMethodNames) {
    RelayFixture fixture;
    for (const QString& name : {u"record.start"_s, u"record.stop"_s, u"record.pause"_s, u"record.resume"_s,
                                u"meeting.start"_s, u"meeting.stop"_s})
        EXPECT_TRUE(fixture.relay.handlesMethod(name)) << name.toStdString();
    // Near misses: other capitals, a space after or before the name, a bare prefix, a name of
    // another kind and the empty name.
    for (const QString& name : {u"Record.start"_s, u"record.STOP"_s, u"record.stop "_s, u" meeting.start"_s,
                                u"record"_s, u"status"_s, u""_s})
        EXPECT_FALSE(fixture.relay.handlesMethod(name)) << name.toStdString();
}

// Only the JSON value true asks to wait. The string "yes" and the number 1 are not converted, and
// params that are missing, null, empty or an array read as no wait instead of failing.
TEST(RecordingControlRelay, StopWaitsOnlyForParamsWithWaitTrue) {
    const struct {
        const char* params;
        bool waits;
    } cases[] = {
        {"", false},
        {R"(,"params":null)", false},
        {R"(,"params":{})", false},
        {R"(,"params":{"wait":false})", false},
        {R"(,"params":{"wait":true})", true},
        {R"(,"params":{"wait":"yes"})", false},
        {R"(,"params":{"wait":1})", false},
        {R"(,"params":[true])", false},
    };
    for (const auto& c : cases) {
        // Each params text brings its own leading comma, so the empty one still yields valid JSON:
        // `{"id":4,"method":"record.stop","instanceNonce":"N"}`.
        const QByteArray line =
            R"({"id":4,"method":"record.stop","instanceNonce":"N")" + QByteArray(c.params) + "}";
        EXPECT_EQ(RecordingControlRelay::stopWaits(relayRequestOf(line)), c.waits) << c.params;
    }
}

// Several refusals share one API code, so a client can tell them apart only by the message. For
// example, modelSwitching and didNotStart both come out as notReady.
TEST(RecordingControlRelay, MapsEveryRefusalCodeToItsErrorCode) {
    const std::map<Code, APIErrorCode> expected{
        {Code::modelNotReady, APIErrorCode::notReady},
        {Code::modelSwitching, APIErrorCode::notReady},
        {Code::microphoneAccess, APIErrorCode::permissionDenied},
        {Code::screenRecordingAccess, APIErrorCode::permissionDenied},
        {Code::screenRecordingNeedsRestart, APIErrorCode::permissionDenied},
        {Code::meetingInProgress, APIErrorCode::conflict},
        {Code::recordingInProgress, APIErrorCode::conflict},
        {Code::voiceTypingInProgress, APIErrorCode::conflict},
        {Code::meetingUnsupported, APIErrorCode::unsupported},
        {Code::previousRecordingSaving, APIErrorCode::notReady},
        {Code::meetingSaving, APIErrorCode::notReady},
        {Code::meetingStarting, APIErrorCode::notReady},
        {Code::didNotStart, APIErrorCode::notReady},
        {Code::cancelled, APIErrorCode::notReady},
    };
    // Guards the table itself. A new refusal code makes the sizes differ and ends the test here,
    // before `at()` below could throw for a code without a row.
    ASSERT_EQ(expected.size(), RecordingControlError::allCodes().size());
    for (const Code code : RecordingControlError::allCodes())
        EXPECT_EQ(RecordingControlRelay::errorCode(code), expected.at(code)) << RecordingControlError::rawText(code).toStdString();
}

// The status has room for one activity, so the order of the rows decides: a recording or dictation
// of the app comes before a meeting. With a dictation beside a recording meeting, the result holds
// the dictation's 3.0 s and nothing of the meeting.
TEST(RecordingControlRelay, StatusFollowsTheFirstMatchingRow) {
    const AppRecordingSnapshot pausedRecording{AppRecordingSnapshot::Kind::recording, kRelayStarted, 12.5, true};
    const AppRecordingSnapshot dictation{AppRecordingSnapshot::Kind::voiceTyping, kRelayStarted, 3.0, false};
    const MeetingSnapshot meetingRecording{Phase::recording, u"Zoom"_s, kRelayStarted, 60.0, kRelayMeetingNoteId};
    const MeetingSnapshot meetingStarting{Phase::starting, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // A finishing meeting is no activity of its own, but its note id and the final flag are still
    // reported, even beside a dictation. A recording meeting beside a dictation leaves both out.
    const MeetingSnapshot meetingFinishing{Phase::finishing, std::nullopt, std::nullopt, std::nullopt, kRelayMeetingNoteId};
    const struct {
        const char* name;
        RecordingControlStatus status;
        RecordingStatus expected;
    } cases[] = {
        {"paused recording, meeting idle",
         {pausedRecording, MeetingSnapshot::idle()},
         {RecordingActivity{RecordingKind::recording, LocalAPI::RecordingState::paused}, kRelayStarted, 12.5,
          std::nullopt, std::nullopt, false}},
        {"dictation beside a meeting being finished",
         {dictation, meetingFinishing},
         {RecordingActivity{RecordingKind::voiceTyping, LocalAPI::RecordingState::recording}, kRelayStarted, 3.0,
          std::nullopt, kRelayMeetingNoteId, true}},
        {"dictation beside a recording meeting",
         {dictation, meetingRecording},
         {RecordingActivity{RecordingKind::voiceTyping, LocalAPI::RecordingState::recording}, kRelayStarted, 3.0,
          std::nullopt, std::nullopt, false}},
        {"meeting recording",
         {std::nullopt, meetingRecording},
         {RecordingActivity{RecordingKind::meeting, LocalAPI::RecordingState::recording}, kRelayStarted, 60.0,
          u"Zoom"_s, kRelayMeetingNoteId, false}},
        {"meeting starting",
         {std::nullopt, meetingStarting},
         {RecordingActivity{RecordingKind::meeting, LocalAPI::RecordingState::starting}, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, false}},
        {"meeting finishing",
         {std::nullopt, meetingFinishing},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, kRelayMeetingNoteId, true}},
        {"nothing", {std::nullopt, MeetingSnapshot::idle()}, RecordingStatus::inactive()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingStatusFromControl(c.status), c.expected) << c.name;
}

TEST(RecordingControlRelay, StatusWritesTheStartInUtcWholeSecondsAndTheNoteInCapitals) {
    // The 400 ms are there to be dropped: 09:30:15.400 must be written as 09:30:15Z, with no
    // fraction and with the UTC mark.
    const RecordingStatus status = recordingStatusFromControl(
        {std::nullopt, MeetingSnapshot{Phase::recording, u"Zoom"_s, kRelayStarted.addMSecs(400), 1.0, kRelayMeetingNoteId}});
    const QJsonObject json = status.toJson();
    EXPECT_EQ(json.value(u"startedAt"_s).toString(), u"2026-03-04T09:30:15Z"_s);
    EXPECT_EQ(json.value(u"meetingNoteId"_s).toString(), u"0A1B2C3D-4E5F-4061-9728-394A5B6C7D8E"_s);
}

TEST(RecordingControlRelay, ResultCarriesTheNoteOnlyWhenTheReportHasOne) {
    // This report knows the note's id but has no note record, as when a stop does not wait. The id
    // must still reach the JSON.
    RecordingControlReport report{RecordingOutcome::stopped, u"Recording stopped"_s, {}, kRelayNoteId, std::nullopt};
    const QJsonObject withoutNote = recordingControlResult(report).toJson();
    EXPECT_EQ(withoutNote.value(u"outcome"_s).toString(), u"stopped"_s);
    EXPECT_EQ(withoutNote.value(u"message"_s).toString(), u"Recording stopped"_s);
    EXPECT_EQ(withoutNote.value(u"noteId"_s).toString(), u"6F1C2B3A-4D5E-4F60-8A7B-9C0D1E2F3A4B"_s);
    // The keys must be absent, not null or empty, so that a client can tell "no transcript in this
    // reply" from "an empty transcript".
    EXPECT_FALSE(withoutNote.contains(u"text"_s));
    EXPECT_FALSE(withoutNote.contains(u"noteStatus"_s));

    // The same report, now with a note record: its text and status are what fill the two fields
    // that were absent above.
    report.note = RecordingControlNote{kRelayNoteId, u"Hello there"_s, u"normal"_s, false, true};
    const RecordingControlResult withNote = recordingControlResult(report);
    EXPECT_EQ(withNote.text, u"Hello there"_s);
    EXPECT_EQ(withNote.noteStatus, u"normal"_s);

    // With neither an id nor a record, all three note keys go. The status left at its default must
    // still be written, as the inactive status.
    const QJsonObject bare = recordingControlResult({RecordingOutcome::notRecording, u"x"_s, {}, {}, {}}).toJson();
    for (const QString& key : {u"noteId"_s, u"text"_s, u"noteStatus"_s})
        EXPECT_FALSE(bare.contains(key)) << key.toStdString();
    EXPECT_EQ(bare.value(u"recording"_s).toObject(), RecordingStatus::inactive().toJson());
}

TEST(RecordingControlRelay, AStopWithNothingRecordingIsAnOutcomeWithTheRequestId) {
    RelayFixture fixture;
    for (const char* method : {"record.stop", "record.pause", "record.resume"}) {
        // The id 77 must come back in the reply. `wait` is the string "yes", which must neither
        // fail the request nor count as a wish to wait; pause and resume get the same params.
        const QJsonObject reply =
            fixture.answer(R"({"id":77,"method":")" + QByteArray(method) +
                           R"(","instanceNonce":"N","params":{"wait":"yes"}})");
        EXPECT_EQ(reply.value(u"id"_s).toInteger(), 77) << method;
        EXPECT_TRUE(reply.value(u"ok"_s).toBool()) << method;
        // Reads the result back with the API's own parser, so the reply is also shown to be one
        // that a client using that parser accepts.
        const std::optional<RecordingControlResult> result =
            RecordingControlResult::fromJson(reply.value(u"result"_s));
        ASSERT_TRUE(result) << method;
        EXPECT_EQ(result->outcome, RecordingOutcome::notRecording) << method;
        EXPECT_EQ(result->recording, RecordingStatus::inactive()) << method;
    }
    // With nothing recording, the answer comes from the state alone; the app must not have been
    // asked to stop, pause or resume anything.
    EXPECT_TRUE(fixture.backend->calls().isEmpty()) << fixture.backend->calls().join(u", "_s).toStdString();
}

// A refusal is an error reply with the code of its kind and recording
// control's own sentence.
TEST(RecordingControlRelay, ARefusalIsAnErrorWithItsCodeAndSentence) {
    const AppRecordingSnapshot dictation{AppRecordingSnapshot::Kind::voiceTyping, kRelayStarted, 2.0, false};
    const struct {
        const char* name;
        const char* method;
        // Puts the backend into the state that causes the refusal. It has to run before the
        // request is sent, because the request reads that state.
        std::function<void(FakeRecordingControlBackend&)> arrange;
        const char* code;
        QString message;
    } cases[] = {
        {"meeting recording unsupported", "meeting.start",
         [](FakeRecordingControlBackend& app) { app.meetingSupported = false; }, "unsupported",
         u"Meeting recording is not available on this computer"_s},
        {"no screen recording access", "meeting.start",
         [](FakeRecordingControlBackend& app) { app.screenAccess = MeetingScreenAccess::notGranted; },
         "permission_denied",
         u"Meeting recording needs system audio from the sound server; start a meeting recording from the "
         u"Murmurscribe tray icon once to grant it"_s},
        {"a meeting already starting", "meeting.start",
         [](FakeRecordingControlBackend& app) { app.meeting.phase = MeetingSnapshot::Phase::starting; }, "not_ready",
         u"A meeting recording is already starting; check `murmurscribe status` in a moment"_s},
        {"a dictation running", "record.start",
         [dictation](FakeRecordingControlBackend& app) { app.app = dictation; }, "conflict",
         u"A Voice Typing dictation is in progress; start the recording after it ends"_s},
        {"a model switch", "record.start", [](FakeRecordingControlBackend& app) { app.modelSwitching = true; },
         "not_ready", u"The transcription model is being switched; try again in a moment"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, since the settings made by one row, such as modelSwitching,
        // would otherwise refuse the next row for the wrong reason.
        RelayFixture fixture;
        c.arrange(*fixture.backend);
        const QJsonObject reply = fixture.answer(R"({"id":9,"method":")" + QByteArray(c.method) +
                                                 R"(","instanceNonce":"N"})");
        EXPECT_EQ(reply.value(u"id"_s).toInteger(), 9);
        EXPECT_FALSE(reply.value(u"ok"_s).toBool());
        EXPECT_EQ(reply.value(u"error"_s).toObject().value(u"code"_s).toString(), QString::fromLatin1(c.code));
        EXPECT_EQ(reply.value(u"error"_s).toObject().value(u"message"_s).toString(), c.message);
    }
}

// The capital R makes this a method the relay does not handle. An empty reply, not an error reply,
// is how it says so.
TEST(RecordingControlRelay, AnotherMethodGetsNoReply) {
    RelayFixture fixture;
    EXPECT_TRUE(
        runTask(fixture.relay.handleRecordingMethod(relayRequestOf(R"({"id":1,"method":"Record.stop","instanceNonce":"N"})")))
            .isEmpty());
}

} // namespace
