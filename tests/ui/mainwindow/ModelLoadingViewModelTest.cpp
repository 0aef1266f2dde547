/*
 * Sets facts on a VirevidState and checks what ModelLoadingViewModel derives from them: hint,
 * progress, disk space warning, error, offered actions and re-download status. The first fixture
 * answers re-download requests with the harness's fake, so the states before and after the answer
 * can be checked separately. The second routes them through the model manager to a loopback HTTPS
 * server and follows a small archive until it is installed. In both, the view model is built on an
 * existing state and destroyed before it.
 */
#include "ui/mainwindow/ModelLoadingViewModel.h"

#include "state/ProgressTicker.h"
#include "state/StateHarness.h"
#include "models/ModelCatalogue.h"
#include "models/ModelManagerFixture.h"
#include "models/manager/ModelManagerVirevidRedownloads.h"
#include "models/ModelStoreFixture.h"
#include "models/SmallVirevidArchive.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "ui/design/LocalizedTextExpectations.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// Named, so that nothing here meets another test file's names in a unity build.
namespace model_loading_tests {
namespace {

// The wording does not decide which actions are offered: the case "an error" sets this same text
// and expects Retry alone. The re-download depends on the model flagged in the state.
const QString kLoadError = u"The model file is incomplete. Download it again to use it."_s;

class ModelLoadingViewModelTest : public testing::Test {
protected:
    void SetUp() override { remake(); }

    // Starts a test or table case from a new state. The view model was built on the old state, so
    // it has to go before that state is replaced. The harness stays, so settings seeded before the
    // call are there for the new state, while anything set on the old state is lost.
    void remake() {
        loading.reset();
        state = harness.makeState();
        loading = std::make_unique<ModelLoadingViewModel>(*state, manager);
    }

    // The load of the current Virevid model found its files damaged.
    void failVirevidLoad(VirevidModel model) {
        // The re-download is offered when the flagged model is also the current one, so both are
        // set to the same model here. Changing the current model afterwards withdraws the offer
        // but leaves the error.
        state->setActiveBackend(u"virevid"_s);
        state->setCurrentModel(model);
        state->setVirevidModelNeedingRedownload(model);
        state->setModelLoadError(kLoadError);
    }

    // Load progress is written to the state's ticker, not through a setter of the state. Call this
    // again after remake() instead of keeping the reference, since the state is replaced there.
    ProgressTicker& ticker() { return *state->progressTicker; }

