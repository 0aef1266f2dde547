// The Screen Recording panels and the toast as the program shows them, on
// the offscreen platform: what they say, how their buttons lie and answer
// the keyboard, and that long texts stack instead of being cut off.

#include "PanelRig.h"

#include "support/SpinUntil.h"
#include "ui/meeting/ScreenCaptureRegrantPanelViewModel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QScopeGuard>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An item's own x and y are relative to its parent. Mapped to the scene, rectangles of items with
// different parents can be compared with each other and with the window's size.
QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// A missing item gives an empty string, so the caller's comparison fails with both texts in the
// message instead of crashing on a null pointer.
QString textOf(QQuickWindow* window, const QString& name) {
    QQuickItem* found = PanelRig::item(window, name);
    return found ? found->property("text").toString() : QString();
}

// An item has active focus only while its window is active, so this comes before focus checks and
// key presses. The ASSERT needs a void function and on failure leaves only this helper, not the
// calling test.
void activate(QQuickWindow* window) {
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kHangBoundMs));
    PanelRig::settle(window);
}

// A catalogue whose re-grant button is too long to share a row with Later.
class LongRegrantButtonTranslator final : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        // Only this one text is answered. The null string returned for others tells Qt that there
        // is no translation here, and it goes on as if this catalogue were not installed.
        if (QByteArrayView(context) == "ScreenRecordingPanels" &&
            QByteArrayView(source) == "meeting_system_audio_regrant_button")
            return u"Systemaudio der Besprechungen erneut prüfen und zulassen"_s;
        return {};
    }
    // A QTranslator with no file loaded calls itself empty, and Qt announces no language change
    // when an empty one is installed.
    bool isEmpty() const override { return false; }
};

// Records which panel actions ran, in order. The callbacks from record() point back at this
// object, so it must stay where it is for as long as a button or key can still run them.
struct Pressed {
    QStringList actions;
    ScreenRecordingPermissionPanels::RegrantActions record() {
        // The order is that of RegrantActions: re-grant, restart, later.
        return {[this] { actions.append(u"regrant"_s); }, [this] { actions.append(u"restart"_s); },
                [this] { actions.append(u"later"_s); }};
    }
};

TEST(ScreenRecordingPanels, theRegrantPanelShowsItsModeAndAnswersReturnAndEscape) {
    struct Case {
        const char* name;
        bool needsRestart;
        std::optional<QString> headline;
        QString title;
        QString primary;
        QString returnRuns;
        // Both English buttons fit beside Later in 344 px; the long
        // translation does not.
        bool stacked;
        bool longTranslation = false;
    };
    // The first two rows differ only in the translation, so the button's length alone decides
    // between side by side and stacked. The last row covers the other mode together with a
    // headline.
    const Case cases[] = {
        {"re-grant", false, std::nullopt, u"Last meeting recorded without system audio"_s,
         u"Check system audio again"_s, u"regrant"_s, false},
        {"re-grant, translated long", false, std::nullopt, u"Last meeting recorded without system audio"_s,
         u"Systemaudio der Besprechungen erneut prüfen und zulassen"_s, u"regrant"_s, true, true},
        {"restart with headline", true, u"System Audio"_s, u"System Audio"_s,
         u"Restart Murmurscribe"_s, u"restart"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LongRegrantButtonTranslator translator;
        if (c.longTranslation)
            QCoreApplication::installTranslator(&translator);
        // Declared after the translator and before the rig, so on leaving the round the panel goes
        // first, then the translator is removed, then destroyed. This also holds when an ASSERT
        // returns early. In rows that installed none, the removal does nothing.
        const auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        PanelRig rig;
        Pressed pressed;
        // The translator is already installed at this point, so texts looked up while the panel is
        // built come from it.
        rig.panels->showPermissionRequiredAlert(c.needsRestart, c.headline, pressed.record());
        QQuickWindow* panel = rig.panels->regrantPanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, kHangBoundMs));
        PanelRig::settle(panel);
        EXPECT_EQ(panel->title(), u"Permission Required"_s);
        EXPECT_EQ(panel->width(), 400);
        EXPECT_TRUE(panel->flags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(textOf(panel, u"regrantTitle"_s), c.title);
        EXPECT_EQ(textOf(panel, u"regrantPrimaryButton"_s), c.primary);
        EXPECT_EQ(textOf(panel, u"regrantLaterButton"_s), u"Later"_s);
        // Centred on the primary screen's visible frame.
        const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(std::abs(panel->geometry().center().x() - frame.center().x()), 1);

        // Side by side with Later on the left, or stacked with the primary
        // button on top and both as wide as the content.
        QQuickItem* primary = PanelRig::item(panel, u"regrantPrimaryButton"_s);
        QQuickItem* later = PanelRig::item(panel, u"regrantLaterButton"_s);
        ASSERT_TRUE(primary && later);
        if (c.stacked) {
            EXPECT_LT(sceneRect(primary).bottom(), sceneRect(later).top());
            // The panel is 400 px wide with 28 px at each side, which leaves 344 px for the
            // content. Stacked buttons fill that width exactly.
            EXPECT_EQ(primary->width(), 400 - 2 * 28);
            EXPECT_EQ(later->width(), 400 - 2 * 28);
        } else {
            // Equal vertical centres mean one row. In it the primary button must stay narrower
            // than the full 344 px, since Later needs its share.
            EXPECT_EQ(sceneRect(primary).center().y(), sceneRect(later).center().y());
            EXPECT_LT(sceneRect(later).right(), sceneRect(primary).left());
            EXPECT_LT(primary->width(), 400 - 2 * 28);
            // The pair is centred in the panel.
            EXPECT_LE(std::abs((sceneRect(later).left() + sceneRect(primary).right()) / 2 - 200), 1.0);
        }

        activate(panel);
        // The primary button has the focus from the start; one Tab then moves it to Later.
        EXPECT_TRUE(primary->hasActiveFocus());
        // Return is the primary button even while Later has the keyboard.
        QTest::keyClick(panel, Qt::Key_Tab);
        PanelRig::settle(panel);
        EXPECT_TRUE(later->hasActiveFocus());
        QTest::keyClick(panel, Qt::Key_Return);
        // Escape counts as Later. It is still answered after Return, so running the primary action
        // does not close the panel by itself; here that is left to the close call below.
        QTest::keyClick(panel, Qt::Key_Escape);
        PanelRig::settle(panel);
        EXPECT_EQ(pressed.actions, (QStringList{c.returnRuns, u"later"_s}));

        // Closing empties regrantPanel() at once. The local pointers to the window and its buttons
        // must not be used after this.
        rig.panels->closeScreenCaptureRegrantPanel();
        EXPECT_EQ(rig.panels->regrantPanel(), nullptr);
    }
}

