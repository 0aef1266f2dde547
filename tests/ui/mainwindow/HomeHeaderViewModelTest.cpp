/*
 * Drives the home page's header through the shared state and the fakes for dialogs, announcements,
 * settings and voice typing, and checks what the view model then shows. Four kinds of output are
 * covered: the header case, the device notice, the two alerts that wait for the home page, and the
 * banners. The view model belongs to the window, so a test prepares whatever must exist
 * beforehand, builds the window, and then changes the state to see it follow.
 */
#include "ui/mainwindow/HomeHeaderViewModel.h"

#include "MainWindowFixture.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "library/storage/TranscriptStorage.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/languages/LanguagesState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class HomeHeaderViewModelTest : public testing::Test, protected MainWindowFixture {
protected:
    // Builds the window as it is called. Settings to be seeded and a state to be replaced come
    // before this call, so that the view model is built over them.
    HomeHeaderViewModel& header() { return *makeWindow().header(); }
};

} // namespace

TEST_F(HomeHeaderViewModelTest, showsTheFirstCaseThatApplies) {
    struct Case {
        const char* name;
        bool recording;
        bool transcribing;
        bool voiceTypingEnabled;
        bool permission;
        int expected;
    };
    // The rows go down the order of precedence: recording beats transcribing, and transcribing
    // beats voice typing. Voice typing shows as ready with both its setting on and the permission
    // given; if either is missing, the product name shows.
    const Case cases[] = {
        {"recording while transcribing", true, true, true, true, HomeHeaderViewModel::Recording},
        {"transcribing", false, true, true, true, HomeHeaderViewModel::Transcribing},
        {"voice typing ready", false, false, true, true, HomeHeaderViewModel::VoiceTypingReady},
        {"voice typing without permission", false, false, true, false, HomeHeaderViewModel::ProductName},
        {"voice typing off", false, false, false, true, HomeHeaderViewModel::ProductName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture of its own for each row keeps the seeded settings and the recording state of
        // one row out of the next. The test's own base fixture is not used here.
        MainWindowFixture f;
        f.harness.settings.seed(u"fnKeyDictationEnabled"_s, c.voiceTypingEnabled);
        f.voiceTyping.permission = c.permission;
        f.voiceTyping.key = ModifierTriggerKey::rightControl;
        HomeHeaderViewModel& model = *f.makeWindow().header();
        f.state->setRecording(c.recording);
        if (c.transcribing) {
            // A transcribing row sets both the percentage flag and a current note. In the first
            // row this happens on top of a recording, which must still win.
            f.state->setShowPercentage(true);
            f.state->setCurrentTranscribingMessage(f.makeNote(MessageSourceType::recorded, u"x"_s));
        }
        EXPECT_EQ(model.headerCase(), c.expected);
        if (c.expected == HomeHeaderViewModel::VoiceTypingReady) {
            EXPECT_EQ(model.triggerKeyLabel(), u"Right Control"_s);
        }
    }
}

TEST_F(HomeHeaderViewModelTest, notifiesOnlyWhenWhatItShowsChanged) {
    HomeHeaderViewModel& model = header();
    QSignalSpy changes(&model, &HomeHeaderViewModel::headerChanged);
    state->setRecording(true);
    // Recording already outranks transcribing, so this second change alters nothing on show and
    // the count stays at 1.
    state->setShowPercentage(true);
    EXPECT_EQ(changes.count(), 1);
    state->setRecordingPaused(true);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(model.isRecordingPaused());
    // A refresh reads everything again but signals only a difference, so redrawing the window
    // causes no extra notifications.
    model.refresh();
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(HomeHeaderViewModelTest, aDeviceNoticeIsAnnouncedWhenItArrivesAndNotWhenItGoes) {
    HomeHeaderViewModel& model = header();
    state->setRecordingDeviceToast(u"Recording with USB Microphone"_s);
    EXPECT_EQ(model.deviceToastText(), u"Recording with USB Microphone"_s);
    state->setRecordingDeviceToast(u"Recording with Headset"_s);
    state->setRecordingDeviceToast(std::nullopt);
    EXPECT_TRUE(model.deviceToastText().isEmpty());
    // Three changes give two announcements: replacing one notice with another counts as an
    // arrival, while clearing it just empties the text.
    EXPECT_EQ(announcer.posted, (QList<FakeAnnouncer::Posted>{
                                    {u"Recording with USB Microphone"_s, AnnouncementPriority::high},
                                    {u"Recording with Headset"_s, AnnouncementPriority::high}}));
}

TEST_F(HomeHeaderViewModelTest, theMigrationDialogIsShownOnceAndLaterChangesNothing) {
    // The flag is raised before the view model exists, so the model has to read it from the state
    // and cannot rely on seeing the change.
    state->setShowModelMigrationDialog(true);
    HomeHeaderViewModel& model = header();
    // Raised before any page showed, the alert waits for the home page.
    EXPECT_EQ(dialogs.count(), 0);
    model.setHomePageShown(true);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"A better model for your language"_s);
    EXPECT_EQ(dialogs.last().buttons, (QStringList{u"Download Now"_s, u"Later"_s}));
    // The index follows the button list above: 1 is Later, 0 is Download Now. Either answer clears
    // the flag, which is what lets the alert be raised again below.
    dialogs.press(1);
    EXPECT_FALSE(state->showModelMigrationDialog());
    EXPECT_EQ(dialogs.count(), 1);

    // Without a model manager a download only says it cannot run.
    LogCapture log;
    // The home page is still shown, so this time the alert comes at once, without another call to
    // setHomePageShown.
    state->setShowModelMigrationDialog(true);
    ASSERT_EQ(dialogs.count(), 2);
    dialogs.press(0);
    EXPECT_FALSE(state->showModelMigrationDialog());
    EXPECT_TRUE(log.contains(u"[HomeHeader] no model manager: the small model cannot be downloaded"_s));
}

TEST_F(HomeHeaderViewModelTest, theQwenNoticeInformsAndResetsItsFlag) {
    HomeHeaderViewModel& model = header();
    // Showing and leaving the page first makes this a test of coming back, where the migration
    // test covers the first showing.
    model.setHomePageShown(true);
    model.setHomePageShown(false);
    // Away from the home page the notice waits; it shows on the way back.
    state->setShowQwenCrashRecoveryDialog(true);
    EXPECT_EQ(dialogs.count(), 0);
    model.setHomePageShown(true);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Error"_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
    dialogs.press(0);
    EXPECT_FALSE(state->showQwenCrashRecoveryDialog());
}

TEST_F(HomeHeaderViewModelTest, theBannerActionsOpenTheSettingsPageAndTheStorageSectionAsked) {
    MainWindowViewModel& window = makeWindow();
    window.header()->openSettingsFromBanner();
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Settings);
    // This is checked before the storage action runs, as that one leaves a scroll target behind in
    // the state.
    EXPECT_EQ(state->pendingSettingsScrollTarget(), std::nullopt);
    // Back to the home page, or the next check of the page would pass without the second action
    // doing anything.
    window.setSelectedPage(MainWindowViewModel::Home);
    window.header()->openStorageSettings();
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Settings);
    EXPECT_EQ(state->pendingSettingsScrollTarget(), u"storage"_s);
}

