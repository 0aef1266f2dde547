/*
 * Sends status request lines through LocalAPIHandlers and checks that the JSON reply, read back as
 * a StatusResult, matches the state, instance, build provenance and recording source behind it.
 * The fixture holds those sources, and its status helpers build a fresh host over the state,
 * register the route and run one request to its end. Two tests build the host themselves because
 * they must act between registration and reply: one withholds the executable digest, the other
 * destroys the state. The fakes append to a list owned by the test, so the order in which the
 * route asks them can be compared.
 */
#include "state/localapi/StateLocalApiHost.h"
#include "state/localapi/StatusRoute.h"

#include "api/LocalAPIHandlers.h"
#include "api/LocalApiInstance.h"
#include "api/LocalApiRecordingRelay.h"
#include "api/LocalApiRecordingStatus.h"
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/StatusRecords.h"
#include "core/OneShotResult.h"
#include "diagnostics/BuildProvenance.h"
#include "library/record/Message.h"
#include "state/VirevidState.h"

#include "StateAfterStartUp.h"
#include "StateHarness.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same text is set on the instance and spliced into each request line, so the two agree
// throughout.
constexpr char kStatusNonce[] = "0C8E1F2A-3B4C-4D5E-8F60-718293A4B5C6";

// A build with a whole receipt; notes when it was asked. Its digest comes
// when the test gives it.
class ReceiptProvenance final : public BuildProvenance {
public:
    // The list is held by reference and must outlive this object. Giving the same list to both
    // fakes records their calls in one common order.
    explicit ReceiptProvenance(QStringList& reads) : m_reads(reads) {}
    std::optional<BuildProvenanceReceipt> loadBundleReceipt() const override {
        // This method is const but can still append, because m_reads refers to a list outside the
        // object.
        m_reads.append(u"provenance"_s);
        return wholeReceipt();
    }
    QCoro::Task<std::optional<QString>> executableSHA256() const override {
        // The local copy of the shared pointer lives in the coroutine frame, so the pending result
        // survives the suspension whatever happens to the member. The call leaves no entry in
        // m_reads; "provenance" there stands for the receipt alone.
        const std::shared_ptr<OneShotResult<std::optional<QString>>> pending = digest;
        QObject anchor;
        co_return co_await pending->wait(anchor);
    }
    // The texts all differ from one another, so a reply that put one receipt field in another's
    // place would not compare equal.
    static BuildProvenanceReceipt wholeReceipt() {
        return BuildProvenanceReceipt{.schemaVersion = u"1"_s,
                                      .sourceCommit = u"89ab01"_s,
                                      .sourceTree = u"tree-7"_s,
                                      .trackedSourceDirty = true,
                                      .configuration = u"Check"_s,
                                      .sdkName = u"GNU 12.2.0"_s,
                                      .architectures = u"x86_64"_s,
                                      .virevidFrameworkSHA256 = u"f00d"_s,
                                      .sileroModelSHA256 = u"none"_s,
                                      .speechToolkitRevision = u"toolkit-1"_s,
                                      .speechModelLibraryRevision = u"library-2"_s,
                                      .arrayFrameworkRevision = u"binding-3"_s,
                                      .languageModelLibraryRevision = u"companion-4"_s,
                                      .tokenizerRevision = u"tokens-5"_s,
                                      .mlxMetallibManifestSHA256 = u"manifest-6"_s,
                                      .qwenModelRevision = u"qwen-7"_s,
                                      .qwenArtifactMerkleSHA256 = u"merkle-8"_s};
    }

    // Public so that a test can resolve it before or during a request. Until then
    // executableSHA256() stays suspended.
    std::shared_ptr<OneShotResult<std::optional<QString>>> digest =
        std::make_shared<OneShotResult<std::optional<QString>>>();

private:
    QStringList& m_reads;
};

// A meeting being recorded; notes when it was asked.
class MeetingRecordingStatus final : public LocalApiRecordingStatus {
public:
    explicit MeetingRecordingStatus(QStringList& reads) : m_reads(reads) {}
    RecordingStatus currentStatus() override {
        // Noted at the moment of the call, so the entry's place in the list shows whether the
        // recording state was read before or after the provenance.
        m_reads.append(u"recording"_s);
        RecordingStatus status;
        status.activity = RecordingActivity{RecordingKind::meeting, LocalAPI::RecordingState::recording};
        status.meetingApp = u"Jitsi Meet"_s;
        return status;
    }

private:
    QStringList& m_reads;
};