// The view is loaded straight from its QML here, because the view model takes texts of the test's
// choosing while the call that shows the alert is given only a mode, a headline and actions.
TEST(ScreenRecordingPanels, longTextsStackTheButtonsAndGrowThePanelInsteadOfCuttingOff) {
    PanelRig rig;
    Pressed pressed;
    ScreenCaptureRegrantPanelViewModel::Texts texts = ScreenCaptureRegrantPanelViewModel::Texts::localized();
    texts.title = u"Die letzte Besprechung wurde ohne Systemton aufgenommen, nur mit Ihrem Mikrofon"_s;
    texts.explanation = texts.explanation.repeated(3);
    texts.regrantButton = u"Zugriff auf Bildschirm- und Systemtonaufnahme erneut erteilen"_s;
    texts.laterButton = u"Später erinnern"_s;
    // With needsRestart false the primary button shows regrantButton, the long text set above.
    ScreenCaptureRegrantPanelViewModel viewModel(false, std::nullopt, pressed.record(), texts);
    QQuickWindow* panel = rig.load("meeting/ScreenCaptureRegrantPanel.qml", &viewModel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, kHangBoundMs));
    PanelRig::settle(panel);

    QQuickItem* primary = PanelRig::item(panel, u"regrantPrimaryButton"_s);
    QQuickItem* later = PanelRig::item(panel, u"regrantLaterButton"_s);
    QQuickItem* explanation = PanelRig::item(panel, u"regrantExplanation"_s);
    ASSERT_TRUE(primary && later && explanation);
    // Stacked, the primary button on top, both as wide as the content.
    EXPECT_LT(sceneRect(primary).bottom(), sceneRect(later).top());
    // 344 px again: the content width depends on the panel and not on how long the texts are.
    EXPECT_EQ(primary->width(), 400 - 2 * 28);
    EXPECT_EQ(later->width(), 400 - 2 * 28);
    // Nothing falls outside the window: it is as tall as its content.
    EXPECT_LE(sceneRect(later).bottom(), panel->height() - 28 + 0.5);
    // Wrapping over more than three lines without being truncated shows that the whole tripled
    // explanation is laid out, and the height check that the panel grew to hold it.
    EXPECT_GT(explanation->property("lineCount").toInt(), 3);
    EXPECT_FALSE(explanation->property("truncated").toBool());
    EXPECT_GT(panel->height(), 250);
    // The view model was declared after the rig and is destroyed before it. The window bound to it
    // has to go first, or it would outlive its view model.
    rig.loaded.reset();
}