// Japanese is not a language Parakeet transcribes well; Virevid Large V3 Turbo
// is the recommendation, shown once the analyser's probe is done.
TEST_F(HomeHeaderViewModelTest, theLanguageBannerWaitsForTheProbeAndStaysDismissedForItsRecommendation) {
    // The order matters: the backend is seeded before the new state is made from the settings, and
    // the window is built last, over this state and not the one the fixture started with.
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    state = harness.makeState();
    state->setModelLoaded(true);
    state->languages().systemPreferredLanguages = [] { return QStringList{u"ja-JP"_s}; };
    HomeHeaderViewModel& banners = header();
    ASSERT_EQ(state->systemSpeech().appleSpeechCapabilityStorage.reason, AppleSpeechCapabilityReason::checking);
    EXPECT_FALSE(banners.showsLanguageBanner());

    // A copy of the current snapshot with just the reason changed. Storing it through the state is
    // enough for the banner to appear; no refresh is called.
    AppleSpeechCapabilitySnapshot probed = state->systemSpeech().appleSpeechCapabilityStorage;
    probed.reason = AppleSpeechCapabilityReason::ready;
    state->systemSpeech().storeAppleSpeechCapability(probed);
    ASSERT_TRUE(banners.showsLanguageBanner());
    EXPECT_EQ(banners.languageBannerText(), u"Parakeet doesn’t transcribe 日本語 well. Virevid Large V3 Turbo does."_s);

    banners.dismissLanguageRecommendation();
    EXPECT_FALSE(banners.showsLanguageBanner());
    // The dismissal is kept as the recommendation's id and not as a yes or no, so a different
    // recommendation is not silenced by it.
    EXPECT_EQ(harness.settings.value(u"dismissedLanguageRecommendationID"_s).toString(),
              state->models().languageRecommendation()->id());
    // Read again (a window's redraw): a dismissed recommendation stays away.
    banners.refresh();
    EXPECT_FALSE(banners.showsLanguageBanner());
}

