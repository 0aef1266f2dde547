/*
 * Runs the system speech card against the real PocketSphinx locale and asset classes, with fakes
 * around them for settings, clock and dialogs. PocketSphinxCardScene builds the chain from model
 * root to capability service to state to card, and the tests drive the card as the page would,
 * through appeared, tap and activateSlotButton. Results arrive through the event loop, so the
 * tests wait with settle before they check. The installed-model test needs the machine's English
 * model and is skipped without it; the other uses an empty folder and runs anywhere.
 */
#include "fakes/platform/FakeDialogService.h"
#include "state/StateSystemSpeech.h"
#include "support/HangBound.h"
#include "ui/speechmodels/AppleSpeechModelCardViewModel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The system speech card over PocketSphinx as the program has it, with the
// model root the test names: the machine's, or an empty one.
struct PocketSphinxCardScene {
    explicit PocketSphinxCardScene(const QString& modelRoot)
        : locales(modelRoot), inventory(locales, harness.settings), log(harness.clock),
          service(std::make_shared<AppleSpeechCapabilityService>(
              locales, inventory, harness.osFeatures, harness.settings, harness.clock,
              [] {
                  // Fixed system languages keep the outcome independent of the locale of the
                  // machine that runs the test.
                  return AppleSpeechSystemLanguages{{u"en-US"_s}, u"en_US"_s, u"US"_s};
              },
              std::nullopt, log)) {
        // Seeded before the state is made, so that it starts on another backend and the switch
        // made by a click can be seen.
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        VirevidStateServices services = harness.services();
        services.appleSpeechCapabilityService = service;
        state = std::make_unique<VirevidState>(services, true);
        state->setSelectedLanguageCode(u"en"_s);
        card = std::make_unique<AppleSpeechModelCardViewModel>(*state, dialogs);
    }
    // The card refers to the state and the dialogs, so it goes first, then the state. Work they
    // have posted is run here, while the harness and the service still exist.
    ~PocketSphinxCardScene() {
        card.reset();
        state.reset();
        runPostedWork();
    }
    // Keeps the event loop running until the condition holds, and gives false when kHangBoundMs
    // passes first.
    static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, kHangBoundMs); }

    // The order of these members matters: the inventory is built from the locales and the harness
    // settings, and the service from all of them and the log. Members are built in the order
    // declared, whatever the initializer list says.
    StateHarness harness;
    PocketSphinxSpeechLocales locales;
    PocketSphinxSpeechAssetInventory inventory;
    AppleSpeechLocaleResolutionLog log;
    std::shared_ptr<AppleSpeechCapabilityService> service;
    FakeDialogService dialogs;
    std::unique_ptr<VirevidState> state;
    std::unique_ptr<AppleSpeechModelCardViewModel> card;
};

} // namespace

TEST(AppleSpeechModelCardOnPocketSphinx, theInstalledEnglishModelIsReadyAndAClickPutsItInUse) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    PocketSphinxCardScene scene(PocketSphinxSpeechLocales::defaultModelRoot());
    scene.card->appeared();
    ASSERT_TRUE(PocketSphinxCardScene::settle([&] { return scene.card->isReady(); }))
        << scene.card->accessibleValue().toStdString();
    EXPECT_EQ(scene.card->accessibleValue(), u"Installed, en_US"_s);
    // Ready but not in use leaves the slot empty, as parakeet is still the active backend.
    EXPECT_EQ(scene.card->trailing(), AppleSpeechModelCardViewModel::EmptySlot);

    scene.card->tap();
    ASSERT_TRUE(PocketSphinxCardScene::settle([&] { return scene.state->activeBackend() == u"appleSpeechTranscriber"_s; }));
    // The mark is waited for separately, since the card may follow the state's backend change a
    // little later.
    EXPECT_TRUE(PocketSphinxCardScene::settle(
        [&] { return scene.card->trailing() == AppleSpeechModelCardViewModel::InUseMark; }));
    EXPECT_EQ(scene.dialogs.count(), 0);
}

TEST(AppleSpeechModelCardOnPocketSphinx, aDownloadWithoutTheModelFolderEndsInAnAlertNamingThePackage) {
    // Declared before the scene so that the folder outlives everything that holds its path.
    TempDir emptyRoot;
    PocketSphinxCardScene scene(emptyRoot.path());
    scene.card->appeared();
    ASSERT_TRUE(PocketSphinxCardScene::settle(
        [&] { return scene.card->trailing() == AppleSpeechModelCardViewModel::SlotButton; }))
        << scene.card->accessibleValue().toStdString();
    EXPECT_EQ(scene.card->buttonSymbol(), u"arrow.down.circle.fill"_s);

    scene.card->activateSlotButton();
    // The download cannot succeed with an empty model root, so it ends in one alert, and the card
    // turns from the download symbol to the retry one.
    ASSERT_TRUE(PocketSphinxCardScene::settle([&] { return scene.dialogs.count() == 1; }));
    EXPECT_TRUE(scene.dialogs.last().message.contains(u"pocketsphinx-en-us"_s))
        << scene.dialogs.last().message.toStdString();
    EXPECT_EQ(scene.dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(scene.card->badgeText(), u"Failed"_s);
    EXPECT_EQ(scene.card->buttonSymbol(), u"arrow.clockwise.circle.fill"_s);

    scene.dialogs.press(0);
    EXPECT_EQ(scene.state->appleSpeechAssetErrorMessage(), std::nullopt);
    // Clearing the message may itself post work. Running it shows that the dismissed alert does
    // not return.
    runPostedWork();
    EXPECT_EQ(scene.dialogs.count(), 1);
}