    LogCapture log;
    StateHarness harness;
    FakeModelManagerServices modelServices;
    // Initialised from modelServices, so it must be declared after it. Members are destroyed in
    // reverse order, which takes down the view model, then the state, then this manager, and the
    // services and harness last.
    ModelManager manager{modelServices.services()};
    std::unique_ptr<VirevidState> state;
    std::unique_ptr<ModelLoadingViewModel> loading;
};

} // namespace

// The rule behind the table: guidance belonging to the phase wins, otherwise a first load or a
// slow one shows the first-time hint, otherwise there is none. "First preparation" has the
// first-load flag set and still expects the phase's guidance, which shows the precedence.
TEST_F(ModelLoadingViewModelTest, showsAtMostOneHintAndThePhasesOwnHelpFirst) {
    using Phase = ModelLoadDiagnosticPhase;
    const QString firstTime = kModelLoadingFirstTimeHint.text();
    struct Case {
        const char* name;
        Phase phase;
        bool firstTime;
        bool takingLong;
        // Empty means that hasHint() is false and hintText() is an empty string.
        std::optional<QString> hint;
    };
    const Case cases[] = {
        {"a plain load", Phase::loading, false, false, std::nullopt},
        {"a first load", Phase::loading, true, false, firstTime},
        {"a slow load", Phase::timedOut, false, true, firstTime},
        {"first preparation, also a first load", Phase::firstOptimization, true, false,
         modelLoadDiagnosticPhaseGuidanceText(Phase::firstOptimization)},
        {"repeated preparation, slow", Phase::suspectedRepeatedOptimization, true, true,
         modelLoadDiagnosticPhaseGuidanceText(Phase::suspectedRepeatedOptimization)},
        {"failed phase", Phase::failed, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded before remake() so that the new state starts with it. The phase and the slow flag
        // are set afterwards, because remake() would discard them.
        harness.settings.seed(u"isModelFirstTimeLoad"_s, c.firstTime);
        remake();
        state->setModelLoadDiagnosticPhase(c.phase);
        state->setModelLoadTakingLong(c.takingLong);
        // The status line depends on the phase alone; neither flag changes it.
        EXPECT_EQ(loading->statusText(), modelLoadDiagnosticPhaseLoadingText(c.phase));
        EXPECT_EQ(loading->hasHint(), c.hint.has_value());
        EXPECT_EQ(loading->hintText(), c.hint.value_or(QString()));
    }
}

TEST_F(ModelLoadingViewModelTest, theProgressIsReadAsAWholePercentageOnceItHasBegun) {
    QSignalSpy progressChanged(loading.get(), &ModelLoadingViewModel::progressChanged);
    QSignalSpy statusChanged(loading.get(), &ModelLoadingViewModel::statusTextChanged);
    EXPECT_DOUBLE_EQ(loading->progress(), 0);
    EXPECT_EQ(loading->progressAccessibilityValue(), QString());

    ticker().setModelLoadingProgress(0.425);
    EXPECT_DOUBLE_EQ(loading->progress(), 0.425);
    // 0.425 is 42.5 percent, halfway between two whole numbers and not exact in binary, so either
    // rounding is accepted.
    EXPECT_TRUE(QRegularExpression(u"^4[23]%$"_s).match(loading->progressAccessibilityValue()).hasMatch())
        << loading->progressAccessibilityValue().toStdString();
    ticker().setModelLoadingProgress(1);
    EXPECT_EQ(loading->progressAccessibilityValue(), u"100%"_s);
    // Safe forms: nothing out of range reaches the arc or the percentage.
    ticker().setModelLoadingProgress(std::numeric_limits<double>::quiet_NaN());
    // NaN reads as no progress, and the accessibility value goes back to empty just as before the
    // load began.
    EXPECT_DOUBLE_EQ(loading->progress(), 0);
    EXPECT_EQ(loading->progressAccessibilityValue(), QString());
    // Values above the range are held at 1.
    ticker().setModelLoadingProgress(1.5);
    EXPECT_DOUBLE_EQ(loading->progress(), 1);
    ticker().setModelLoadingProgress(0);
    EXPECT_EQ(loading->progressAccessibilityValue(), QString());

    // One signal for each write above: 0.425, 1, NaN, 1.5 and 0. As read back, these are 0.425, 1,
    // 0, 1 and 0, so each differs from the one before. The status text must stay silent, since
    // progress is no part of it.
    EXPECT_EQ(progressChanged.count(), 5);
    EXPECT_EQ(statusChanged.count(), 0);
}

TEST(ModelLoadingTexts, theRedownloadStatusFollowsTheInstallState) {
    struct Case {
        const char* name;
        ModelInstallationState state;
        QString expected;
    };
    // Only a download carries a percentage, so 0.5 gives 50%. States that name no running step
    // fall back to the zero percent line, and the reason of a failed install is not shown in it.
    // An infinite fraction also counts as zero.
    const Case cases[] = {
        {"downloading", ModelInstallationState::downloading(0.5), u"Re-downloading\u2026 50%"_s},
        {"extracting", ModelInstallationState::extracting(), u"Extracting\u2026"_s},
        {"verifying", ModelInstallationState::verifying(), u"Verifying\u2026"_s},
        {"not installed", ModelInstallationState::notInstalled(), u"Re-downloading\u2026 0%"_s},
        {"installed", ModelInstallationState::installed(), u"Re-downloading\u2026 0%"_s},
        {"failed", ModelInstallationState::failed(u"Network down"_s), u"Re-downloading\u2026 0%"_s},
        {"downloading, no finite progress",
         ModelInstallationState::downloading(std::numeric_limits<double>::infinity()), u"Re-downloading\u2026 0%"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redownloadStatusText(c.state), c.expected);
    }
}

TEST_F(ModelLoadingViewModelTest, warnsOfLowDiskSpaceOnlyForTheActiveBackend) {
    state->setActiveBackend(u"parakeet"_s);
    state->setModelLoadDiskSpaceNotice(ModelLoadDiskSpaceNotice{ASRBackend::parakeet, u"Only 1 GB left"_s});
    EXPECT_TRUE(loading->hasDiskSpaceWarning());
    EXPECT_EQ(loading->diskSpaceWarning(), u"Only 1 GB left"_s);
    // Same text as before, with only the backend changed while parakeet stays active, so the
    // backend alone must hide the warning.
    state->setModelLoadDiskSpaceNotice(ModelLoadDiskSpaceNotice{ASRBackend::senseVoice, u"Only 1 GB left"_s});
    EXPECT_FALSE(loading->hasDiskSpaceWarning());
    EXPECT_EQ(loading->diskSpaceWarning(), QString());
}

TEST_F(ModelLoadingViewModelTest, aFailureOffersRetryAndForADamagedVirevidModelReDownload) {
    struct Case {
        const char* name;
        // Runs after remake(). The lambdas reach the state through the fixture when called, so
        // they act on the new state although the table was built before it existed.
        std::function<void()> arrange;
        bool failed;
        ModelLoadingViewModel::ActionArea area;
        QString status;
    };
    // The status is expected to be empty except while a re-download runs. The error stays set
    // during that time, so isFailed() is still true in the last case.
    const Case cases[] = {
        {"still loading", [] {}, false, ModelLoadingViewModel::ActionArea::Retry, QString()},
        // Present but empty is still a failure, with an empty line.
        {"an empty error", [&] { state->setModelLoadError(u""_s); }, true, ModelLoadingViewModel::ActionArea::Retry,
         QString()},
        {"an error", [&] { state->setModelLoadError(kLoadError); }, true, ModelLoadingViewModel::ActionArea::Retry,
         QString()},
        {"a damaged Virevid model", [&] { failVirevidLoad(VirevidModel::small); }, true,
         ModelLoadingViewModel::ActionArea::RetryAndRedownload, QString()},
        {"a damaged model that is no longer the current one",
         [&] {
             // Flagged small, current largeTurbo: the two differ, so Retry is all that remains.
             failVirevidLoad(VirevidModel::small);
             state->setCurrentModel(VirevidModel::largeTurbo);
         },
         true, ModelLoadingViewModel::ActionArea::Retry, QString()},
        {"its re-download runs",
         [&] {
             // Raises the running flag directly, without any request, to show that the flag by
             // itself switches the area from the two buttons to the progress line.
             failVirevidLoad(VirevidModel::largeTurbo);
             state->setRedownloadingVirevidModel(true);
         },
         true, ModelLoadingViewModel::ActionArea::RedownloadProgress, u"Re-downloading\u2026 0%"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remake();
        c.arrange();
        EXPECT_EQ(loading->isFailed(), c.failed);
        // A missing error and an empty one both read as an empty text here; only isFailed() tells
        // them apart.
        EXPECT_EQ(loading->errorText(), state->modelLoadError().value_or(QString()));
        EXPECT_EQ(loading->actionArea(), c.area);
        EXPECT_EQ(loading->redownloadStatus(), c.status);
    }
}

TEST_F(ModelLoadingViewModelTest, retryClearsTheErrorOnceWhileItRuns) {
    state->setActiveBackend(u"parakeet"_s);
    state->setModelLoadError(kLoadError);
    ASSERT_TRUE(loading->isFailed());
    QSignalSpy retrying(loading.get(), &ModelLoadingViewModel::isRetryingChanged);

    loading->retry();
    EXPECT_TRUE(loading->isRetrying());
    EXPECT_FALSE(loading->isFailed());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    // Checked without spinning the event loop, right after the press, while the retry still counts
    // as running.
    EXPECT_EQ(retrying.count(), 1);

    // A load error of the retried load shows again; a second press while
    // the retry runs does nothing.
    state->setModelLoadError(kLoadError);
    loading->retry();
    // The first press cleared the error, so an error that survives the second press proves that it
    // was ignored.
    EXPECT_TRUE(loading->isFailed());
    EXPECT_EQ(state->modelLoadError(), kLoadError);
}

TEST_F(ModelLoadingViewModelTest, reDownloadRunsOnceAndItsOutcomeReturnsTheView) {
    // Holds the fake's answer back, so that redownload() returns with the request still running
    // and the progress area can be seen.
    harness.virevidRedownloads.deferAnswer = true;
    remake();
    failVirevidLoad(VirevidModel::small);
    ASSERT_EQ(loading->actionArea(), ModelLoadingViewModel::ActionArea::RetryAndRedownload);

    loading->redownload();
    EXPECT_EQ(loading->actionArea(), ModelLoadingViewModel::ActionArea::RedownloadProgress);
    // The small model's state in the manager: nothing on disk yet.
    EXPECT_EQ(manager.smallState(), ModelInstallationState::notInstalled());
    EXPECT_EQ(loading->redownloadStatus(), u"Re-downloading\u2026 0%"_s);
    // Pressed again while the first request runs. The single log line here and the single entry in
    // requests below show that it started nothing.
    loading->redownload();
    EXPECT_EQ(log.count(u"[Virevid] re-download requested from the load error: model=ggml-small"_s), 1);

    // Spinning lets the deferred answer arrive, which ends the re-download and drops the running
    // flag.
    ASSERT_TRUE(spinUntil([&] { return !state->isRedownloadingVirevidModel(); }));
    EXPECT_EQ(harness.virevidRedownloads.requests, QList<VirevidModel>{VirevidModel::small});
    // Downloaded, and a fresh load of the model began. The harness holds no
    // model file for it, so that load offers the download beside its notice.
    EXPECT_TRUE(log.contains(u"Error: Could not locate model file"_s));
    EXPECT_EQ(loading->actionArea(), ModelLoadingViewModel::ActionArea::RetryAndRedownload);
    EXPECT_EQ(loading->redownloadStatus(), QString());
}

namespace {

// For the wait that spans a real transfer, checksum and extraction instead of a fake's answer.
constexpr auto kRedownloadTimeout = std::chrono::seconds(60);
const QString kSmallArchivePath = SmallVirevidArchive::kServerPath;

// The view over the program's model manager, which downloads from a
// loopback model server.
class ModelLoadingRedownloadTest : public testing::Test, protected FakeModelManagerServices {
protected:
    void SetUp() override {
        const SmallVirevidArchive& archive = SmallVirevidArchive::shared();
        server.serveResource(kSmallArchivePath,
                             LoopbackHttpServer::Resource{{}, archive.path, "\"release-1\"", {}, {}});
        ModelServerCatalogue catalogue = ModelServerCatalogue::published(server.url());
        // Size and checksum must be those of the archive served above, because the finished
        // download is verified against the catalogue.
        catalogue.small.byteCount = archive.size;
        catalogue.small.sha256 = archive.sha256;
        ResumableTransferOptions options;
        // The loopback server speaks HTTPS, and the transfer has to accept its certificate
        // authorities for the connection to succeed.
        options.extraCertificateAuthorities = server.certificateAuthorities();
        // The damaged install the load found: its weight file is short.
        ModelStoreFixture::makeVirevidInstall(storePath(), VirevidModel::small, VirevidModelFormat::q8_0, 1000);
        manager = std::make_unique<ModelManager>(services(catalogue, options));
        redownloads = std::make_unique<ModelManagerVirevidRedownloads>(*manager);
        // Replaces the harness's fake with the adapter over the manager, and has to be set before
        // makeState() builds the state. The harness gets a plain pointer, so the fixture keeps the
        // adapter alive.
        harness.virevidRedownloadsOverride = redownloads.get();
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        state = harness.makeState();
        // From here the state tells the same story as failVirevidLoad(): current model and flagged
        // model agree, and an error is present.
        state->setCurrentModel(VirevidModel::small);
        state->setVirevidModelNeedingRedownload(VirevidModel::small);
        state->setModelLoadError(kLoadError);
        loading = std::make_unique<ModelLoadingViewModel>(*state, *manager);
    }
    void TearDown() override {
        server.releaseStalls();
        // View first, then state, while the adapter, the manager and the server they may still use
        // are alive.
        loading.reset();
        state.reset();
    }

    LogCapture log;
    LoopbackHttpServer server{LoopbackHttpServer::Scheme::https};
    // Uses services from the FakeModelManagerServices base, which outlives the members. Declared
    // after the server and before the adapter that wraps it, so it is destroyed between the two.
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<ModelManagerVirevidRedownloads> redownloads;
    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    std::unique_ptr<ModelLoadingViewModel> loading;
};

} // namespace

TEST_F(ModelLoadingRedownloadTest, theStatusLineFollowsTheInstallOfTheOfferedModel) {
    ASSERT_EQ(loading->actionArea(), ModelLoadingViewModel::ActionArea::RetryAndRedownload);
    // Collects the line at every change signal, so the whole sequence can be checked after the
    // download has ended.
    QStringList statuses;
    QObject::connect(loading.get(), &ModelLoadingViewModel::redownloadStatusChanged, loading.get(),
                     [&] { statuses.append(loading->redownloadStatus()); });

    loading->redownload();
    EXPECT_EQ(loading->actionArea(), ModelLoadingViewModel::ActionArea::RedownloadProgress);
    ASSERT_TRUE(spinUntil([&] { return !state->isRedownloadingVirevidModel(); }, kRedownloadTimeout));
    EXPECT_EQ(manager->smallState(), ModelInstallationState::installed());

    // The small model's own steps, which the large one (not installed) never shows.
    // Any percentages between the first and the last depend on the
    // archive's size.
    const QString started = redownloadStatusText(ModelInstallationState::downloading(0));
    // The last five entries, in order. The installed state has no text of its own and reads as
    // zero percent, so the line drops back from "Extracting" to that before the end of the
    // re-download empties it.
    const QStringList ending{redownloadStatusText(ModelInstallationState::downloading(1)), u"Verifying\u2026"_s,
                             u"Extracting\u2026"_s, redownloadStatusText(ModelInstallationState::installed()),
                             QString()};
    // Strictly more than five, so that the starting line is an entry apart from the ending. It
    // also keeps first() and the start index of mid() valid: with seven entries, mid() starts at
    // index 2.
    ASSERT_GT(statuses.size(), ending.size());
    EXPECT_EQ(statuses.first(), started) << statuses.join(u" | "_s).toStdString();
    EXPECT_EQ(statuses.mid(statuses.size() - ending.size()), ending) << statuses.join(u" | "_s).toStdString();
    // The model loads anew; the harness has no file for that load, which
    // therefore offers the download beside its notice.
    EXPECT_EQ(loading->actionArea(), ModelLoadingViewModel::ActionArea::RetryAndRedownload);
}

// The list is kept by hand: a key is checked here only once it has been added.
TEST(ModelLoadingTexts, everyKeyHasAnEnglishText) {
    expectEnglishFor({kModelLoadingFirstTimeHint, kModelRetryButtonTitle, kModelRedownloadButtonTitle,
                      kModelRedownloadingText, kModelExtractingText, kModelVerifyingText});
}

} // namespace model_loading_tests
