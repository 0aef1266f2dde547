/*
 * Tests the microphone page and the key page each on its own, over the rig's fakes and without the
 * flow that normally holds them. Two helpers build the pages from the rig's services and count the
 * calls that would move the welcome on. The tests then press the page's buttons, change the fake
 * grants and advance fake time, and compare what the page shows with what reached the settings,
 * the meter and the monitor. Work that is queued is let through with KeyMonitorRig::drain() before
 * its result is checked.
 */
#include "OnboardingRig.h"

#include "ui/onboarding/OnboardingFnKeyPageViewModel.h"
#include "ui/onboarding/OnboardingMicrophonePageViewModel.h"
#include "ui/onboarding/OnboardingTexts.h"
#include "ui/onboarding/OnboardingWaveformViewModel.h"

#include <gtest/gtest.h>

using namespace OnboardingTexts;

namespace {

// The page keeps the pointer inside its callback, so the counter has to outlive the page; the
// tests declare the rig and the counter first for that reason.
std::unique_ptr<OnboardingMicrophonePageViewModel> microphonePage(OnboardingRig& rig, int* continues) {
    return std::make_unique<OnboardingMicrophonePageViewModel>(OnboardingMicrophonePageViewModel::Services{
        rig.coordinator, rig.levels, rig.keys.clock, [continues] { ++*continues; }});
}

std::unique_ptr<OnboardingFnKeyPageViewModel> fnKeyPage(OnboardingRig& rig, bool isReviewMode, int* continues) {
    auto page = std::make_unique<OnboardingFnKeyPageViewModel>(OnboardingFnKeyPageViewModel::Services{
        .settings = rig.keys.settings,
        .timers = rig.keys.clock,
        .accessibility = *rig.keys.manager,
        .monitor = *rig.keys.monitor,
        .trust = rig.keys.trust,
        .bundle = {},
        .isReviewMode = isReviewMode,
        .installFnKeyHandlers = [&rig] { ++rig.handlerInstalls; },
        .fnKeyDictationSettingChanged = [&rig] { ++rig.settingNotices; },
        .onContinue = [continues] { ++*continues; },
    });
    // Drained here so that a test sees the page after its first look at the grant has taken
    // effect.
    KeyMonitorRig::drain();
    return page;
}

} // namespace

TEST(OnboardingMicrophonePageViewModel, grantedAtOnceMetersAndContinues) {
    OnboardingRig rig(true, MicrophoneAuthorizationStatus::authorized);
    int continues = 0;
    auto page = microphonePage(rig, &continues);
    page->waveform()->setOnScreen(true);
    EXPECT_TRUE(page->isAuthorized());
    EXPECT_TRUE(page->waveform()->isLive());
    EXPECT_TRUE(rig.levels.isMonitoring());
    EXPECT_EQ(page->primaryTitle(), kContinue.text());
    EXPECT_TRUE(page->linkTitle().isEmpty());
    page->primaryAction();
    EXPECT_EQ(continues, 1);
    // The grant was there from the start, so the button moved on without prompting.
    EXPECT_EQ(rig.microphoneGrant.prompts(), 0);

    page->leave();
    EXPECT_FALSE(rig.levels.isMonitoring());
}

// Two presses while the answer is out ask once; a refusal shows the hint, and
// the button then only reads the status again until the server answers.
TEST(OnboardingMicrophonePageViewModel, asksOnceThenRereadsTheStatusUntilTheServerAnswers) {
    OnboardingRig rig(true, MicrophoneAuthorizationStatus::notDetermined);
    int continues = 0;
    auto page = microphonePage(rig, &continues);
    EXPECT_FALSE(page->isAuthorized());
    EXPECT_FALSE(page->isDenied());
    EXPECT_TRUE(page->hintText().isEmpty());
    EXPECT_EQ(page->primaryTitle(), kMicAllow.text());

    page->primaryAction();
    page->primaryAction();
    EXPECT_TRUE(page->isRequesting());
    EXPECT_FALSE(page->primaryEnabled());
    EXPECT_EQ(rig.microphoneGrant.prompts(), 1);

    // The answer is a refusal while the status stays undecided, so the denial checked below can
    // come only from the answer and not from the status.
    rig.microphoneGrant.answer(false, MicrophoneAuthorizationStatus::notDetermined);
    KeyMonitorRig::drain();
    EXPECT_FALSE(page->isRequesting());
    EXPECT_TRUE(page->isDenied());
    EXPECT_EQ(page->hintText(), kMicDenied.text());

    page->primaryAction();
    EXPECT_EQ(rig.microphoneGrant.prompts(), 1);
    EXPECT_TRUE(page->isDenied());

    // A status that is still undecided keeps the hint; the server's return grants.
    page->refreshAuthorization();
    EXPECT_TRUE(page->isDenied());
    rig.microphoneGrant.setStatus(MicrophoneAuthorizationStatus::authorized);
    page->primaryAction();
    EXPECT_TRUE(page->isAuthorized());
    EXPECT_FALSE(page->isDenied());
    EXPECT_TRUE(page->waveform()->isLive());
    // Neither press that found or awaited the grant moved the welcome on; that takes another press
    // once the page is authorized.
    EXPECT_EQ(continues, 0);
}

TEST(OnboardingMicrophonePageViewModel, skipLeavesTheGrantUnaskedAndContinues) {
    OnboardingRig rig(true, MicrophoneAuthorizationStatus::notDetermined);
    int continues = 0;
    auto page = microphonePage(rig, &continues);
    page->skip();
    EXPECT_EQ(continues, 1);
    EXPECT_EQ(rig.microphoneGrant.prompts(), 0);
    EXPECT_EQ(rig.microphoneGrant.status(), MicrophoneAuthorizationStatus::notDetermined);
}

