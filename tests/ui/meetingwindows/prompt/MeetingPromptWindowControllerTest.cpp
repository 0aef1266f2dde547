// The meeting prompt offscreen over fake timers: its 30 seconds, the order of
// hiding and calling back, the replaced callbacks of a second show, the
// notice and its detail, the close at quit.
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"
#include "ui/design/ThemeManager.h"
#include "ui/meetingwindows/MeetingPromptTexts.h"
#include "ui/meetingwindows/MeetingPromptViewModel.h"
#include "ui/meetingwindows/MeetingPromptWindowController.h"
#include "ui/qml/design/WindowAppearance.h"
#include "platform/windows/ScreenWindowList.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the controller together with all it is built from. The lambdas read the rig's fields when
// they are called, so a test can change preflight, access or detection between two shows and the
// next show works with the new values. They capture this, so a rig has to stay where it was
// constructed.
struct PromptRig {
    PromptRig() {
        // Lets the engine find QML modules among the compiled-in resources. The controller makes
        // its window at the first prompt, so the path has to be in place before any show.
        engine.addImportPath(u"qrc:/"_s);
        // The screen pair is the full area, then the usable one: 24 + 776 = 800, so a strip 24
        // high at the top stays out of use.
        controller = std::make_unique<MeetingPromptWindowController>(MeetingPromptWindowController::Services{
            engine, clock, windows, [] { return std::make_optional(std::make_pair(QRect(0, 0, 1280, 800),
                                                                               QRect(0, 24, 1280, 776))); },
            [this](QQuickWindow& window) {
                WindowAppearance::installTakenWhenShown(window, themeSettings, desktop, display);
            },
            [this]() -> const MeetingAppDetectionState& { return detection; }, [this] { return preflight; },
            [this] {
                // Counted apart from the answer, so a test can tell "not asked" from "asked and
                // told notGranted".
                ++accessAsked;
                return access;
            }});
    }
    // The controller goes before the engine, clock and fakes it was given, whatever order the
    // fields are declared in.
    ~PromptRig() { controller.reset(); }

    // Handling one event can post another, such as a resize after a layout, so a single pass may
    // stop halfway. Three fixed turns let these follow without waiting on real time.
    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // False as well while there is no window, which is the case before the first prompt and after
    // closePrompt().
    bool shown() const { return controller->window() && controller->window()->isVisible(); }
    // Logs which callback ran, for which show, and whether the window was still visible at that
    // moment. With the tag "a", a Start that hides first logs "a record"; one that calls back too
    // early logs "a record while shown". The vector is kept by pointer, so it must outlive any
    // callback that can still run.
    void show(MeetingApp app, std::vector<QString>* calls, const QString& tag) {
        controller->showPrompt(
            app,
            [this, calls, tag] { calls->push_back(tag + (shown() ? u" record while shown"_s : u" record"_s)); },
            [this, calls, tag] { calls->push_back(tag + (shown() ? u" dismiss while shown"_s : u" dismiss"_s)); });
    }

    QQmlEngine engine;
    FakeClock clock;
    NullScreenWindowList windows;
    FakeSettingsStore themeSettings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    MeetingAppDetectionState detection;
    // Three answers: empty for none, true, and false. Only false can lead to the microphone
    // notice.
    std::optional<bool> preflight;
    ScreenRecordingAccessState access = ScreenRecordingAccessState::notGranted;
    int accessAsked = 0;
    std::unique_ptr<MeetingPromptWindowController> controller;
};

} // namespace

