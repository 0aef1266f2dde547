/*
 * Drives the welcome's QML view through real key events and checks what reaches the flow behind
 * it. A rig builds the flow, loads the view over it and waits for the window to be active, so that
 * keys land where a user's would. Tests then press keys or call the flow directly, let the view
 * settle, and read the step, the focus or the count of finishes. The last test saves a picture of
 * each state and checks little beyond what the picture needs.
 */
#include "OnboardingRig.h"

#include "ui/onboarding/OnboardingFnKeyPageViewModel.h"
#include "ui/onboarding/OnboardingMicrophonePageViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The welcome's view over a flow on the rig, in a window of the size the
// main window gives it.
struct OnboardingViewRig {
    explicit OnboardingViewRig(bool keyboardGranted, MicrophoneAuthorizationStatus microphone, bool review = false)
        : rig(keyboardGranted, microphone), flow(rig.makeFlow(review)) {
        harness.loadUi(QStringLiteral("onboarding/OnboardingView.qml"),
                       {{QStringLiteral("viewModel"), QVariant::fromValue(flow.get())}}, QSize(760, 560));
        harness.view->requestActivate();
        // Keys need an active window. A timeout is recorded as a failure, but the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(harness.view.get()));
        harness.settle();
    }
    // The view goes first, while the flow its QML is bound to still lives.
    ~OnboardingViewRig() { harness.view.reset(); }

    void key(Qt::Key key) {
        QTest::keyClick(harness.view.get(), key);
        harness.settle();
    }
    QString focusName() const {
        // Without a focused item the name is empty, so a comparison fails instead of dereferencing
        // null.
        QQuickItem* focused = harness.view->activeFocusItem();
        return focused ? focused->objectName() : QString();
    }
    void render(const QString& name) {
        // A new step fades in; the picture is of the step, not of its fade.
        auto* host = harness.item<QQuickItem>(QStringLiteral("onboardingPageHost"));
        EXPECT_TRUE(QTest::qWaitFor([host] { return host->opacity() == 1.0; }, 5000));
        harness.settle();
        const QImage image = harness.view->grabWindow();
        // ASSERT leaves only this helper; the calling test carries on with its next picture.
        ASSERT_FALSE(image.isNull());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/onboarding-renders");
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + QStringLiteral(".png"));
    }

    // The order matters: the flow is made from the rig, and destruction runs backwards, harness,
    // flow, rig.
    OnboardingRig rig;
    std::unique_ptr<OnboardingViewModel> flow;
    QuickViewHarness harness;
};

} // namespace

// Return is each step's primary action, Back is reached by Tab and pressed by
// Space, and Escape closes the welcome.
TEST(OnboardingView, keyboardWalksTheWelcome) {
    OnboardingViewRig view(true, MicrophoneAuthorizationStatus::authorized);
    view.key(Qt::Key_Return);
    EXPECT_EQ(view.flow->currentStep(), OnboardingStep::fnKey);
    EXPECT_TRUE(view.harness.shows(QStringLiteral("onboardingBackButton")));

    // Eight presses at most, so a button that Tab cannot reach fails the assertion below instead
    // of looping forever.
    for (int tab = 0; tab < 8 && view.focusName() != QStringLiteral("onboardingBackButton"); ++tab)
        view.key(Qt::Key_Tab);
    ASSERT_EQ(view.focusName(), QStringLiteral("onboardingBackButton"));
    view.key(Qt::Key_Space);
    EXPECT_EQ(view.flow->currentStep(), OnboardingStep::microphone);

    view.key(Qt::Key_Escape);
    EXPECT_TRUE(view.flow->isFinished());
    // A second Escape after the finish must not count as another one.
    view.key(Qt::Key_Escape);
    EXPECT_EQ(view.rig.finishes, 1);
}

TEST(OnboardingView, escapeClosesOnEveryStep) {
    for (int advances = 0; advances < 3; ++advances) {
        SCOPED_TRACE(advances);
        // A fresh rig each pass, so the count of finishes starts anew.
        OnboardingViewRig view(false, MicrophoneAuthorizationStatus::notDetermined);
        for (int i = 0; i < advances; ++i)
            view.flow->advance();
        view.harness.settle();
        view.key(Qt::Key_Escape);
        EXPECT_EQ(view.rig.finishes, 1);
        EXPECT_TRUE(view.rig.keys.settings.boolValue(QStringLiteral("hasCompletedOnboarding"), false));
    }
}

// Renders for a person to look at: each step, light and dark.
TEST(OnboardingView, rendersEachStepLightAndDark) {
    for (const bool dark : {false, true}) {
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            OnboardingViewRig view(true, MicrophoneAuthorizationStatus::authorized);
            view.harness.setDark(dark);
            // At a level of 0.8 a bar's lowest target is 0.8 × 64 × 0.30 = 15.36, so the wait for
            // more than 10 can succeed at any phase, while a bar at rest stands at 4.
            view.rig.levelInput.level(0.8f);
            view.rig.keys.advance(0.3);
            const QList<QQuickItem*> bars = view.harness.items(QStringLiteral("waveformBar"));
            // Must stop the test on failure, because bars[3] is read next.
            ASSERT_EQ(bars.size(), 24);
            // The bars ease towards the level; the picture shows them risen.
            EXPECT_TRUE(QTest::qWaitFor([&bars] { return bars[3]->height() > 10; }, 5000));
            view.render(QStringLiteral("microphone-granted-") + look);
            view.key(Qt::Key_Return);
            view.render(QStringLiteral("key-ready-") + look);
            view.rig.keys.startMonitor();
            const ModifierTriggerKey key = ModifierTriggerKey::rightControl;
            // No release follows, so the key is still held when its picture is taken.
            view.rig.keys.send(flagsChanged(*modifierTriggerKeyCode(key), modifierTriggerKeyHeldFlag(key)));
            EXPECT_TRUE(view.flow->fnKeyPage()->isKeyPressed());
            view.render(QStringLiteral("key-held-") + look);
            view.flow->advance();
            view.render(QStringLiteral("done-") + look);
        }
        {
            OnboardingViewRig view(false, MicrophoneAuthorizationStatus::notDetermined);
            view.harness.setDark(dark);
            view.key(Qt::Key_Return);
            // Return only asked for the microphone; the refusal is delivered here, and the hint is
            // expected after it.
            view.rig.microphoneGrant.answer(false, MicrophoneAuthorizationStatus::notDetermined);
            view.harness.settle();
            EXPECT_TRUE(view.harness.shows(QStringLiteral("onboardingHint")));
            view.render(QStringLiteral("microphone-denied-") + look);
            view.flow->advance();
            view.render(QStringLiteral("key-waiting-") + look);
        }
    }
}