TEST(ScreenRecordingPanels, theWaitingPanelWaitsWithItsDotsAndEscapeCancels) {
    PanelRig rig;
    int cancels = 0;
    rig.panels->showScreenRecordingPermissionPanel([&] { ++cancels; });
    QQuickWindow* panel = rig.panels->waitingPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, kHangBoundMs));
    PanelRig::settle(panel);
    // Unlike the re-grant panel, this one is checked against a fixed size, on which the button's
    // position below relies.
    EXPECT_EQ(panel->size(), QSize(400, 260));
    EXPECT_EQ(textOf(panel, u"permissionTitle"_s), u"System Audio"_s);
    EXPECT_EQ(textOf(panel, u"permissionCancelButton"_s), u"Cancel Recording"_s);
    EXPECT_EQ(textOf(panel, u"permissionWaitingLine"_s), u"Waiting for permission"_s);
    // The dots advance every 0.5 s, so 1.5 s makes three steps and shows three dots.
    rig.clock.advance(1.5);
    EXPECT_EQ(textOf(panel, u"permissionWaitingLine"_s), u"Waiting for permission..."_s);
    // The row sits at the bottom of the frame, inside its inset.
    QQuickItem* cancel = PanelRig::item(panel, u"permissionCancelButton"_s);
    ASSERT_NE(cancel, nullptr);
    // With an inset of 24 px in a height of 260 px the button's bottom edge belongs at 236. The
    // pair of checks allows half a pixel either way for rounding.
    EXPECT_LE(sceneRect(cancel).bottom(), 260 - 24 + 0.5);
    EXPECT_GE(sceneRect(cancel).bottom(), 260 - 24 - 0.5);

    activate(panel);
    // Cancel has the focus as soon as the panel is active, without a Tab.
    EXPECT_TRUE(cancel->hasActiveFocus());
    QTest::keyClick(panel, Qt::Key_Escape);
    PanelRig::settle(panel);
    EXPECT_EQ(cancels, 1);

    // Each opening is a new panel whose dots start again.
    rig.panels->showScreenRecordingPermissionPanel([] {});
    // The panel is shown again without being dismissed first, so the window has to be asked for
    // anew; the earlier pointers belong to the previous opening. The clock has not moved since, so
    // no dots are due yet.
    QQuickWindow* again = rig.panels->waitingPanel();
    ASSERT_NE(again, nullptr);
    PanelRig::settle(again);
    EXPECT_EQ(textOf(again, u"permissionWaitingLine"_s), u"Waiting for permission"_s);
    rig.panels->dismissPermissionPanelWindow();
    EXPECT_EQ(rig.panels->waitingPanel(), nullptr);
}

TEST(QuickAppToastPresenter, showsTheToastNearTheTopAndFadesItAfterItsDuration) {
    PanelRig rig;
    rig.toasts->presentToast(u"Recovered Meeting Recording"_s, 4.0);
    ASSERT_EQ(rig.toasts->windows().size(), 1u);
    QQuickWindow* toast = rig.toasts->windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toast, kHangBoundMs));
    PanelRig::settle(toast);
    // The toast must not get in the way of work: clicks pass through to what lies below, and it
    // never takes the keyboard.
    EXPECT_TRUE(toast->flags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(toast->flags() & Qt::WindowDoesNotAcceptFocus);
    QQuickItem* message = PanelRig::item(toast, u"toastMessage"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("text").toString(), u"Recovered Meeting Recording"_s);
    const QRect frame = QGuiApplication::primaryScreen()->availableGeometry();
    QQuickItem* surface = PanelRig::item(toast, u"appToast"_s);
    ASSERT_NE(surface, nullptr);
    // The visible surface is measured rather than the window, which may be larger. Its scene
    // rectangle moved by the window's position gives screen coordinates, which can be compared
    // with the screen's available area.
    const QRectF onScreen = sceneRect(surface).translated(toast->position());
    EXPECT_LE(std::abs(onScreen.center().x() - frame.center().x()), 1.0);
    // The surface starts 24 px below the top of the available area and is at most 420 px wide.
    EXPECT_EQ(onScreen.top(), frame.top() + 24);
    EXPECT_LE(onScreen.width(), 420);

    // At 3.9 s of the 4.0 s the toast is still fully opaque. The next 0.1 s completes the duration
    // and starts the fade.
    rig.clock.advance(3.9);
    EXPECT_EQ(toast->contentItem()->opacity(), 1.0);
    rig.clock.advance(0.1);
    // The fade runs on the animation clock; the window goes once it ends.
    EXPECT_TRUE(spinUntil([&] { return rig.toasts->windows().empty(); }));
}

} // namespace
