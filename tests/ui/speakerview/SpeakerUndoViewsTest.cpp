// The undo toast, the re-run link with its count menu and a popup tied to
// its dismisser, offscreen: found by object name and used by the pointer.

#include "ui/speakerview/PopoverDismissThenAct.h"
#include "ui/speakerview/SpeakerCountMenuItems.h"
#include "ui/speakerview/SpeakerUndoToastModifier.h"

#include "SpeakerUndoSamples.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct UndoViewsRig : QuickViewHarness {
    UndoViewsRig() {
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR) + u"/UndoViewsHost.qml"_s),
             {{u"modifier"_s, QVariant::fromValue(&toast)},
              {u"rerun"_s, QVariant::fromValue(&rerun)},
              {u"dismisser"_s, QVariant::fromValue(&dismisser)}});
    }
    ~UndoViewsRig() { view.reset(); }

    void click(QQuickItem* item) {
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    QQuickItem* popupItem(const QString& name) const {
        // Popups and menus live in the window's overlay, outside the root.
        return view->contentItem()->findChild<QQuickItem*>(name);
    }

    FakeClock clock;
    FakeAnnouncer announcer;
    QList<SpeakerEditUndo> undone;
    QList<std::optional<int>> runs;
    SpeakerUndoToastModifier toast{clock, &announcer, [this](const SpeakerEditUndo& undo) { undone.append(undo); }};
    SpeakerRerunMenu rerun{false, false, [this](std::optional<int> count) { runs.append(count); }};
    PopoverDismissThenAct dismisser{clock};
};


// The toast's text is plain (a name is never read as markup), it sits 12
// points below the pane's top, and its Undo button undoes and takes it away.
TEST(SpeakerUndoViews, toastShowsThePlainNameAndUndoes) {
    UndoViewsRig rig;
    const SpeakerEditUndo undo = renamedUndoSample(u"<b>Ann</b>"_s);
    rig.toast.setUndo(undo);
    rig.settle();
    QQuickItem* message = rig.item(u"toastMessage"_s);
    QQuickItem* button = rig.item(u"speakerUndo.button"_s);
    ASSERT_TRUE(message && button);
    EXPECT_EQ(message->property("text").toString(), u"Renamed to <b>Ann</b>"_s);
    EXPECT_EQ(message->property("textFormat").toInt(), int(Qt::PlainText));
    QQuickItem* surface = rig.item(u"toastSurface"_s);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(spinUntil([&] { return std::abs(surface->mapToScene({0, 0}).y() - 12) < 0.5; }));
    EXPECT_TRUE(button->isVisible());

    rig.click(button);
    EXPECT_EQ(rig.undone, QList<SpeakerEditUndo>{undo});
    EXPECT_FALSE(rig.toast.shown());
    EXPECT_TRUE(spinUntil([&] { return !surface->isVisible(); }));
}

// With reduced motion a new toast stands in its place at once (it only
// fades); otherwise it slides down into the same place. A newer record
// enters afresh.
TEST(SpeakerUndoViews, toastSlidesInUnlessMotionIsReduced) {
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        UndoViewsRig rig;
        rig.display.setReduceMotion(reduced);
        rig.settle();
        QQuickItem* surface = rig.item(u"toastSurface"_s);
        ASSERT_TRUE(surface && surface->parentItem());
        QQuickItem* toast = surface->parentItem();
        rig.toast.setUndo(renamedUndoSample(u"Ann"_s));
        rig.settle();
        if (reduced) {
            EXPECT_EQ(toast->property("slide").toDouble(), 0);
        }
        EXPECT_TRUE(spinUntil([&] { return toast->property("slide").toDouble() == 0 && toast->opacity() == 1; }));
        EXPECT_DOUBLE_EQ(toast->y(), 12);

        rig.toast.setUndo(renamedUndoSample(u"Bo"_s));
        rig.settle();
        EXPECT_EQ(rig.item(u"toastMessage"_s)->property("text").toString(), u"Renamed to Bo"_s);
        EXPECT_TRUE(spinUntil([&] { return toast->property("slide").toDouble() == 0 && toast->opacity() == 1; }));
    }
}

// The screen reader hears the toast as a notification of its text, and the
// link by its label with the re-run as its hint.
TEST(SpeakerUndoViews, screenReaderReadsTheToastAndTheLink) {
    UndoViewsRig rig;
    rig.toast.setUndo(renamedUndoSample(u"Ann"_s));
    rig.settle();
    const auto interfaceOf = [](QQuickItem* item) { return QAccessible::queryAccessibleInterface(item); };
    QQuickItem* surface = rig.item(u"toastSurface"_s);
    ASSERT_TRUE(surface && surface->parentItem());
    QAccessibleInterface* toast = interfaceOf(surface->parentItem());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->role(), QAccessible::Notification);
    EXPECT_EQ(toast->text(QAccessible::Name), u"Renamed to Ann"_s);
    QAccessibleInterface* link = interfaceOf(rig.item(u"speakerChipBar.rerun"_s));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(QAccessible::Name), u"Not right?"_s);
    EXPECT_EQ(link->text(QAccessible::Description), u"Re-run Speaker Detection"_s);
}

// The link opens the count menu below itself; a count runs; disabled, the
// link still shows but opens nothing.
TEST(SpeakerUndoViews, rerunLinkOpensTheCountMenu) {
    UndoViewsRig rig;
    QQuickItem* link = rig.item(u"speakerChipBar.rerun"_s);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->property("text").toString(), u"Not right?"_s);
    rig.click(link);
    QQuickItem* three = rig.popupItem(u"speakerCountMenu.speaker-rerun-3"_s);
    ASSERT_TRUE(three);
    EXPECT_TRUE(spinUntil([&] { return three->isVisible() && three->height() > 0; }));
    rig.click(three);
    EXPECT_EQ(rig.runs, (QList<std::optional<int>>{3}));

    rig.rerun.setIsDisabled(true);
    rig.settle();
    EXPECT_TRUE(link->isVisible());
    rig.click(link);
    EXPECT_TRUE(spinUntil([&] { return !three->isVisible(); }));
    EXPECT_EQ(rig.runs.size(), 1);
}

// A pick runs once the popup has closed; with no close the fallback closes
// the popup and runs it.
TEST(SpeakerUndoViews, pickRunsAfterThePopupClosed) {
    UndoViewsRig rig;
    auto* popup = rig.root()->findChild<QObject*>(u"mergePopup"_s);
    ASSERT_TRUE(popup);
    QStringList ran;

    popup->setProperty("visible", true);
    rig.settle();
    EXPECT_EQ(rig.dismisser.popoverWindow(), popup);
    rig.dismisser.schedule([&ran] { ran.append(u"closed"_s); });
    popup->setProperty("visible", false);
    EXPECT_TRUE(spinUntil([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran, QStringList{u"closed"_s});

    popup->setProperty("visible", true);
    rig.settle();
    rig.dismisser.schedule([&ran] { ran.append(u"fallback"_s); });
    rig.clock.advance(349ms);
    EXPECT_TRUE(popup->property("visible").toBool());
    rig.clock.advance(1ms);
    EXPECT_EQ(ran, (QStringList{u"closed"_s, u"fallback"_s}));
    EXPECT_TRUE(spinUntil([&] { return !popup->property("visible").toBool(); }));
}

} // namespace
