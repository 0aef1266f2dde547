// The re-download the model-loading view offers for a Virevid model whose
// files failed the load: on a scripted re-download, and on the model manager
// against a loopback model server.
#include "StateHarness.h"

#include "core/CancelledError.h"
#include "core/Error.h"
#include "models/ModelManagerFixture.h"
#include "models/manager/ModelManagerVirevidRedownloads.h"
#include "models/ModelStoreFixture.h"
#include "models/SmallVirevidArchive.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "state/models/ModelsState.h"


#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

// Named, so that nothing here meets another test file's names in a unity build.
namespace model_redownload_tests {
namespace {

// Every prepared state starts with this error. A test that still reads it at the end knows that
// neither a failed re-download nor a follow-up load replaced it.
const QString kLoadErrorText = u"The model file is incomplete. Download it again to use it."_s;
// The load ran: the harness has no model file for it.
const QString kLoadStarted = u"Error: Could not locate model file"_s;
// What the state shows after the follow-up load found no file. It differs from kLoadErrorText, so
// a check can tell the new load's notice from the old error.
const QString kFileNotFoundText = u"The speech model file could not be found. Download it again to use it."_s;
const QString kRedownloadFailedPrefix = u"The model could not be downloaded again: "_s;

// Both fixtures build on this one. The state is declared after the harness it is made from, so it
// is destroyed before the harness.
class ModelRedownloadTest : public ::testing::Test {
protected:
    // The backend is part of the condition for an offer, so it is seeded before a test makes its
    // state.
    void SetUp() override { harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s); }

    // The state after a load of `failed` found its files damaged, with
    // `current` in use.
    void makeFailedLoad(VirevidModel failed = VirevidModel::largeTurbo,
                        VirevidModel current = VirevidModel::largeTurbo) {
        // A second call in the same test replaces the state but keeps the harness and the log, so
        // scripted answers and earlier log lines carry over unless the test resets them.
        state = harness.makeState();
        state->setCurrentModel(current);
        state->setVirevidModelNeedingRedownload(failed);
        state->setModelLoadError(kLoadErrorText);
        offers.clear();
        // Connected after the setters above, so the preparation itself is not recorded and the
        // first entry is the first change the re-download makes. The state is also the context
        // object, which ends the connection with it.
        QObject::connect(state.get(), &VirevidState::virevidModelNeedingRedownloadChanged, state.get(),
                         [this] { offers.push_back(state->virevidModelNeedingRedownload()); });
    }