std::shared_ptr<Message> note(double createdAt, bool deleted = false) {
    auto message = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-28 10:00"_s, createdAt,
                                             MessageSourceType::recorded, std::nullopt);
    message->setIsDeleted(deleted);
    return message;
}

class LocalApiStatusRoute : public ::testing::Test {
protected:
    LocalApiStatusRoute() {
        // Three notes with the middle one deleted, which gives the message count of 2 that the
        // tests start from.
        state->setMessages({note(1'800'000'000.0), note(1'800'000'100.0, true), note(1'800'000'200.0)});
        markMessageIndexLoaded(*state);
        instance.instanceNonce = QString::fromLatin1(kStatusNonce);
        instance.processID = 31337;
        instance.executablePath = u"/opt/murmurscribe/bin/murmurscribe"_s;
        instance.appVersion = u"2.3"_s;
        instance.appBuild = u"2.3"_s;
    }

    // The status reply to a real request line, read back as its record.
    StatusResult status(const BuildProvenance& provenance, LocalApiRecordingStatus& recording) {
        // Host, route and handlers are made anew for each call, so a test may change the state or
        // the instance and ask again.
        StateLocalApiHost host(LocalApiStateContext{state.get()});
        registerStatusRoute(host.routes(), host.context(), instance, provenance, recording);
        NullLocalApiRecordingRelay relay;
        LocalAPIHandlers handlers(host, relay);
        // The first raw literal ends with the quote that opens the nonce's value and the second
        // begins with the quote that closes it. The bytes are passed on as a view, so this
        // variable has to live until the task has ended.
        const QByteArray line = R"({"id":11,"method":"status","instanceNonce":")" + QByteArray(kStatusNonce) +
                                R"(","params":{"verbose":true}})";
        const std::optional<QJsonObject> reply = LocalApiJson::parseObject(runTask(handlers.handle(QByteArrayView(line))));
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->value(u"id"_s).toInteger(), 11);
        EXPECT_TRUE(reply->value(u"ok"_s).toBool()) << QJsonDocument(*reply).toJson().constData();
        std::optional<StatusResult> result = StatusResult::fromJson(reply->value(u"result"_s));
        EXPECT_TRUE(result);
        // If the result could not be read, the caller gets a default record, and its own
        // comparisons go on without touching an empty optional.
        return result.value_or(StatusResult{});
    }
    StatusResult status() { return status(nullProvenance, nullRecording); }

    StateHarness harness;
    // Declared after the harness that makes it, so it is destroyed first. It is a unique_ptr so
    // that a test can end the state's life early.
    std::unique_ptr<VirevidState> state = harness.makeState();
    LocalApiInstance instance;
    NullBuildProvenance nullProvenance;
    NullLocalApiRecordingStatus nullRecording;
};

} // namespace

TEST_F(LocalApiStatusRoute, reportsTheInstanceTheStateAndABuildWithoutReceipt) {
    state->setActiveBackend(u"senseVoice"_s);
    state->setSelectedLanguageCode(u"de"_s);
    state->setModelLoaded(true);
    state->setCanTranscribe(true);
    // The 2 counts the fixture's notes outside the recycle bin, and the model name follows from
    // the senseVoice backend set above.
    StatusResult expected{u"2.3"_s, u"2.3"_s, 3, 31337, QString::fromLatin1(kStatusNonce),
                          u"/opt/murmurscribe/bin/murmurscribe"_s, u"senseVoice"_s, u"de"_s, u"SenseVoice Small"_s,
                          true, true, 2, BuildProvenanceStatus{}, RecordingStatus::inactive()};
    // Even without a receipt the reply carries the voice-activity settings; the other provenance
    // fields keep their defaults.
    expected.buildProvenance->vadThreshold = 0.6;
    expected.buildProvenance->vadMinSpeechMS = 250;
    expected.buildProvenance->vadMinSilenceMS = 800;
    expected.buildProvenance->vadMaxSpeechSeconds = 28;
    expected.buildProvenance->vadSpeechPadMS = 300;
    expected.buildProvenance->vadMergeGapSeconds = 4;
    expected.buildProvenance->vadMaxWindowSeconds = 28;
    EXPECT_EQ(status(), expected);
}

