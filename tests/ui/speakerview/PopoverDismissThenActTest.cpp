// An action picked in a popover runs once its popup has closed, or at the
// fallback's deadline with the popup asked to close; never twice, never
// after its dismisser is gone.

#include "ui/speakerview/PopoverDismissThenAct.h"

#include "fakes/core/FakeClock.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct DismissScene {
    FakeClock clock;
    QStringList ran;
    QObject popup;
    std::unique_ptr<PopoverDismissThenAct> dismisser = std::make_unique<PopoverDismissThenAct>(clock);

    // An owner's pick: ignored while an earlier one waits.
    bool pick(const QString& name) {
        if (dismisser->isPending())
            return false;
        dismisser->schedule([this, name] { ran.append(name); });
        return true;
    }
};

TEST(PopoverDismissThenAct, runsOnCloseAndTheFallbackFindsNothing) {
    DismissScene scene;
    scene.dismisser->setPopoverWindow(&scene.popup);
    QSignalSpy closing(scene.dismisser.get(), &PopoverDismissThenAct::closeRequested);
    EXPECT_TRUE(scene.pick(u"merge"_s));
    EXPECT_FALSE(scene.pick(u"second"_s));
    scene.clock.advance(100ms);
    EXPECT_TRUE(scene.ran.isEmpty());
    scene.dismisser->popoverDidClose();
    EXPECT_EQ(scene.ran, QStringList{u"merge"_s});
    EXPECT_FALSE(scene.dismisser->isPending());
    EXPECT_EQ(scene.dismisser->popoverWindow(), nullptr);
    scene.clock.advance(1000ms);
    EXPECT_EQ(scene.ran, QStringList{u"merge"_s});
    EXPECT_EQ(closing.size(), 0);
}

// No close reported: at 0.35 s the popup still known is asked to close and
// the action runs; a close reported after that runs nothing.
TEST(PopoverDismissThenAct, fallbackClosesThePopupAndRuns) {
    DismissScene scene;
    scene.dismisser->setPopoverWindow(&scene.popup);
    // A report of no popup (the content left its window) keeps the last one.
    scene.dismisser->setPopoverWindow(nullptr);
    QSignalSpy closing(scene.dismisser.get(), &PopoverDismissThenAct::closeRequested);
    scene.pick(u"assign"_s);
    scene.clock.advance(349ms);
    EXPECT_TRUE(scene.ran.isEmpty());
    scene.clock.advance(1ms);
    ASSERT_EQ(closing.size(), 1);
    EXPECT_EQ(closing.at(0).at(0).value<QObject*>(), &scene.popup);
    EXPECT_EQ(scene.ran, QStringList{u"assign"_s});
    scene.dismisser->popoverDidClose();
    EXPECT_EQ(scene.ran, QStringList{u"assign"_s});
}

// The popup's close reported while the fallback asks it to close (a popup
// without an exit transition) runs the action once.
TEST(PopoverDismissThenAct, closeDuringTheFallbackRunsOnce) {
    DismissScene scene;
    scene.dismisser->setPopoverWindow(&scene.popup);
    QObject::connect(scene.dismisser.get(), &PopoverDismissThenAct::closeRequested, scene.dismisser.get(),
                     [&scene] { scene.dismisser->popoverDidClose(); });
    scene.pick(u"merge"_s);
    scene.clock.advance(350ms);
    EXPECT_EQ(scene.ran, QStringList{u"merge"_s});
}

// A dismisser dropped before either happens drops its action unrun.
TEST(PopoverDismissThenAct, droppedDismisserNeverRuns) {
    DismissScene scene;
    auto held = std::make_shared<int>(0);
    scene.dismisser->schedule([held, &scene] { scene.ran.append(u"late"_s); });
    scene.dismisser.reset();
    EXPECT_EQ(held.use_count(), 1);
    scene.clock.advance(1000ms);
    EXPECT_TRUE(scene.ran.isEmpty());
}

// An earlier pick's fallback keeps its deadline: a later pick made within
// 0.35 s of it runs at that earlier deadline.
TEST(PopoverDismissThenAct, earlierFallbackRunsALaterPick) {
    DismissScene scene;
    scene.pick(u"first"_s);
    scene.clock.advance(100ms);
    scene.dismisser->popoverDidClose();
    scene.clock.advance(100ms);
    scene.pick(u"second"_s);
    scene.clock.advance(150ms);
    EXPECT_EQ(scene.ran, (QStringList{u"first"_s, u"second"_s}));
}

// Scheduling over a waiting action drops it unrun.
TEST(PopoverDismissThenAct, newScheduleReplacesTheWaitingAction) {
    DismissScene scene;
    QSignalSpy pending(scene.dismisser.get(), &PopoverDismissThenAct::pendingChanged);
    scene.dismisser->schedule([&scene] { scene.ran.append(u"old"_s); });
    scene.dismisser->schedule([&scene] { scene.ran.append(u"new"_s); });
    EXPECT_EQ(pending.size(), 1);
    scene.dismisser->popoverDidClose();
    EXPECT_EQ(scene.ran, QStringList{u"new"_s});
    EXPECT_EQ(pending.size(), 2);
}

} // namespace
