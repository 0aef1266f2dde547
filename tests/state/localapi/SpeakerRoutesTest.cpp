#include "state/localapi/SpeakerRoutes.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIEnvelope.h"
#include "api/protocol/SpeakerRecords.h"
#include "core/LinuxFileOps.h"
#include "core/StoredJson.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/DiarizationManager.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "speakers/manager/DiarizationManagerFixture.h"
#include "speakers/manager/ToneFiles.h"
#include "state/StateAfterStartUp.h"
#include "state/StateHarness.h"
#include "state/localapi/LocalApiStateContext.h"
#include "state/speakers/StateDiarizationNoteHost.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kSpeakerRoutesArchivePath = u"/DiarizerNemotron3-c128w8a8-20261102.zip";

QList<SpeakerTurn> speakerRoutesLabelledTurns() {
    return {SpeakerTurn{QUuid::createUuid(), u"S1"_s, 1.0, 3.0}, SpeakerTurn{QUuid::createUuid(), u"S2"_s, 4.0, 6.0}};
}

// The state after start-up with the notes a test seeds, the program's note
// host over it, and the speaker route over both and a diarization manager
// on the runtime the test chooses.
class SpeakerRoutesTest : public ::testing::Test {
protected:
    void useManager(SpeakerModelRuntime& runtime, std::optional<Nemotron3ModelSpec> spec,
                    ResumableTransferOptions options = {}) {
        parts = std::make_unique<DiarizationManagerParts>(runtime, std::move(spec), std::move(options));
        LocalApiStateContext context;
        context.state = state.get();
        context.diarization = &parts->manager;
        context.speakerNotes = &host;
        registerSpeakerRoutes(routes, context);
    }

    // A spoken note over the two-tone audio with timed lines, created
    // `minutesAgo` minutes before the fixed clock's hour.
    std::shared_ptr<Message> spokenNote(int minutesAgo = 0, MessageSourceType source = MessageSourceType::recorded) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 09:00"_s,
                                              1'798'621'200.0 - 60.0 * minutesAgo, source, std::nullopt);
        note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString(QUrl::FullyEncoded));
        note->setRawText(kTwoToneSpeakersText);
        note->setText(kTwoToneSpeakersText);
        note->setRawTimestampedText(kTwoToneSpeakersLines);
        note->setTimestampedText(kTwoToneSpeakersLines);
        return note;
    }

    std::shared_ptr<Message> labelledNote(int minutesAgo = 0) {
        std::shared_ptr<Message> note = spokenNote(minutesAgo);
        note->setSpeakerTurns(speakerRoutesLabelledTurns());
        return note;
    }

    // Published as the library load publishes them at start-up.
    void seed(const QList<std::shared_ptr<Message>>& notes) {
        setLibrary(*state, notes);
        markMessageIndexLoaded(*state);
    }

    std::unique_ptr<VirevidState> stateAligningWithTheProgram() {
        harness.speakerAlignmentOverride = &alignment;
        return harness.makeState();
    }

    // "speakers.run" as the dispatcher hands it on: the params JSON as
    // sent, or no params key for an empty text.
    QCoro::Task<QJsonObject> call(const QByteArray& params) {
        QByteArray line = R"({"id":5,"method":"speakers.run","instanceNonce":"N")";
        if (!params.isEmpty())
            line += R"(,"params":)" + params;
        line += '}';
        const std::optional<LocalApiRequest> request = APIEnvelope::readRequest(line);
        EXPECT_TRUE(request) << line.constData();
        const LocalApiRoute* route = routes.find(APIMethod::speakersRun);
        EXPECT_NE(route, nullptr);
        return (*route)(request.value_or(LocalApiRequest{}));
    }

    static QByteArray idParams(const Message& note, const QByteArray& more = {}) {
        return R"({"id":")" + StoredJson::uuidText(note.id()).toUtf8() + '"' + more + '}';
    }

    SpeakersRunResult answer(const QByteArray& params) {
        const std::optional<SpeakersRunResult> result = SpeakersRunResult::fromJson(runTask(call(params)));
        EXPECT_TRUE(result) << params.constData();
        return result.value_or(SpeakersRunResult{});
    }

    // The refusal as "code: message"; "answered" when there was none.
    QString refusal(const QByteArray& params) {
        try {
            runTask(call(params));
        } catch (const APIErrorPayload& error) {
            return error.text();
        }
        return u"answered"_s;
    }

    QStringList runLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[LocalAPI] speakers.run"_s); });
        return lines;
    }

    TempDir dir;
    QString audioPath = dir.file(u"two-voices.wav"_s);
    // The program's alignment, so that turns meet the timed lines as they do
    // in use.
    TurnSpeakerAlignment alignment;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = stateAligningWithTheProgram();
    LinuxFileOps meetingFiles;
    MeetingTranscriptStorage meetings{MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [this]() -> std::optional<QString> { return dir.file(u"meetings"_s); },
        .libraryFolder = [this]() -> std::optional<QString> { return dir.path(); },
        .files = meetingFiles,
    }};
    StateDiarizationNoteHost host{*state, meetings};
    std::unique_ptr<DiarizationManagerParts> parts;
    LocalApiRoutes routes;
    LogCapture log;
};