TEST_F(LocalApiStatusRoute, namesTheBackendAndItsModelParakeetWhenTheStoredOneIsNone) {
    struct Case {
        QString stored;
        VirevidModel virevidModel;
        QString backend;
        QString name;
    };
    // The Virevid model affects the name only when the backend is virevid: the two virevid rows
    // differ by it, while senseVoice ignores largeTurbo. An unknown backend such as whisperKit
    // becomes parakeet in both fields, and so does "Virevid", because the match is case-sensitive.
    const Case cases[] = {
        {u"virevid"_s, VirevidModel::largeTurbo, u"virevid"_s, u"Virevid Large V3 Turbo"_s},
        {u"virevid"_s, VirevidModel::small, u"virevid"_s, u"Virevid Small"_s},
        {u"parakeet"_s, VirevidModel::largeTurbo, u"parakeet"_s, u"Parakeet"_s},
        {u"senseVoice"_s, VirevidModel::largeTurbo, u"senseVoice"_s, u"SenseVoice Small"_s},
        {u"qwen3Asr17BMLX8Bit"_s, VirevidModel::largeTurbo, u"qwen3Asr17BMLX8Bit"_s, u"Qwen3-ASR 1.7B"_s},
        {u"appleSpeechTranscriber"_s, VirevidModel::largeTurbo, u"appleSpeechTranscriber"_s, u"System speech"_s},
        {u"whisperKit"_s, VirevidModel::small, u"parakeet"_s, u"Parakeet"_s},
        {u"Virevid"_s, VirevidModel::small, u"parakeet"_s, u"Parakeet"_s},
        {u""_s, VirevidModel::small, u"parakeet"_s, u"Parakeet"_s},
    };
    for (const Case& c : cases) {
        state->setActiveBackend(c.stored);
        harness.models.currentModel = c.virevidModel;
        const StatusResult result = status();
        EXPECT_EQ(result.backend, c.backend) << c.stored.toStdString();
        EXPECT_EQ(result.modelDisplayName, c.name) << c.stored.toStdString();
    }
}

TEST_F(LocalApiStatusRoute, countsTheNotesOutsideTheRecycleBinAtTheMomentOfAsking) {
    EXPECT_EQ(status().messageCount, 2);
    // The note is changed in place, without another setMessages(), so a count remembered from the
    // time the list was set would still say 2.
    state->messages().first()->setIsDeleted(true);
    EXPECT_EQ(status().messageCount, 1);
    state->setMessages({});
    EXPECT_EQ(status().messageCount, 0);
}

TEST_F(LocalApiStatusRoute, reportsTheSelectedLanguageByItsCode) {
    // "auto" is reported as it is selected, not replaced by a particular language.
    for (const QString& code : {u"auto"_s, u"en"_s, u"ja"_s}) {
        state->setSelectedLanguageCode(code);
        EXPECT_EQ(status().activeLanguage, code);
    }
}

TEST_F(LocalApiStatusRoute, answersZeroForAnEmptyVersion) {
    instance.appVersion.clear();
    instance.appBuild.clear();
    const StatusResult result = status();
    EXPECT_EQ(result.appVersion, u"0"_s);
    EXPECT_EQ(result.appBuild, u"0"_s);
}

