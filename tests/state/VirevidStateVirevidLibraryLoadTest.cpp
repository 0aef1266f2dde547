// The Virevid model load over the real library, with a generated model whose
// weights are random: it loads as a real model would, and a damaged file
// fails once with the re-download offer.
#include "StateHarness.h"

#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#if defined(MURMURSCRIBE_HAVE_VIREVID_LIBRARY) && __has_include("virevid-model-gen/VirevidModelFiles.h")
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "virevid-model-gen/VirevidModelFiles.h"
#include "state/models/ModelsState.h"
// Needs both the library and the model generator's header. Without either, the single skipping
// test at the end is built instead.
#define MURMUR_TEST_REAL_VIREVID 1
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

#ifdef MURMUR_TEST_REAL_VIREVID

class VirevidLibraryLoad : public ::testing::Test {
protected:
    // The state is a member initialiser, so it already exists when the backend setting and the
    // runtime override are put in place here.
    void SetUp() override {
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        harness.modelLoads.virevidRuntimeOverride = &library;
    }
    // The state goes first, then the pool is drained, so background load work ends while the
    // library and the harness it may use still exist.
    void TearDown() override {
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // A generated model under the small model's file name.
    QString writeGeneratedModel() {
        // The harness call picks the path and puts an empty file there; the generator then writes
        // the real contents to the same path.
        const QString path = harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small, QByteArray());
        writeVirevidSpeechModel(QFile::encodeName(path).toStdString(), VirevidSpeechModelShape::tiny(), 7);
        return path;
    }

    VirevidCppRuntime library;
    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
};

TEST_F(VirevidLibraryLoad, aGeneratedModelLoadsAndTheStateCanTranscribe) {
    writeGeneratedModel();
    state->setCurrentModel(VirevidModel::small);
    state->models().loadVirevidModel();
    // Waits for either outcome, so a failed load shows up at once as an error below instead of as
    // a time-out.
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() || state->modelLoadError(); }, std::chrono::seconds(60)));
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_TRUE(state->canTranscribe());
    ASSERT_NE(state->virevidContext, nullptr);
    EXPECT_NE(state->virevidContext->context(), nullptr);
    EXPECT_EQ(state->modelLoadDiagnosticPhase(), ModelLoadDiagnosticPhase::ready);
    EXPECT_TRUE(log.contains(u"✅ Virevid model loaded successfully"_s));
}

TEST_F(VirevidLibraryLoad, aDamagedModelFailsOnceAndOffersARedownload) {
    const QString path = writeGeneratedModel();
    // The file keeps its size but loses its magic.
    QFile file(path);
    // ReadWrite does not truncate and starts at offset 0, so the four bytes written next replace
    // the first four and leave the rest.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("XXXX");
    file.close();
    state->setCurrentModel(VirevidModel::small);
    state->models().loadVirevidModel();
    ASSERT_TRUE(spinUntil([&] { return state->modelLoadError().has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_EQ(state->virevidContext, nullptr);
    EXPECT_EQ(state->virevidModelNeedingRedownload(), VirevidModel::small);
    EXPECT_EQ(state->modelLoadError(), u"The model file can't be read or is damaged. Download it again to use it."_s);
    // The count is taken by prefix, so details after the reason do not matter, but a second
    // failure line would.
    EXPECT_EQ(log.countStartingWith(u"[Virevid] load failure: failed reason=context_load_failed"_s), 1);
    // Nothing comes back for another attempt.
    for (int round = 0; round < 50; ++round)
        waitForEvents(std::chrono::milliseconds(5));
    // The 50 rounds of 5 ms above give a repeated load about 250 ms of event handling in which to
    // appear; one path means it was tried once.
    EXPECT_EQ(harness.modelLoads.virevidLoadPaths().size(), 1);
    EXPECT_EQ(log.countStartingWith(u"❌ Error loading model: "_s), 1);
}

#else

// Keeps the suite name present in builds without the library, reported as skipped and not as
// passed.
TEST(VirevidLibraryLoad, needsTheVirevidLibrary) {
    GTEST_SKIP() << "this build has no Virevid library";
}

#endif

} // namespace