// Outside review mode a page that finds the grant switches dictation on once;
// in review mode nothing is written or started.
TEST(OnboardingFnKeyPageViewModel, switchesDictationOnOncePerPageOutsideReviewMode) {
    for (const bool review : {false, true}) {
        SCOPED_TRACE(review ? "review" : "first run");
        OnboardingRig rig(true);
        int continues = 0;
        auto page = fnKeyPage(rig, review, &continues);
        EXPECT_TRUE(page->isGranted());
        EXPECT_EQ(rig.fnStoredOn(), !review);
        EXPECT_EQ(rig.handlerInstalls, review ? 0 : 1);
        EXPECT_EQ(rig.keys.monitor->isEnabled(), !review);

        // The grant published again (a re-check on activation) changes nothing.
        rig.keys.trust.trusted = false;
        // The grant is taken away and given back, with a drain after each check so that both
        // changes are published. A page that acted on every arrival would raise the counts below
        // to 2.
        rig.keys.manager->checkAccessibilityPermission();
        KeyMonitorRig::drain();
        rig.keys.trust.trusted = true;
        rig.keys.manager->checkAccessibilityPermission();
        KeyMonitorRig::drain();
        EXPECT_EQ(rig.handlerInstalls, review ? 0 : 1);
        EXPECT_EQ(rig.settingNotices, review ? 0 : 1);

        // A new visit of the step switches it on again.
        auto again = fnKeyPage(rig, review, &continues);
        // The first page installed the handlers once and this second page does it again, giving 2;
        // the once-only rule belongs to the page, not to the stored setting, which is already on
        // by now.
        EXPECT_EQ(rig.handlerInstalls, review ? 0 : 2);
        again->primaryAction();
        EXPECT_EQ(continues, 1);
    }
}

// Without the grant the request polls every half second; the grant arriving
// switches dictation on without another click and ends the poll.
TEST(OnboardingFnKeyPageViewModel, pollsAfterTheRequestUntilTheGrantArrives) {
    OnboardingRig rig(false);
    int continues = 0;
    auto page = fnKeyPage(rig, false, &continues);
    EXPECT_FALSE(page->isGranted());
    EXPECT_FALSE(rig.fnStoredOn());
    EXPECT_EQ(page->primaryTitle(), kFnAllow.text());
    EXPECT_EQ(page->linkTitle(), kFnLater.text());

    // Lines logged while the page was being built are dropped, so the reset counted below belongs
    // to the request.
    rig.keys.log.clear();
    page->primaryAction();
    EXPECT_TRUE(page->isPolling());
    EXPECT_EQ(continues, 0);
    EXPECT_EQ(rig.keys.log.linesContainingAny({QStringLiteral("TCCReset: tccutil reset Accessibility")}).size(), 1);
    EXPECT_EQ(rig.keys.trust.promptCount, 1);
    // One second covers two polls of half a second. Both find no trust, so the poll goes on and
    // nothing is stored.
    rig.keys.advance(1.0);
    EXPECT_TRUE(page->isPolling());
    EXPECT_FALSE(rig.fnStoredOn());

    rig.keys.trust.trusted = true;
    // Another half second brings the next poll, the first to see the trust.
    rig.keys.advance(0.5);
    EXPECT_FALSE(page->isPolling());
    EXPECT_TRUE(page->isGranted());
    EXPECT_TRUE(rig.fnStoredOn());
    EXPECT_EQ(rig.handlerInstalls, 1);
    EXPECT_EQ(page->primaryTitle(), kContinue.text());
}

TEST(OnboardingFnKeyPageViewModel, leavingThePageEndsThePoll) {
    OnboardingRig rig(false);
    int continues = 0;
    auto page = fnKeyPage(rig, false, &continues);
    page->primaryAction();
    ASSERT_TRUE(page->isPolling());
    page->leave();
    EXPECT_FALSE(page->isPolling());
    rig.keys.trust.trusted = true;
    // Two seconds would have held four polls. The trust is there to be found, so a setting still
    // off shows that none of them ran.
    rig.keys.advance(2.0);
    EXPECT_FALSE(rig.fnStoredOn());
}

// The keycap names the monitor's key and goes down only while the grant is
// there and the key is held.
TEST(OnboardingFnKeyPageViewModel, keycapFollowsTheHeldKeyOnlyWithTheGrant) {
    OnboardingRig rig(true);
    int continues = 0;
    // Review mode keeps the page from starting the monitor, which leaves the start to the test
    // below.
    auto page = fnKeyPage(rig, true, &continues);
    EXPECT_EQ(page->keyLabel(), u"Right Control"_s);
    EXPECT_TRUE(page->title().contains(QStringLiteral("Right Control")));

    rig.keys.startMonitor();
    const ModifierTriggerKey key = ModifierTriggerKey::rightControl;
    // A modifier reports press and release as the same kind of event; the held flag tells them
    // apart, set here and 0 in the next one.
    rig.keys.send(flagsChanged(*modifierTriggerKeyCode(key), modifierTriggerKeyHeldFlag(key)));
    EXPECT_TRUE(page->isKeyPressed());
    rig.keys.send(flagsChanged(*modifierTriggerKeyCode(key), 0));
    EXPECT_FALSE(page->isKeyPressed());
}