    // A successful re-download withdrew the offer, then the load that
    // followed ran. The harness has no model file for that load, so it
    // offers the download again beside its missing-file notice.
    void expectOfferWithdrawnBeforeTheLoad(VirevidModel model) {
        // Guards front() below, which is undefined on an empty vector. The assertion leaves this
        // helper but not the calling test.
        ASSERT_FALSE(offers.empty());
        // The order is what counts. For the small model the property must first become empty and
        // then return to small; the end value checked below would look the same if the offer had
        // never been withdrawn.
        EXPECT_EQ(offers.front(), std::nullopt);
        EXPECT_EQ(log.count(kLoadStarted), 1);
        EXPECT_EQ(state->virevidModelNeedingRedownload(), model);
        EXPECT_EQ(state->modelLoadError(), kFileNotFoundText);
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    LogCapture log;
    std::vector<std::optional<VirevidModel>> offers;
};

// The candidate is the failed model when three things hold: the backend is virevid, the failed
// model is the current one, and either the load error shows or the re-download runs.
TEST_F(ModelRedownloadTest, isOfferedOnlyForTheActiveVirevidModelWhileItsErrorShowsOrItRuns) {
    const struct {
        const char* name;
        QString backend;
        VirevidModel failed;
        VirevidModel current;
        bool error;
        bool redownloading;
        bool offered;
    } cases[] = {
        {"the failed model in use, its error showing", u"virevid"_s, VirevidModel::largeTurbo,
         VirevidModel::largeTurbo, true, false, true},
        {"the small model failed and is in use", u"virevid"_s, VirevidModel::small, VirevidModel::small, true, false,
         true},
        {"Parakeet is the active backend", u"parakeet"_s, VirevidModel::largeTurbo, VirevidModel::largeTurbo, true,
         false, false},
        {"the system speech backend is active", u"appleSpeech"_s, VirevidModel::small, VirevidModel::small, true,
         false, false},
        {"another model is in use", u"virevid"_s, VirevidModel::small, VirevidModel::largeTurbo, true, false, false},
        {"the error was cleared", u"virevid"_s, VirevidModel::small, VirevidModel::small, false, false, false},
        {"the error was cleared while the re-download runs", u"virevid"_s, VirevidModel::small, VirevidModel::small,
         false, true, true},
        {"another model is in use while a re-download runs", u"virevid"_s, VirevidModel::small,
         VirevidModel::largeTurbo, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings outlive each case, so every row seeds its own backend. The new state drops
        // the model, error and running flag of the row before.
        harness.settings.seed(u"activeASRBackend"_s, c.backend);
        state = harness.makeState();
        state->setCurrentModel(c.current);
        state->setVirevidModelNeedingRedownload(c.failed);
        if (c.error)
            state->setModelLoadError(kLoadErrorText);
        state->setRedownloadingVirevidModel(c.redownloading);
        // With small failed and largeTurbo in use, the expected answer is empty, whether the error
        // shows or a re-download runs. With small in both places and no error, the running flag
        // alone decides.
        EXPECT_EQ(state->models().virevidModelRedownloadCandidate(),
                  c.offered ? std::optional<VirevidModel>(c.failed) : std::nullopt);
    }
    // Nothing failed: nothing to offer.
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    // A new state has no failed model recorded. Backend and error would allow an offer, so the
    // missing model is the single reason for the empty answer.
    state = harness.makeState();
    state->setModelLoadError(kLoadErrorText);
    EXPECT_EQ(state->models().virevidModelRedownloadCandidate(), std::nullopt);
}

TEST_F(ModelRedownloadTest, withoutAnOfferOrWhileTheModelLoadsNothingStarts) {
    // Small failed but largeTurbo is in use, so there is no candidate and the request answers
    // empty.
    makeFailedLoad(VirevidModel::small, VirevidModel::largeTurbo);
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), std::nullopt);

    makeFailedLoad();
    // Stands in for a load in progress. The request still names the offered model, but the checks
    // below expect no request, no running flag and an unchanged error.
    state->models().isLoadingVirevidModel = true;
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    // Runs whatever the request may have queued, so the checks below do not pass merely because
    // they came too early.
    runPostedWork();
    EXPECT_TRUE(harness.virevidRedownloads.requests.isEmpty());
    EXPECT_FALSE(state->isRedownloadingVirevidModel());
    EXPECT_EQ(state->modelLoadError(), kLoadErrorText);
    EXPECT_EQ(log.countStartingWith(u"[Virevid] re-download"_s), 0);
}

TEST_F(ModelRedownloadTest, aSuccessfulReDownloadRemovesTheOfferAndLoadsTheModel) {
    makeFailedLoad(VirevidModel::small, VirevidModel::small);
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::small);
    runPostedWork();
    EXPECT_EQ(harness.virevidRedownloads.requests, QList<VirevidModel>{VirevidModel::small});
    EXPECT_EQ(log.count(u"[Virevid] re-download requested from the load error: model=ggml-small"_s), 1);
    EXPECT_FALSE(state->isRedownloadingVirevidModel());
    expectOfferWithdrawnBeforeTheLoad(VirevidModel::small);
}

TEST_F(ModelRedownloadTest, aSecondPressWhileItRunsAnswersTheSameModelAndStartsNothing) {
    makeFailedLoad();
    // Holds the answer back, so the first re-download is still running when the second press
    // comes.
    harness.virevidRedownloads.deferAnswer = true;
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    EXPECT_TRUE(state->isRedownloadingVirevidModel());
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    // The deferred answer arrives later, so the test waits for the running flag to drop before it
    // counts requests and loads.
    ASSERT_TRUE(spinUntil([&] { return !state->isRedownloadingVirevidModel(); }));
    EXPECT_EQ(harness.virevidRedownloads.requests, QList<VirevidModel>{VirevidModel::largeTurbo});
    EXPECT_EQ(log.countStartingWith(u"[Virevid] re-download requested"_s), 1);
    EXPECT_EQ(log.count(kLoadStarted), 1);
}

