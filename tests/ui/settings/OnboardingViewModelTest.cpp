#include "OnboardingRig.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/onboarding/OnboardingFnKeyPageViewModel.h"
#include "ui/onboarding/OnboardingMicrophonePageViewModel.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// A path through the flow: the moves in order, then where it stands.
enum class Move { advance, back };

// A page that was left is deleted a turn later, after its view.
void dropLeftPages() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(OnboardingViewModel, movesThroughTheStepsInOrderWithTheirLabels) {
    struct Case {
        std::vector<Move> moves;
        OnboardingStep step;
        bool showsBack;
        const char* label;
    };
    const Case cases[] = {
        {{}, OnboardingStep::microphone, false, "Step 1 of 3"},
        {{Move::back}, OnboardingStep::microphone, false, "Step 1 of 3"},
        {{Move::advance}, OnboardingStep::fnKey, true, "Step 2 of 3"},
        {{Move::advance, Move::back}, OnboardingStep::microphone, false, "Step 1 of 3"},
        {{Move::advance, Move::advance}, OnboardingStep::done, false, "Step 3 of 3"},
        {{Move::advance, Move::advance, Move::back}, OnboardingStep::done, false, "Step 3 of 3"},
        {{Move::advance, Move::advance, Move::advance}, OnboardingStep::done, false, "Step 3 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OnboardingRig rig;
        auto flow = rig.makeFlow(false);
        for (Move move : c.moves)
            move == Move::advance ? flow->advance() : flow->goBack();
        dropLeftPages();
        EXPECT_EQ(flow->currentStep(), c.step);
        EXPECT_EQ(flow->showsBack(), c.showsBack);
        EXPECT_EQ(flow->stepLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(flow->microphonePage() != nullptr, c.step == OnboardingStep::microphone);
        EXPECT_EQ(flow->fnKeyPage() != nullptr, c.step == OnboardingStep::fnKey);
    }
}

// Close on any step, Escape twice, Start after close: the completion is
// written and the welcome hidden once, and nothing moves afterwards. Review
// mode hides it without writing anything.
TEST(OnboardingViewModel, finishesOnceAndWritesOnlyOutsideReviewMode) {
    for (const bool review : {false, true}) {
        for (int advances = 0; advances < 3; ++advances) {
            SCOPED_TRACE(testing::Message() << (review ? "review" : "first run") << ", step " << advances + 1);
            OnboardingRig rig(false, MicrophoneAuthorizationStatus::notDetermined);
            auto flow = rig.makeFlow(review);
            for (int i = 0; i < advances; ++i)
                flow->advance();
            const OnboardingStep at = flow->currentStep();
            flow->finish();
            flow->finish();
            flow->advance();
            flow->goBack();
            EXPECT_EQ(rig.finishes, 1);
            EXPECT_TRUE(flow->isFinished());
            EXPECT_FALSE(flow->showsBack());
            EXPECT_EQ(flow->currentStep(), at);
            EXPECT_EQ(rig.meetingCompletions, review ? 0 : 1);
            EXPECT_EQ(rig.keys.settings.contains(QStringLiteral("hasCompletedOnboarding")), !review);
            EXPECT_EQ(rig.keys.settings.boolValue(QStringLiteral("hasCompletedOnboarding"), false), !review);
            // Closing asks for no permission.
            EXPECT_EQ(rig.microphoneGrant.prompts(), 0);
            EXPECT_FALSE(rig.fnStoredOn());
        }
    }
}

// Leaving a step lets its meter and poll go; coming back makes a fresh page.
TEST(OnboardingViewModel, leavingAStepReleasesItsPage) {
    OnboardingRig rig(false, MicrophoneAuthorizationStatus::authorized);
    auto flow = rig.makeFlow(false);
    QPointer<OnboardingMicrophonePageViewModel> first = flow->microphonePage();
    ASSERT_NE(first, nullptr);
    first->waveform()->setOnScreen(true);
    EXPECT_TRUE(rig.levels.isMonitoring());

    first->primaryAction();
    EXPECT_EQ(flow->currentStep(), OnboardingStep::fnKey);
    EXPECT_FALSE(rig.levels.isMonitoring());
    QPointer<OnboardingFnKeyPageViewModel> keyPage = flow->fnKeyPage();
    keyPage->primaryAction();
    EXPECT_TRUE(keyPage->isPolling());

    flow->goBack();
    dropLeftPages();
    EXPECT_EQ(flow->fnKeyPage(), nullptr);
    EXPECT_TRUE(keyPage.isNull() || !keyPage->isPolling());
    ASSERT_NE(flow->microphonePage(), nullptr);
    // The page of the first visit is gone; this one is new.
    EXPECT_TRUE(first.isNull());
}

// The application becoming active reads the microphone again: a sound server
// that came up meanwhile grants the page.
TEST(OnboardingViewModel, activationRereadsTheMicrophone) {
    OnboardingRig rig(true, MicrophoneAuthorizationStatus::notDetermined);
    auto flow = rig.makeFlow(false);
    ASSERT_TRUE(rig.activate);
    EXPECT_FALSE(flow->microphonePage()->isAuthorized());
    rig.microphoneGrant.setStatus(MicrophoneAuthorizationStatus::authorized);
    rig.activate();
    EXPECT_TRUE(flow->microphonePage()->isAuthorized());
}

// Whether the main window greets: "-ShowOnboarding" always; else not once the
// welcome was completed; else unless every step of the earlier one was.
TEST(OnboardingViewModel, isDueUnlessCompletedNowOrBefore) {
    struct Case {
        const char* name;
        bool argument;
        std::optional<bool> completed;
        bool fn, storage, meeting;
        bool due;
    };
    const Case cases[] = {
        {"fresh", false, std::nullopt, false, false, false, true},
        {"completed", false, true, false, false, false, false},
        {"review after completion", true, true, true, true, true, true},
        {"older three done", false, false, true, true, true, false},
        {"older two done", false, false, true, true, false, true},
        {"older three done, absent flag", false, std::nullopt, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        if (c.completed)
            settings.seed(QStringLiteral("hasCompletedOnboarding"), *c.completed);
        settings.seed(QStringLiteral("hasCompletedFnOnboarding"), c.fn);
        settings.seed(QStringLiteral("hasCompletedStorageOnboarding"), c.storage);
        settings.seed(QStringLiteral("hasCompletedMeetingOnboarding"), c.meeting);
        QStringList arguments{QStringLiteral("murmurscribe")};
        if (c.argument)
            arguments.append(QStringLiteral("-ShowOnboarding"));
        EXPECT_EQ(MainWindowViewModel::shouldShowOnboarding(arguments, settings), c.due);
        // The flow never writes the older keys.
        OnboardingRig rig;
        auto flow = rig.makeFlow(false);
        flow->finish();
        EXPECT_FALSE(rig.keys.settings.contains(QStringLiteral("hasCompletedFnOnboarding")));
    }
}