TEST_F(LocalApiStatusRoute, reportsEveryReceiptFieldAndTheDigestAsTheyStand) {
    QStringList reads;
    ReceiptProvenance provenance(reads);
    // Resolved before the request is made, because the reply cannot finish without the digest.
    provenance.digest->resolve(QString(64, u'e'));
    const StatusResult result = status(provenance, nullRecording);
    ASSERT_TRUE(result.buildProvenance);
    const BuildProvenanceStatus& build = *result.buildProvenance;
    // The reply without a receipt serves as the base, so the assignments below name just what the
    // receipt and the digest add.
    const BuildProvenanceStatus withoutReceipt = *status().buildProvenance;
    BuildProvenanceStatus expected = withoutReceipt;
    expected.receiptAvailable = true;
    expected.schemaVersion = u"1"_s;
    expected.sourceCommit = u"89ab01"_s;
    expected.sourceTree = u"tree-7"_s;
    expected.trackedSourceDirty = true;
    expected.configuration = u"Check"_s;
    expected.sdkName = u"GNU 12.2.0"_s;
    expected.architectures = u"x86_64"_s;
    // This value comes from executableSHA256(), not from the receipt; 64 characters is the length
    // of a SHA-256 digest in hex.
    expected.executableSHA256 = QString(64, u'e');
    expected.virevidFrameworkSHA256 = u"f00d"_s;
    expected.sileroModelSHA256 = u"none"_s;
    expected.speechToolkitRevision = u"toolkit-1"_s;
    expected.speechModelLibraryRevision = u"library-2"_s;
    expected.arrayFrameworkRevision = u"binding-3"_s;
    expected.languageModelLibraryRevision = u"companion-4"_s;
    expected.tokenizerRevision = u"tokens-5"_s;
    expected.mlxMetallibManifestSHA256 = u"manifest-6"_s;
    expected.qwenModelRevision = u"qwen-7"_s;
    expected.qwenArtifactMerkleSHA256 = u"merkle-8"_s;
    EXPECT_EQ(build, expected);
    // The voice-activity settings are the same with and without a receipt.
    EXPECT_EQ(withoutReceipt.vadThreshold, 0.6);
    // Since expected started as a copy of withoutReceipt, the comparison above shows only that
    // both replies agree on these settings. The literal numbers pin the values themselves.
    EXPECT_EQ(withoutReceipt.vadMinSpeechMS, 250);
}

TEST_F(LocalApiStatusRoute, waitsForTheDigestAndThenReadsTheRecordingState) {
    QStringList reads;
    ReceiptProvenance provenance(reads);
    MeetingRecordingStatus recording(reads);
    StateLocalApiHost host(LocalApiStateContext{state.get()});
    registerStatusRoute(host.routes(), host.context(), instance, provenance, recording);
    NullLocalApiRecordingRelay relay;
    LocalAPIHandlers handlers(host, relay);
    const QByteArray line = R"({"id":13,"method":"status","instanceNonce":")" + QByteArray(kStatusNonce) + "\"}";
    // The request starts here and stays pending, so the line, the handlers and the host are
    // declared before it and outlive it.
    RunningTask<QByteArray> reply(handlers.handle(QByteArrayView(line)));
    // Nothing can finish the request while the digest is withheld.
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply.done());
    // The receipt has been asked for but the recording source has not. A recording state read this
    // early could be out of date by the time the digest arrives.
    EXPECT_EQ(reads, QStringList{u"provenance"_s});

    provenance.digest->resolve(QString(64, u'a'));
    ASSERT_TRUE(spinUntil([&] { return reply.done(); }));
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma; the
    // single-element list above needs none.
    EXPECT_EQ(reads, (QStringList{u"provenance"_s, u"recording"_s}));
    const std::optional<QJsonObject> answer = LocalApiJson::parseObject(reply.result());
    ASSERT_TRUE(answer);
    const std::optional<StatusResult> result = StatusResult::fromJson(answer->value(u"result"_s));
    // Guards all three optionals that the lines below dereference.
    ASSERT_TRUE(result && result->buildProvenance && result->recording);
    EXPECT_EQ(result->buildProvenance->executableSHA256, QString(64, u'a'));
    EXPECT_EQ(result->buildProvenance->sourceCommit, u"89ab01"_s);
    EXPECT_EQ(result->recording->meetingApp, u"Jitsi Meet"_s);
}

TEST_F(LocalApiStatusRoute, answersAppStateUnavailableOnceTheStateIsGone) {
    StateLocalApiHost host(LocalApiStateContext{state.get()});
    // The route is registered while the state is alive, so the request below meets a state that
    // vanished afterwards, not one that was never there.
    registerStatusRoute(host.routes(), host.context(), instance, nullProvenance, nullRecording);
    NullLocalApiRecordingRelay relay;
    LocalAPIHandlers handlers(host, relay);
    EXPECT_TRUE(host.hasAppState());
    state.reset();
    EXPECT_FALSE(host.hasAppState());
    const QByteArray line = R"({"id":12,"method":"status","instanceNonce":")" + QByteArray(kStatusNonce) + "\"}";
    // The reply is compared byte for byte, so key order counts as well. The request's id 12 is
    // echoed in the failure too.
    EXPECT_EQ(runTask(handlers.handle(QByteArrayView(line))),
              QByteArray(R"({"error":{"code":"internal","message":"App state unavailable"},"id":12,"ok":false})"));
}