TEST_F(HomeHeaderViewModelTest, aDismissedRecommendationShowsAgainForAnotherLanguage) {
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    state = harness.makeState();
    state->setModelLoaded(true);
    QStringList languages{u"ja-JP"_s};
    // The list is captured by reference, so assigning to it further down changes what the state
    // reads the next time it asks.
    state->languages().systemPreferredLanguages = [&languages] { return languages; };
    AppleSpeechCapabilitySnapshot probed = state->systemSpeech().appleSpeechCapabilityStorage;
    probed.reason = AppleSpeechCapabilityReason::ready;
    state->systemSpeech().storeAppleSpeechCapability(probed);
    HomeHeaderViewModel& banners = header();
    ASSERT_TRUE(banners.showsLanguageBanner());
    banners.dismissLanguageRecommendation();
    ASSERT_FALSE(banners.showsLanguageBanner());

    languages = {u"ko-KR"_s};
    // Assigning to a local list signals nothing, so the view model has to be told to read again.
    // The new language gives a recommendation with another id than the dismissed one, and the
    // banner returns.
    banners.refresh();
    ASSERT_TRUE(state->models().languageRecommendation());
    EXPECT_TRUE(banners.showsLanguageBanner());
    EXPECT_TRUE(banners.languageBannerText().contains(u"한국어"_s)) << banners.languageBannerText().toStdString();
}

TEST_F(HomeHeaderViewModelTest, theLegacyNotesBannerFollowsTheStorage) {
    FakeBookmarks bookmarks;
    PersistenceBenchmark benchmark{harness.clock, false};
    TranscriptStorage storage(TranscriptStorageEnvironment::forLinux(harness.settings, LinuxFileOps::shared(), dialogs,
                                                                     bookmarks, harness.clock, benchmark));
    // Built by hand because this test needs a window over a real storage. The window is declared
    // after the storage and so is destroyed before it, which keeps its pointer valid for its whole
    // life.
    MainWindowViewModel window(MainWindowViewModel::Services{*state, harness.settings, harness.clock, dialogs,
                                                             announcer, voiceTyping, onboarding, &storage, nullptr,
                                                             {}});
    HomeHeaderViewModel& banners = *window.header();
    EXPECT_FALSE(banners.showsLegacyNotesBanner());
    QSignalSpy changes(&banners, &HomeHeaderViewModel::bannersChanged);
    storage.setLegacyNotesUnreadable(true);
    EXPECT_TRUE(banners.showsLegacyNotesBanner());
    EXPECT_FALSE(banners.legacyNotesBannerText().isEmpty());
    storage.setLegacyNotesUnreadable(false);
    EXPECT_FALSE(banners.showsLegacyNotesBanner());
    // One signal for the flag going up and one for it coming down.
    EXPECT_EQ(changes.count(), 2);
}