// The program as it is built here: its speaker model runtime cannot exist.
class SpeakerRoutesWithoutRuntime : public SpeakerRoutesTest {
protected:
    void SetUp() override { useManager(runtime, std::nullopt); }
    UnavailableSpeakerModelRuntime runtime;
};

// A manager over the toy speaker model served over loopback TLS, which
// hears the two tones of the note's audio as two speakers.
class SpeakerRoutesOnToyModel : public SpeakerRoutesTest {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"zip"_s, u"unzip"_s, u"sox"_s}));
        ASSERT_TRUE(writeTwoToneSpeakers(dir.file(u"tone-"_s), audioPath));
        const Nemotron3ModelSpec spec = serveToySpeakerModel(dir, server, kSpeakerRoutesArchivePath.toString());
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        useManager(runtime, spec, options);
        // The run's saves are awaited; the index answers each at once.
        harness.messageIndex.backgroundSaveResult = true;
    }
    LoopbackHttpServer server{LoopbackHttpServer::Scheme::https};
    ToySpeakerModelRuntime runtime;
};

QString speakersRefusal(APIErrorCode code, const QString& message) {
    return APIErrorPayload(code, message).text();
}

} // namespace

TEST_F(SpeakerRoutesWithoutRuntime, refusesParamsWithoutAReadableIdAsAMissingId) {
    seed({spokenNote()});
    const QByteArray cases[] = {
        "",
        "null",
        "7",
        R"("id")",
        "{}",
        R"({"id":7})",
        R"({"count":3})",
        R"({"id":"5B1F0C2E-9D3A-4E6B-8F7A-1C2D3E4F5A6B","count":"3"})",
        R"({"id":"5B1F0C2E-9D3A-4E6B-8F7A-1C2D3E4F5A6B","replace":"yes"})",
    };
    for (const QByteArray& params : cases) {
        SCOPED_TRACE(params.constData());
        EXPECT_EQ(refusal(params), speakersRefusal(APIErrorCode::badRequest, u"Missing transcript id"_s));
    }
}

// A text that is no UUID names no note, like an unknown id or a note in the
// Recycle Bin; the message repeats the id as sent.
TEST_F(SpeakerRoutesWithoutRuntime, findsOnlyHistoryNotes) {
    const std::shared_ptr<Message> recycled = labelledNote(5);
    recycled->setIsDeleted(true);
    recycled->setDeletedAt(1'798'621'300.0);
    seed({labelledNote(), recycled});
    const QString recycledId = StoredJson::uuidText(recycled->id());
    const QString ids[] = {u"not-a-uuid"_s, u"{"_s + recycledId + u"}"_s, StoredJson::uuidText(QUuid::createUuid()),
                           recycledId, recycledId.toLower()};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(refusal(R"({"id":")" + id.toUtf8() + R"("})"),
                  speakersRefusal(APIErrorCode::notFound, u"No transcript with id "_s + id));
    }
}