// The download succeeds in both cases, so the offer goes, but the model is loaded only if it is
// still the one in use on the active backend.
TEST_F(ModelRedownloadTest, aReDownloadThatEndsAfterTheUserMovedOnLoadsNothing) {
    const struct {
        const char* name;
        QString backend;
        VirevidModel currentAfter;
    } cases[] = {
        {"another backend", u"parakeet"_s, VirevidModel::largeTurbo},
        {"another model", u"virevid"_s, VirevidModel::small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeFailedLoad();
        // The user's change lands while the model manager works.
        harness.virevidRedownloads.onRequest = [&] {
            harness.settings.seed(u"activeASRBackend"_s, c.backend);
            state->setCurrentModel(c.currentAfter);
        };
        // The log spans both cases; clearing it keeps the count of loads below to this case.
        log.clear();
        EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
        runPostedWork();
        EXPECT_EQ(state->virevidModelNeedingRedownload(), std::nullopt);
        EXPECT_FALSE(state->isRedownloadingVirevidModel());
        EXPECT_EQ(log.count(kLoadStarted), 0);
        // makeFailedLoad does not seed the backend. Without this, the pass after the parakeet case
        // would start with no offer and its request would answer empty.
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    }
}

TEST_F(ModelRedownloadTest, aRefusalKeepsTheOfferAndTheError) {
    makeFailedLoad();
    // A refusal is an answer of false rather than an exception, so the state has no reason to show
    // or log.
    harness.virevidRedownloads.result = false;
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    runPostedWork();
    EXPECT_FALSE(state->isRedownloadingVirevidModel());
    EXPECT_EQ(state->virevidModelNeedingRedownload(), VirevidModel::largeTurbo);
    EXPECT_EQ(state->models().virevidModelRedownloadCandidate(), VirevidModel::largeTurbo);
    EXPECT_EQ(state->modelLoadError(), kLoadErrorText);
    EXPECT_EQ(log.count(kLoadStarted), 0);
    EXPECT_EQ(log.countStartingWith(u"[Virevid] re-download failed"_s), 0);

    // The offer stays: a later press asks again.
    harness.virevidRedownloads.result = true;
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    runPostedWork();
    EXPECT_EQ(harness.virevidRedownloads.requests.size(), 2);
    // This also covers the refused press: the log was not cleared, so one load in total means the
    // refusal started none, and the first recorded offer change must be the withdrawal.
    expectOfferWithdrawnBeforeTheLoad(VirevidModel::largeTurbo);
}

TEST_F(ModelRedownloadTest, aFailureShowsWhyAndACancellationOnlyLogs) {
    makeFailedLoad();
    harness.virevidRedownloads.error =
        std::make_exception_ptr(Error(u"network"_s, u"The server could not be reached."_s, u"detail"_s));
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    runPostedWork();
    EXPECT_FALSE(state->isRedownloadingVirevidModel());
    // Only the error's second text is shown after the prefix; the third one, "detail", must not
    // appear.
    EXPECT_EQ(state->modelLoadError(), kRedownloadFailedPrefix + u"The server could not be reached."_s);
    EXPECT_EQ(log.count(u"[Virevid] re-download failed: The server could not be reached."_s), 1);
    // The offer stays, so the user can try again.
    EXPECT_EQ(state->models().virevidModelRedownloadCandidate(), VirevidModel::largeTurbo);
    EXPECT_EQ(log.count(kLoadStarted), 0);

    // The failure above replaced the load error, so a new state brings back kLoadErrorText for the
    // cancellation to leave alone.
    makeFailedLoad();
    harness.virevidRedownloads.error = std::make_exception_ptr(CancelledError());
    log.clear();
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    runPostedWork();
    EXPECT_FALSE(state->isRedownloadingVirevidModel());
    EXPECT_EQ(state->modelLoadError(), kLoadErrorText);
    // A cancellation is logged like a failure, with its own user text, while the shown error stays
    // as it was.
    EXPECT_EQ(log.count(u"[Virevid] re-download failed: "_s + CancelledError().userText()), 1);
    EXPECT_EQ(state->virevidModelNeedingRedownload(), VirevidModel::largeTurbo);
}

TEST_F(ModelRedownloadTest, theStateGoneBeforeTheAnswerIsNotTouched) {
    makeFailedLoad();
    harness.virevidRedownloads.deferAnswer = true;
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::largeTurbo);
    // The state goes while its request is still unanswered.
    state.reset();
    // The counter belongs to the harness, so it can be read after the state is gone. The posted
    // work is run afterwards, since a late continuation would reach for the destroyed state there.
    ASSERT_TRUE(spinUntil([&] { return harness.virevidRedownloads.answered == 1; }));
    runPostedWork();
    EXPECT_EQ(log.count(kLoadStarted), 0);
}

