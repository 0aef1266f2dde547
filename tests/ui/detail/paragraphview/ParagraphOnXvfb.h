#pragma once

#include "XvfbGui.h"

#include "support/SpinUntil.h"
#include "support/XTestKeyTaps.h"
#include "support/XTestPointer.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"
#include "ui/view/QuickViewHarness.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

// One paragraph view in a real window on the program's own X server, with
// the user's keyboard and mouse as other clients that post through XTEST.
// Each posted key or button returns once the window has had it, so that
// what it did (or did not do) can be read at once.
class ParagraphOnXvfb : public ::testing::Test, public QuickViewHarness {
protected:
    // Where the pointer waits between cases: on the screen, off every window.
    static constexpr QPoint kRestingPointer{1200, 760};

    void SetUp() override {
        if (!xvfbAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
        keyboard = std::make_unique<XTestKeyboard>(display);
        pointer = std::make_unique<XTestPointer>(display);
        ASSERT_TRUE(pointer->isConnected());
        // Off the window before it maps, so it starts unhovered.
        pointer->moveTo(kRestingPointer);
    }
    void TearDown() override {
        if (view)
            view->removeEventFilter(&input);
        view.reset();
    }

    void show(const TranscriptParagraph& paragraph, QVariantMap properties = {}) {
        properties.insert(QStringLiteral("paragraph"), QVariant::fromValue(paragraph));
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ParagraphHost.qml")), properties);
        view->setPosition(0, 0);
        view->installEventFilter(&input);
        view->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), kHangBoundMs));
        settle();
    }

    // A key as the user's keyboard sends it, `held` down around it.
    void tap(quint8 key, std::initializer_list<quint8> held = {}) {
        EXPECT_TRUE(tapKeyAndAwaitReleases(*keyboard, [this] { return input.keyReleases; }, key, held))
            << "the window never had the key";
        settle();
    }

    // The pointer onto a point of an item, as the mouse moves it there; the
    // window has had the motion when this returns.
    void moveTo(QQuickItem* item, QPointF point) {
        const QPoint scene = item->mapToScene(point).toPoint();
        // Qt drops a motion to the point where it last heard the pointer,
        // even when the pointer has been off its windows since (an earlier
        // case may have left it there): come in from a pixel beside it.
        if (view->mapToGlobal(scene) == s_lastHeard)
            moveToScene(scene + QPoint(1, 0));
        moveToScene(scene);
    }
    void moveToScene(QPoint scene) {
        const int before = input.moves;
        pointer->moveTo(view->mapToGlobal(scene));
        EXPECT_TRUE(spinUntil([&] { return input.moves > before && input.lastMove == scene; }))
            << "the window never had the motion";
        settle();
    }
    // Away from the window: the window has had the pointer leave.
    void moveOff() {
        const int before = input.leaves;
        pointer->moveTo(kRestingPointer);
        EXPECT_TRUE(spinUntil([&] { return input.leaves > before; })) << "the window never saw the pointer leave";
        settle();
    }
    void press() {
        const int before = input.presses;
        pointer->press();
        EXPECT_TRUE(spinUntil([&] { return input.presses > before; })) << "the window never had the press";
        settle();
    }
    void release() {
        const int before = input.releases;
        pointer->release();
        EXPECT_TRUE(spinUntil([&] { return input.releases > before; })) << "the window never had the release";
        settle();
    }
    // Two clicks of one case lie more than the double-click distance apart,
    // so that none is read as the second of a double click.
    void clickAt(QQuickItem* item, QPointF point) {
        const int doubleClicks = input.doubleClicks;
        moveTo(item, point);
        press();
        release();
        EXPECT_EQ(input.doubleClicks, doubleClicks) << "a click read as the second of a double click";
    }

    int hostCount(const char* name) const { return root()->property(name).toInt(); }

    // What the window hears of the user's keyboard and mouse.
    struct InputCounter final : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            switch (event->type()) {
            case QEvent::KeyRelease:
                ++keyReleases;
                break;
            case QEvent::MouseButtonPress:
                ++presses;
                break;
            case QEvent::MouseButtonDblClick:
                ++doubleClicks;
                break;
            case QEvent::MouseButtonRelease:
                ++releases;
                break;
            case QEvent::MouseMove:
                ++moves;
                lastMove = static_cast<QMouseEvent*>(event)->position().toPoint();
                s_lastHeard = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                break;
            case QEvent::Leave:
                ++leaves;
                break;
            default:
                break;
            }
            return false;
        }
        int keyReleases = 0;
        int presses = 0;
        int doubleClicks = 0;
        int releases = 0;
        int moves = 0;
        int leaves = 0;
        QPoint lastMove;
    } input;

    std::unique_ptr<XTestKeyboard> keyboard;
    std::unique_ptr<XTestPointer> pointer;
    // Where the program last heard the pointer, over all its windows.
    static inline QPoint s_lastHeard{-1, -1};
};