// The refusals in their order: a note without a transcript before the
// count, the count before the labels, an edited meeting, a run already
// going, then a recording or transcription. Nothing is run or logged, and
// the note keeps no trace of the request.
TEST_F(SpeakerRoutesWithoutRuntime, refusesByTheNotesStateInOrder) {
    const std::shared_ptr<Message> failed = spokenNote(1);
    failed->setText(QString());
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    failed->setTranscriptionStatusIsAuthoritative(true);
    const std::shared_ptr<Message> silent = spokenNote(2);
    silent->setText(QString());
    silent->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
    silent->setTranscriptionStatusIsAuthoritative(true);
    const std::shared_ptr<Message> plain = spokenNote(3);
    const std::shared_ptr<Message> labelled = labelledNote(4);
    const std::shared_ptr<Message> editedMeeting = spokenNote(5, MessageSourceType::meeting);
    editedMeeting->setEditedText(QString());
    seed({failed, silent, plain, labelled, editedMeeting});
    ASSERT_EQ(resolvedTranscriptionStatus(*failed), MessageTranscriptionStatus::failed);
    ASSERT_EQ(resolvedTranscriptionStatus(*silent), MessageTranscriptionStatus::noSpeech);
    ASSERT_EQ(resolvedTranscriptionStatus(*editedMeeting), MessageTranscriptionStatus::normal);

    const QString noTranscript = speakersRefusal(
        APIErrorCode::badRequest, u"This note has no transcript (the transcription failed or found no speech)"_s);
    const QString badCount = speakersRefusal(APIErrorCode::badRequest,
                                             u"Speaker count must be 2\u20138 (omit it to detect automatically)"_s);
    const QString needsReplace = speakersRefusal(
        APIErrorCode::badRequest, u"This note already has speaker labels; add replace (--replace) to run again with "
                                  u"a speaker count. That replaces speaker names typed in the app"_s);
    const QString edited =
        speakersRefusal(APIErrorCode::badRequest, u"This meeting's transcript was edited; revert the edits "
                                                  u"in the app before identifying speakers"_s);
    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        QByteArray more;
        QString expected;
    };
    const Case cases[] = {
        {"failed, count 9", failed, R"(,"count":9)", noTranscript},
        {"no speech", silent, {}, noTranscript},
        {"count 1", plain, R"(,"count":1)", badCount},
        {"count 9", plain, R"(,"count":9)", badCount},
        {"count 0", plain, R"(,"count":0)", badCount},
        {"count 9 on a labelled note", labelled, R"(,"count":9,"replace":true)", badCount},
        {"labelled, count 3", labelled, R"(,"count":3)", needsReplace},
        {"labelled, count 3, replace false", labelled, R"(,"count":3,"replace":false)", needsReplace},
        {"edited meeting", editedMeeting, {}, edited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(idParams(*c.note, c.more)), c.expected);
    }

    // Another note's run is in progress.
    parts->manager.setActiveMessageID(labelled->id());
    EXPECT_EQ(refusal(idParams(*plain)),
              speakersRefusal(APIErrorCode::conflict,
                              u"Speaker identification is already running; try again when it has finished"_s));
    parts->manager.setActiveMessageID(std::nullopt);

    const QString busy =
        speakersRefusal(APIErrorCode::conflict, u"Wait for the current recording or transcription to finish"_s);
    state->setRecording(true);
    EXPECT_EQ(refusal(idParams(*plain)), busy);
    state->setRecording(false);
    state->setCurrentTranscribingMessage(failed);
    EXPECT_EQ(refusal(idParams(*plain, R"(,"count":2)")), busy);
    state->setCurrentTranscribingMessage(nullptr);

    EXPECT_EQ(runLines(), QStringList());
    for (const std::shared_ptr<Message>& note : {failed, silent, plain, labelled, editedMeeting})
        EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    EXPECT_EQ(labelled->speakerTurns()->size(), 2);
}