TEST(MeetingPromptWindowController, loadsItsViewAndShowsForTheApp) {
    PromptRig rig;
    // Nothing is made before the first prompt.
    EXPECT_EQ(rig.controller->window(), nullptr);
    EXPECT_EQ(rig.controller->viewModel(), nullptr);
    std::vector<QString> calls;
    rig.show(MeetingApp::zoom, &calls, u"a"_s);
    ASSERT_NE(rig.controller->window(), nullptr);
    EXPECT_TRUE(rig.shown());
    EXPECT_EQ(rig.controller->currentApp(), MeetingApp::zoom);
    EXPECT_TRUE(rig.controller->hasPendingAutoDismiss());
    // Fitted to the content, which is wider than the row of its button.
    auto* content = rig.controller->window()->findChild<QQuickItem*>(u"meetingPromptContent"_s);
    ASSERT_NE(content, nullptr);
    // The implicit size may be fractional and a window's is whole. Rounding up, 300.2 to 301,
    // keeps the last part of the content from being cut off.
    EXPECT_EQ(rig.controller->window()->width(), qCeil(content->implicitWidth()));
    EXPECT_EQ(rig.controller->window()->height(), qCeil(content->implicitHeight()));
    EXPECT_TRUE(rig.controller->window()->flags().testFlag(Qt::WindowStaysOnTopHint));
    // The prompt must still be able to take the keyboard once the user turns to it, so this flag
    // has to stay off.
    EXPECT_FALSE(rig.controller->window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// Each button hides the prompt before its callback runs, and stops the timer.
TEST(MeetingPromptWindowController, hidesBeforeEachCallback) {
    struct Case {
        const char* action;
        QString expected;
    };
    // The expected strings lack "while shown", and that is what proves the order of hiding and
    // calling back.
    const Case cases[] = {{"start", u"a record"_s}, {"dismiss", u"a dismiss"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        PromptRig rig;
        std::vector<QString> calls;
        rig.show(MeetingApp::teams, &calls, u"a"_s);
        // Invoked by name within the same thread, so the slot has finished when the call returns
        // and the log can be read at once.
        QMetaObject::invokeMethod(rig.controller->viewModel(), c.action);
        EXPECT_EQ(calls, std::vector<QString>{c.expected});
        EXPECT_FALSE(rig.shown());
        EXPECT_FALSE(rig.controller->hasPendingAutoDismiss());
        EXPECT_EQ(rig.controller->currentApp(), std::nullopt);
        // Well past the 30 seconds: a timer left running would add a second entry here.
        rig.clock.advance(60.0);
        EXPECT_EQ(calls.size(), 1u);
    }
}

// The 30 seconds count from the last show, and only the callbacks of the
// last show run; a prompt hidden without a callback stays quiet.
TEST(MeetingPromptWindowController, autoDismissesThirtySecondsAfterTheLastShow) {
    struct Step {
        double at;
        const char* what;
    };
    // The steps must be in order of time, since the clock is only moved forward from one to the
    // next.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        double end;
        std::vector<QString> expected;
        bool shownAtEnd;
    };
    // With shows at 0 and 20 the second restarts the count, so the prompt is due at 20 + 30 = 50.
    // At 30 nothing has happened yet, and at 50 only b's dismiss is logged.
    const Case cases[] = {
        {"one show", {{0, "show a"}}, 29.9, {}, true},
        {"one show, no answer", {{0, "show a"}}, 30, {u"a dismiss"_s}, false},
        {"two shows 20 s apart, at 30 s", {{0, "show a"}, {20, "show b"}}, 30, {}, true},
        {"two shows 20 s apart, at 50 s", {{0, "show a"}, {20, "show b"}}, 50, {u"b dismiss"_s}, false},
        {"hidden before the timer", {{0, "show a"}, {10, "hide"}}, 60, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptRig rig;
        std::vector<QString> calls;
        double now = 0;
        for (const Step& step : c.steps) {
            // The clock takes a span, not a moment: for steps at 0 and 20 and an end at 50 it is
            // moved by 0, 20 and then 30.
            rig.clock.advance(step.at - now);
            now = step.at;
            // Either "hide" or "show " and a tag; mid(5) drops the first five characters, so "show
            // b" gives "b".
            const QString what = QString::fromLatin1(step.what);
            if (what == u"hide")
                rig.controller->hidePrompt();
            else
                rig.show(MeetingApp::zoom, &calls, what.mid(5));
        }
        rig.clock.advance(c.end - now);
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(rig.shown(), c.shownAtEnd);
        // The last show's record runs after a later Start, never the first's.
        if (c.shownAtEnd && c.steps.size() == 2) {
            // Reached only by the case that ends at 30 s with two shows. The log is still empty
            // there, so a single "b record" also shows that a's callback was dropped.
            QMetaObject::invokeMethod(rig.controller->viewModel(), "start");
            EXPECT_EQ(calls, std::vector<QString>{u"b record"_s});
        }
    }
}

TEST(MeetingPromptWindowController, addsTheMicrophoneOnlyNoticeOnlyForAnUngrantedPreflight) {
    using Access = ScreenRecordingAccessState;
    struct Case {
        std::optional<bool> preflight;
        MeetingApp app;
        bool videoSite;
        Access access;
        bool shows;
        bool needsRestart;
    };
    // Only a preflight of false shows the notice, whatever the access state, even granted. The
    // video site flag suppresses it for MeetingApp::other but not for zoom. A restart is reported
    // only together with a notice: needsRestart with a preflight of true gives false for both.
    const Case cases[] = {
        {true, MeetingApp::zoom, false, Access::needsRestart, false, false},
        {std::nullopt, MeetingApp::zoom, false, Access::needsRestart, false, false},
        {std::nullopt, MeetingApp::other, false, Access::notGranted, false, false},
        {false, MeetingApp::zoom, false, Access::notGranted, true, false},
        {false, MeetingApp::zoom, false, Access::needsRestart, true, true},
        {false, MeetingApp::other, true, Access::needsRestart, false, false},
        {false, MeetingApp::other, false, Access::granted, true, false},
        {false, MeetingApp::zoom, true, Access::notGranted, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.preflight ? (*c.preflight ? "true" : "false") : "nil") << " "
                                        << rawText(c.app).toStdString() << " video=" << c.videoSite << " "
                                        << rawText(c.access).toStdString());
        PromptRig rig;
        // Set before the show, which is when the controller works out the notice.
        rig.preflight = c.preflight;
        rig.detection.genericIsVideoSite = c.videoSite;
        rig.access = c.access;
        std::vector<QString> calls;
        rig.show(c.app, &calls, u"a"_s);
        MeetingPromptViewModel* model = rig.controller->viewModel();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->showsMicOnlyNotice(), c.shows);
        EXPECT_EQ(model->micOnlyNeedsRestart(), c.needsRestart);
        // The access state is asked only for a notice that shows.
        EXPECT_EQ(rig.accessAsked, c.shows ? 1 : 0);
        // The item exists in every case; only its visibility follows the model.
        auto* notice = rig.controller->window()->findChild<QQuickItem*>(u"meetingPromptNotice"_s);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->isVisible(), c.shows);
        // The detail falls back to the permission hint, even when no notice is shown.
        EXPECT_EQ(model->noticeDetail(), c.needsRestart ? MeetingPromptTexts::kNeedsRestartDetail.text()
                                                        : MeetingPromptTexts::kPermissionHintDetail.text());
    }
}