// ---------------------------------------------------------------------------
// On the model manager, against a loopback model server.

using Server = LoopbackHttpServer;

// Upper limit for a whole download and install over the loopback server; a wait ends as soon as
// its condition holds.
constexpr auto kInstallTimeout = std::chrono::seconds(60);
const QString kSmallArchive = SmallVirevidArchive::kServerPath;

// Runs the same state against a real ModelManager. The fake services base supplies the store, the
// meeting flags and the manager's other dependencies.
class ModelRedownloadServerTest : public ModelRedownloadTest, protected FakeModelManagerServices {
protected:
    void SetUp() override {
        ModelRedownloadTest::SetUp();
        const SmallVirevidArchive& archive = SmallVirevidArchive::shared();
        server.serveResource(kSmallArchive, Server::Resource{{}, archive.path, "\"release-1\"", {}, {}});
        ModelServerCatalogue catalogue = ModelServerCatalogue::published(server.url());
        // The catalogue entry must describe the archive served here, so its size and SHA-256 are
        // taken from that archive.
        catalogue.small.byteCount = archive.size;
        catalogue.small.sha256 = archive.sha256;
        ResumableTransferOptions options;
        // The server speaks https with its own certificate authority, which the transfer has to
        // accept before it can connect.
        options.extraCertificateAuthorities = server.certificateAuthorities();
        // The damaged install the load found.
        ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0, 1000);
        // Built after the damaged install is written, so the manager finds those files in the
        // store from the start.
        manager = std::make_unique<ModelManager>(services(catalogue, options));
        redownloads = std::make_unique<ModelManagerVirevidRedownloads>(*manager);
        // Set before makeFailedLoad, which makes the state from the harness. The harness gets a
        // plain pointer; the fixture keeps ownership.
        harness.virevidRedownloadsOverride = redownloads.get();
        makeFailedLoad(VirevidModel::small, VirevidModel::small);
    }
    void TearDown() override {
        // A test that ends early on a failed assertion may leave a response held; this lets it go.
        server.releaseStalls();
        // The state lives in the base fixture and would outlast the manager and redownloads
        // declared here, because derived members are destroyed first. Resetting it now keeps it
        // from outliving what it uses.
        state.reset();
    }

    // Counts requests for the archive path alone, so other traffic to the server does not disturb
    // the expected numbers.
    int archiveRequests() const {
        int count = 0;
        for (const Server::ReceivedRequest& request : server.receivedRequests())
            count += request.target == kSmallArchive ? 1 : 0;
        return count;
    }
    // Returns false on timeout. It returns true at once when nothing runs, so call it after the
    // request, which raises the flag before it returns.
    bool redownloadEnded() {
        return spinUntil([&] { return !state->isRedownloadingVirevidModel(); }, kInstallTimeout);
    }

    // Declared first so that it is destroyed last: redownloads refers to the manager, and the
    // manager downloads from this server.
    Server server{Server::Scheme::https};
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<ModelManagerVirevidRedownloads> redownloads;
};