// Labels already there are returned at once, whatever else goes on: the
// runtime's absence, a recording, another note's run. The id may come in
// lower case and goes back in upper case.
TEST_F(SpeakerRoutesWithoutRuntime, answersALabelledNoteWithItsTurnsWithoutARun) {
    const std::shared_ptr<Message> labelled = labelledNote();
    labelled->setSpeakerNames(QMap<QString, QString>{{u"S2"_s, u"Bea"_s}});
    const std::shared_ptr<Message> other = spokenNote(1);
    seed({labelled, other});
    state->setRecording(true);
    parts->manager.setActiveMessageID(other->id());

    const SpeakersRunResult result =
        answer(R"({"id":")" + StoredJson::uuidText(labelled->id()).toLower().toUtf8() + R"("})");

    EXPECT_EQ(result.id, StoredJson::uuidText(labelled->id()));
    EXPECT_EQ(result.outcome, SpeakersOutcome::alreadyIdentified);
    ASSERT_EQ(result.turns.size(), 2);
    EXPECT_EQ(result.turns[0].speaker, u"Speaker 1"_s);
    EXPECT_EQ(result.turns[0].text, u"Good morning to all."_s);
    EXPECT_EQ(result.turns[0].start, 1.0);
    EXPECT_EQ(result.turns[1].speaker, u"Bea"_s);
    EXPECT_EQ(result.turns[1].text, u"Morning, thanks for joining."_s);
    EXPECT_EQ(result.turns[1].start, 4.0);
    EXPECT_EQ(result.speakerCount, 2);
    EXPECT_EQ(result.text, u"Speaker 1\nGood morning to all.\n\nBea\nMorning, thanks for joining."_s);
    EXPECT_EQ(runLines(), QStringList());
    EXPECT_EQ(labelled->diarizationLastAttemptReceipt(), std::nullopt);
}

// Labels that align with nothing give no turns, which is a detection
// failure even though nothing was run.
TEST_F(SpeakerRoutesWithoutRuntime, refusesLabelsThatAlignWithNoText) {
    const std::shared_ptr<Message> labelled = labelledNote();
    labelled->setTimestampedText(QString());
    seed({labelled});
    EXPECT_EQ(refusal(idParams(*labelled)),
              speakersRefusal(APIErrorCode::speakerDetectionFailed,
                              u"Speaker identification finished, but no speaker turns could be aligned with the "
                              u"transcript"_s));
}

// Every request that would start a run, counts 2 and 8 and a replacement
// among them, is refused as not available here: nothing is run, written
// or logged, and the labels stay.
TEST_F(SpeakerRoutesWithoutRuntime, refusesEveryRunAsNotAvailable) {
    const std::shared_ptr<Message> plain = spokenNote();
    const std::shared_ptr<Message> labelled = labelledNote(1);
    seed({plain, labelled});
    const QString unavailable = speakersRefusal(
        APIErrorCode::unsupported, u"Speaker identification is not available in this build: it has no speaker "
                                   u"model it can run on this computer"_s);
    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        QByteArray more;
    };
    const Case cases[] = {
        {"automatic count", plain, {}},
        {"count 2", plain, R"(,"count":2)"},
        {"count 8", plain, R"(,"count":8)"},
        {"replace", labelled, R"(,"replace":true)"},
        {"replace with count 3", labelled, R"(,"count":3,"replace":true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(idParams(*c.note, c.more)), unavailable);
    }
    EXPECT_EQ(runLines(), QStringList());
    EXPECT_EQ(plain->diarizationLastAttemptReceipt(), std::nullopt);
    EXPECT_EQ(plain->speakerTurns(), std::nullopt);
    EXPECT_EQ(labelled->speakerTurns()->size(), 2);
    EXPECT_EQ(parts->manager.state(), DiarizationManagerState::idle());
}