// A long notice wraps under the row instead of widening the prompt.
TEST(MeetingPromptWindowController, keepsTheRowsWidthWithTheNotice) {
    PromptRig rig;
    std::vector<QString> calls;
    rig.show(MeetingApp::zoom, &calls, u"a"_s);
    const QSize without = rig.controller->window()->size();
    // The same rig is shown a second time, so the two sizes differ by the notice alone.
    rig.preflight = false;
    rig.show(MeetingApp::zoom, &calls, u"a"_s);
    rig.settle();
    const QSize with = rig.controller->window()->size();
    auto* row = rig.controller->window()->findChild<QQuickItem*>(u"meetingPromptMainRow"_s);
    auto* notice = rig.controller->window()->findChild<QQuickItem*>(u"meetingPromptNotice"_s);
    ASSERT_TRUE(row && notice);
    // Without this the equal widths below would prove nothing: a notice narrower than the row
    // could not widen the prompt anyway.
    EXPECT_GT(notice->implicitWidth(), row->implicitWidth());
    EXPECT_EQ(with.width(), without.width());
    EXPECT_GT(with.height(), without.height());
    EXPECT_DOUBLE_EQ(notice->width(), std::ceil(row->implicitWidth()));
}

TEST(MeetingPromptWindowController, closesForGoodAtQuit) {
    PromptRig rig;
    std::vector<QString> calls;
    rig.show(MeetingApp::zoom, &calls, u"a"_s);
    // A guarded pointer, because the controller lets go of the window in closePrompt() and the
    // test still has to watch it being deleted.
    QPointer<QQuickWindow> window = rig.controller->window();
    rig.controller->closePrompt();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->opacity(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(rig.controller->hasPendingAutoDismiss());
    EXPECT_EQ(rig.controller->window(), nullptr);
    // Deletion was only scheduled, so the window was still there to inspect above. Deferred
    // deletes have to be asked for by type here, as no event loop is running to carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // Not shown again, and nothing calls back.
    rig.show(MeetingApp::zoom, &calls, u"a"_s);
    rig.clock.advance(60.0);
    EXPECT_TRUE(calls.empty());
}

// Hiding along with the application is not an answer: the prompt comes back on activation and
// neither callback runs.
TEST(MeetingPromptWindowController, hidesWithTheApplicationAfterItWasActive) {
    PromptRig rig;
    std::vector<QString> calls;
    rig.show(MeetingApp::zoom, &calls, u"a"_s);
    // Shown over another app while this one was never active: it stays.
    rig.controller->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(rig.shown());
    // An inactive state counts only after an active one, so the same change that left the prompt
    // up before now hides it.
    rig.controller->applicationStateChanged(Qt::ApplicationActive);
    rig.controller->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(rig.shown());
    rig.controller->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(rig.shown());
    EXPECT_TRUE(calls.empty());
}

// A quit before any meeting was seen leaves nothing to make later.
TEST(MeetingPromptWindowController, closedBeforeTheFirstPromptNeverMakesTheWindow) {
    PromptRig rig;
    // Has to cope with there being no window yet, and still blocks the show that follows.
    rig.controller->closePrompt();
    std::vector<QString> calls;
    rig.show(MeetingApp::zoom, &calls, u"a"_s);
    EXPECT_EQ(rig.controller->window(), nullptr);
    EXPECT_FALSE(rig.controller->hasPendingAutoDismiss());
    rig.clock.advance(60.0);
    EXPECT_TRUE(calls.empty());
}