TEST_F(ModelRedownloadServerTest, twoPressesDownloadOnceAndTheInstalledModelLoads) {
    // The archive holds midway, so the second press surely finds the first running.
    Server::Fault stall;
    // Half the size leaves the body unfinished; an archive of 1000 bytes would stop after 500.
    stall.stallAfterBodyBytes = SmallVirevidArchive::shared().size / 2;
    server.scriptNext(kSmallArchive, stall);

    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::small);
    // Waits until the download has reached the server, so the second press meets a transfer under
    // way and not just a queued one.
    ASSERT_TRUE(spinUntil([&] { return archiveRequests() == 1; }));
    EXPECT_TRUE(state->isRedownloadingVirevidModel());
    // The load error may go while the download runs; the offer stays.
    state->setModelLoadError(std::nullopt);
    EXPECT_EQ(state->models().virevidModelRedownloadCandidate(), VirevidModel::small);
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::small);
    // Must come before the wait below, or the held archive would keep the re-download running.
    server.releaseStalls();

    ASSERT_TRUE(redownloadEnded());
    EXPECT_EQ(archiveRequests(), 1);
    EXPECT_EQ(log.count(u"[Virevid] re-download requested from the load error: model=ggml-small"_s), 1);
    EXPECT_TRUE(log.lines().contains(u"[ModelManager] re-downloading Virevid Small after a load failure"_s));
    // Checks the result twice: in the manager's own view and in the files on disk, which replaced
    // the damaged install.
    EXPECT_EQ(manager->smallState(), ModelInstallationState::installed());
    EXPECT_TRUE(store.hasValidFiles(VirevidModel::small, VirevidModelFormat::q8_0, storePath()));
    expectOfferWithdrawnBeforeTheLoad(VirevidModel::small);
}

TEST_F(ModelRedownloadServerTest, aFailedDownloadShowsItsReasonAndKeepsTheOffer) {
    Server::Fault missing;
    missing.status = 404;
    server.scriptNext(kSmallArchive, missing);

    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::small);
    ASSERT_TRUE(redownloadEnded());
    EXPECT_EQ(archiveRequests(), 1);
    const QString failedPrefix = u"[Virevid] re-download failed: "_s;
    // Exactly one such line, so the reason taken from the log below is unambiguous.
    ASSERT_EQ(log.countStartingWith(failedPrefix), 1);
    QString reason;
    for (const QString& line : log.lines())
        if (line.startsWith(failedPrefix))
            reason = line.mid(failedPrefix.size());
    EXPECT_FALSE(reason.isEmpty());
    // The wording comes from the manager's side, so the test compares the shown text with the
    // logged reason instead of a fixed sentence.
    EXPECT_EQ(state->modelLoadError(), kRedownloadFailedPrefix + reason);
    EXPECT_EQ(state->virevidModelNeedingRedownload(), VirevidModel::small);
    EXPECT_EQ(state->models().virevidModelRedownloadCandidate(), VirevidModel::small);
    EXPECT_EQ(log.count(kLoadStarted), 0);
}

TEST_F(ModelRedownloadServerTest, aMeetingRefusesQuietly) {
    meetings.active = true;
    os.meetingCapture = true;
    EXPECT_EQ(state->models().requestVirevidModelRedownload(), VirevidModel::small);
    ASSERT_TRUE(redownloadEnded());
    // The manager refuses before it asks the server for the archive. The state sees the same
    // outcome as with a scripted false: error and offer stay, and no failure is logged.
    EXPECT_EQ(archiveRequests(), 0);
    EXPECT_TRUE(log.lines().contains(
        u"[ModelManager] redownloadVirevidModel(Virevid Small) blocked: meeting lifecycle in progress"_s));
    EXPECT_EQ(state->modelLoadError(), kLoadErrorText);
    EXPECT_EQ(state->models().virevidModelRedownloadCandidate(), VirevidModel::small);
    EXPECT_EQ(log.countStartingWith(u"[Virevid] re-download failed"_s), 0);
}

} // namespace
} // namespace model_redownload_tests