// A run on the toy model labels the note: its turns follow the note's timed
// lines, the result is saved, and the log line says what was asked. A
// second request meanwhile is turned away; a replacement with a count runs
// again and drops the names typed for the first result.
TEST_F(SpeakerRoutesOnToyModel, identifiesSpeakersAlignedWithTheText) {
    const std::shared_ptr<Message> note = spokenNote();
    const std::shared_ptr<Message> other = spokenNote(1);
    seed({note, other});
    const QString id = StoredJson::uuidText(note->id());

    std::optional<QJsonObject> first;
    auto driver = [](QCoro::Task<QJsonObject> run, std::optional<QJsonObject>* out) -> QCoro::Task<> {
        *out = co_await std::move(run);
    };
    QCoro::Task<> running = driver(call(idParams(*note)), &first);
    EXPECT_EQ(refusal(idParams(*other)),
              speakersRefusal(APIErrorCode::conflict,
                              u"Speaker identification is already running; try again when it has finished"_s));
    runTask(std::move(running));
    ASSERT_TRUE(first);

    const std::optional<SpeakersRunResult> result = SpeakersRunResult::fromJson(*first);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, id);
    EXPECT_EQ(result->outcome, SpeakersOutcome::identified);
    EXPECT_EQ(result->speakerCount, 2);
    ASSERT_EQ(result->turns.size(), 2);
    EXPECT_EQ(result->turns[0].text, u"Good morning to all."_s);
    EXPECT_NEAR(result->turns[0].start.value_or(-1), 1.0, 0.1);
    EXPECT_EQ(result->turns[1].text, u"Morning, thanks for joining."_s);
    EXPECT_NEAR(result->turns[1].start.value_or(-1), 4.0, 0.1);
    EXPECT_NE(result->turns[0].speaker, result->turns[1].speaker);
    EXPECT_EQ(result->text, result->turns[0].speaker + u"\nGood morning to all.\n\n"_s + result->turns[1].speaker
                                + u"\nMorning, thanks for joining."_s);
    EXPECT_TRUE(note->hasSpeakerAttribution());
    ASSERT_FALSE(harness.messageIndex.backgroundSaves.empty());
    EXPECT_TRUE(harness.messageIndex.backgroundSaves.back().contains(note));
    EXPECT_EQ(other->diarizationLastAttemptReceipt(), std::nullopt) << "the turned-away request ran nothing";

    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ann"_s}});
    EXPECT_EQ(answer(idParams(*note)).turns[0].speaker, u"Ann"_s) << "kept without replace";
    const SpeakersRunResult replaced = answer(idParams(*note, R"(,"count":2,"replace":true)"));
    EXPECT_EQ(replaced.outcome, SpeakersOutcome::identified);
    EXPECT_EQ(replaced.speakerCount, 2);
    EXPECT_EQ(replaced.turns, result->turns);
    EXPECT_EQ(note->speakerNames(), std::nullopt);
    // The line tells whether labels were replaced, not what was asked.
    EXPECT_EQ(answer(idParams(*other, R"(,"replace":true)")).outcome, SpeakersOutcome::identified);

    const QString otherId = StoredJson::uuidText(other->id());
    EXPECT_EQ(runLines(), (QStringList{u"[LocalAPI] speakers.run id="_s + id + u" count=auto replace=false"_s,
                                       u"[LocalAPI] speakers.run id="_s + id + u" count=2 replace=true"_s,
                                       u"[LocalAPI] speakers.run id="_s + otherId + u" count=auto replace=false"_s}));
}

// The run's own refusal or failure reaches the client with the manager's
// words: here the note's audio is gone.
TEST_F(SpeakerRoutesOnToyModel, reportsTheRunsFailureInItsOwnWords) {
    const std::shared_ptr<Message> note = spokenNote();
    note->setAudioFileURLString(QUrl::fromLocalFile(dir.file(u"gone.wav"_s)).toString(QUrl::FullyEncoded));
    seed({note});
    EXPECT_EQ(refusal(idParams(*note, R"(,"count":2)")),
              speakersRefusal(APIErrorCode::speakerDetectionFailed,
                              u"Speaker identification failed: Audio file is not available"_s));
    EXPECT_FALSE(note->hasSpeakerAttribution());
}

// A note without timed lines gets them from its audio first; when no
// engine can give them, nothing runs and the client is told why.
TEST_F(SpeakerRoutesOnToyModel, refusesANoteWhoseTimedLinesCannotBeRebuilt) {
    const std::shared_ptr<Message> note = spokenNote();
    note->setTimestampedText(std::nullopt);
    note->setRawTimestampedText(std::nullopt);
    seed({note});
    EXPECT_EQ(refusal(idParams(*note)),
              speakersRefusal(APIErrorCode::speakerDetectionFailed,
                              u"Could not rebuild timestamps from this note's audio; check that the selected "
                              u"transcription model is available"_s));
    EXPECT_EQ(note->timestampedText(), std::nullopt);
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    EXPECT_EQ(runtime.count(ToySpeakerModelRuntime::Call::Kind::load), 0);
}
