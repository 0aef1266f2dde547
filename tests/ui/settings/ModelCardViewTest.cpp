/*
 * Drives a single model card, loaded from ModelCardHost.qml, with mouse clicks, keys and changed
 * inputs, and checks what it draws, what the screen reader gets and which actions reach the view
 * model. CardView feeds inputs into the rig, hands the resulting view model to the QML host and
 * finds items by object name; actions come back as counters on the rig. Later changes go through
 * rig.card->setInputs on the same card, so a test can watch one look turn into the next.
 */
#include "ModelCardRig.h"
#include "SettingsViewHarness.h"

#include "support/SpinUntil.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A card on the offscreen platform over a rig's view model.
struct CardView : SettingsViewHarness {
    ModelCardRig rig;
    // The view lives in the base class and would outlive the rig, as members of a derived class
    // are destroyed before its base. Resetting it here takes the QML items down while the view
    // model they use still exists.
    ~CardView() { view.reset(); }
    void show(ModelCardInputs inputs, bool withFooter = false, bool withExtra = false) {
        rig.make(std::move(inputs));
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ModelCardHost.qml")),
             {{u"viewModel"_s, QVariant::fromValue(rig.card.get())},
              {u"withFooter"_s, withFooter},
              {u"withExtra"_s, withExtra}});
    }
    void show(State state) { show(rig.inputs(std::move(state))); }
    QQuickItem* card() const { return item(u"modelCard_small"_s); }
    void click(QQuickItem* target, QPointF at) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
        settle();
    }
    void clickCentre(QQuickItem* target) { click(target, {target->width() / 2, target->height() / 2}); }
};

// Whether the screen reader's tree below `node` has an element read as `name`.
bool readsAnywhere(QAccessibleInterface* node, const QString& name) {
    // A null node counts as not found, which covers both a root without an interface and a child
    // that comes back null.
    if (!node)
        return false;
    if (node->text(QAccessible::Name) == name)
        return true;
    for (int i = 0; i < node->childCount(); ++i) {
        if (readsAnywhere(node->child(i), name))
            return true;
    }
    return false;
}

} // namespace

TEST(ModelCardView, theSlotButtonActsAndTheCardBodyTapsOnlyWhereItShould) {
    CardView v;
    v.show(State::downloading(0.4));
    QQuickItem* button = v.shown(u"modelCardSlotButton"_s);
    ASSERT_TRUE(button);
    EXPECT_EQ(SettingsViewHarness::accessibleName(button), u"Cancel, Virevid Small"_s);
    EXPECT_EQ(v.shown(u"modelCardBadge"_s)->property("visible").toBool(), true);
    v.clickCentre(button);
    EXPECT_EQ(v.rig.cancels, 1);
    // A click on the body of a downloading card does nothing.
    v.click(v.card(), {30, 10});
    EXPECT_EQ(v.rig.downloadsStarted + v.rig.selects, 0);
}

TEST(ModelCardView, aClickOnAnInstalledCardSelectsItEvenWhenInUse) {
    CardView v;
    ModelCardInputs in = v.rig.inputs(State::installed());
    in.isSelected = true;
    v.show(in);
    EXPECT_TRUE(v.shows(u"modelCardInUseMark"_s));
    EXPECT_FALSE(v.shows(u"modelCardSlotButton"_s));
    // The card is already the one in use, yet the click must still reach the rig as a selection;
    // the view does not swallow it.
    v.click(v.card(), {30, 10});
    EXPECT_EQ(v.rig.selects, 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(v.card());
    ASSERT_TRUE(accessible);
    EXPECT_TRUE(accessible->state().selected);
}

TEST(ModelCardView, theFillCoversTheProgressWithASoftEdgeOnlyInBetween) {
    struct Case { double progress; bool fillShows; };
    for (const Case c : {Case{0, false}, Case{0.5, true}, Case{1, true}}) {
        SCOPED_TRACE(c.progress);
        CardView v;
        v.show(State::downloading(c.progress));
        // items() also finds hidden items, which the case of 0 needs, since the fill exists there
        // but does not show. value(0) gives null for an empty list, and the assertion then stops
        // the test before the pointer is used.
        QQuickItem* fill = v.items(u"modelCardProgressFill"_s).value(0);
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->isVisible(), c.fillShows);
        // The fill is measured against the full width of the card: at 0.5 it is half as wide as
        // the card, at 1 exactly as wide.
        EXPECT_DOUBLE_EQ(fill->property("fillWidth").toDouble(), c.progress * v.card()->width());
        const double edge = fill->property("edge").toDouble();
        EXPECT_EQ(edge > 0, c.progress > 0 && c.progress < 1);
    }
}

TEST(ModelCardView, theFooterAccessoryFollowsAMiddleDotTheReaderSkips) {
    for (const bool withFooter : {false, true}) {
        SCOPED_TRACE(withFooter);
        CardView v;
        v.show(v.rig.inputs(State::notInstalled()), withFooter);
        EXPECT_EQ(v.shows(u"modelCardFooterDot"_s), withFooter);
        EXPECT_EQ(v.shows(u"footerLink"_s), withFooter);
        if (withFooter) {
            QQuickItem* dot = v.shown(u"modelCardFooterDot"_s);
            QQuickItem* size = v.shown(u"modelCardSize"_s);
            QQuickItem* link = v.shown(u"footerLink"_s);
            ASSERT_TRUE(dot && size && link);
            EXPECT_GT(dot->mapToScene({}).x(), size->mapToScene({}).x());
            EXPECT_GT(link->mapToScene({}).x(), dot->mapToScene({}).x());
            // readsAnywhere is also false when there is no accessible tree at all. The two lookups
            // below, which must succeed from the same root, show that the tree is there and only
            // the dot is left out.
            EXPECT_FALSE(readsAnywhere(QAccessible::queryAccessibleInterface(v.view.get()), u"\u00b7"_s));
            EXPECT_TRUE(readsAnywhere(QAccessible::queryAccessibleInterface(v.view.get()), u"~490 MB"_s));
            EXPECT_TRUE(readsAnywhere(QAccessible::queryAccessibleInterface(v.view.get()),
                                      u"Download, Virevid Small"_s));
        }
    }
}

// A card made while the archive is checked glows faintly and stays still;
// one that enters the check from a download starts breathing.
TEST(ModelCardView, theGlowBreathesOnlyAfterTheWorkingFlagChanges) {
    CardView v;
    ModelCardInputs in = v.rig.inputs(State::verifying());
    v.show(in);
    QQuickItem* glow = v.shown(u"modelCardGlow"_s);
    ASSERT_TRUE(glow);
    EXPECT_DOUBLE_EQ(glow->property("leadingOpacity").toDouble(), 0.10);
    EXPECT_DOUBLE_EQ(glow->property("trailingOpacity").toDouble(), 0.05);

    auto* breathing = glow->findChild<QObject*>(u"modelCardGlowBreathing"_s);
    ASSERT_TRUE(breathing);
    EXPECT_FALSE(breathing->property("running").toBool());

    // A download at 1 is not a working state for the glow, so it hides. Passing through it makes
    // the next step a real change of the flag, which is what starts the breathing.
    in.installationState = State::downloading(1);
    v.rig.card->setInputs(in);
    v.settle();
    EXPECT_FALSE(glow->isVisible());
    in.installationState = State::extracting();
    v.rig.card->setInputs(in);
    v.settle();
    EXPECT_TRUE(breathing->property("running").toBool());
    // Extracting and verifying both count as working, so going from one to the other leaves the
    // animation running.
    in.installationState = State::verifying();
    v.rig.card->setInputs(in);
    v.settle();
    EXPECT_TRUE(breathing->property("running").toBool());
    in.installationState = State::downloading(1);
    v.rig.card->setInputs(in);
    v.settle();
    EXPECT_FALSE(breathing->property("running").toBool());
    // With reduced motion the breathing glow holds its brightest look.
    v.display.setReduceMotion(true);
    // The card was left at a finished download above, so this is the same change that started the
    // breathing before. With reduced motion it gives the fixed values 0.25 and 0.15 instead,
    // brighter than the 0.10 and 0.05 of a card that was made in the check.
    in.installationState = State::extracting();
    v.rig.card->setInputs(in);
    v.settle();
    EXPECT_TRUE(glow->isVisible());
    EXPECT_DOUBLE_EQ(glow->property("leadingOpacity").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(glow->property("trailingOpacity").toDouble(), 0.15);
}

TEST(ModelCardView, tabReachesTheCardThenItsButtonAndTheKeysAct) {
    CardView v;
    v.show(State::installed());
    ASSERT_TRUE(v.activate());
    v.press(Qt::Key_Tab);
    EXPECT_EQ(v.focusedAmong({u"modelCard_small"_s, u"modelCardSlotButton"_s}), u"modelCard_small"_s);
    EXPECT_TRUE(v.focusRingShows());
    v.press(Qt::Key_Space);
    v.press(Qt::Key_Return);
    EXPECT_EQ(v.rig.selects, 2);
    v.press(Qt::Key_Tab);
    EXPECT_EQ(v.focusedAmong({u"modelCard_small"_s, u"modelCardSlotButton"_s}), u"modelCardSlotButton"_s);
    EXPECT_TRUE(v.focusRingShows());
    v.press(Qt::Key_Space);
    EXPECT_EQ(v.rig.deletes, 1);
}

TEST(ModelCardView, theMenuKeyOffersTheRevealAndTheDeletionOfAnInstalledModel) {
    CardView v;
    v.show(State::installed());
    ASSERT_TRUE(v.activate());
    v.card()->forceActiveFocus();
    v.press(Qt::Key_Menu);
    QQuickItem* reveal = v.shown(u"modelCardShowInFinderItem"_s);
    QQuickItem* remove = v.shown(u"modelCardDeleteItem"_s);
    ASSERT_TRUE(reveal && remove);
    EXPECT_EQ(reveal->property("text").toString(), u"Show in File Manager"_s);
    EXPECT_GT(remove->mapToScene({}).y(), reveal->mapToScene({}).y());
    // No arrow key is pressed before Return, so the upper entry must already be the current one
    // when the menu opens by key.
    v.press(Qt::Key_Return);
    EXPECT_EQ(v.rig.workspace.openedFolders, QStringList{u"/models"_s});
}

// Extra content stands between the description and the size row, as wide
// as the text column, and the card grows by it.
TEST(ModelCardView, extraContentSitsUnderTheDescriptionAndGrowsTheCard) {
    CardView plain;
    plain.show(plain.rig.inputs(State::notInstalled()));
    const double plainHeight = plain.card()->height();
    CardView v;
    v.show(v.rig.inputs(State::notInstalled()), false, true);
    QQuickItem* extra = v.shown(u"extraBlock"_s);
    QQuickItem* description = v.shown(u"modelCardDescription"_s);
    QQuickItem* size = v.shown(u"modelCardSize"_s);
    ASSERT_TRUE(extra && description && size);
    EXPECT_GT(extra->mapToScene({}).y(), description->mapToScene({}).y() + description->height() - 1);
    EXPECT_LT(extra->mapToScene({}).y() + extra->height(), size->mapToScene({}).y() + 1);
    EXPECT_DOUBLE_EQ(extra->width(), description->width());
    EXPECT_DOUBLE_EQ(v.card()->height(), plainHeight + 24 + 4);
}

TEST(ModelCardView, aBundledCardOpensNoMenu) {
    CardView v;
    ModelCardInputs in = v.rig.inputs(State::installed());
    in.isBundled = true;
    v.show(in);
    EXPECT_TRUE(v.shows(u"modelCardBundledChip"_s));
    // An installed card that is not bundled offers both entries on the menu key; here the flag
    // alone must keep them away, on a right click.
    QTest::mouseClick(v.view.get(), Qt::RightButton, {}, v.card()->mapToScene({30, 10}).toPoint());
    v.settle();
    EXPECT_FALSE(v.shows(u"modelCardShowInFinderItem"_s));
    EXPECT_FALSE(v.shows(u"modelCardDeleteItem"_s));
}

// A change of state or selection eases the card's new look in over 0.2 s,
// in and out; a download's progress steps start no fade, and reduced motion
// shows the new look at once.
TEST(ModelCardView, aChangeOfStateOrSelectionEasesTheNewLookIn) {
    CardView v;
    ModelCardInputs in = v.rig.inputs(State::notInstalled());
    v.show(in);
    QQuickItem* trailing = v.shown(u"modelCardTrailing"_s);
    ASSERT_TRUE(trailing);
    auto* ease = v.card()->findChild<QObject*>(u"modelCardStateEase"_s);
    ASSERT_TRUE(ease);
    EXPECT_EQ(ease->property("duration").toInt(), 200);
    EXPECT_EQ(ease->property("easing").value<QEasingCurve>().type(), QEasingCurve::InOutQuad);
    EXPECT_DOUBLE_EQ(trailing->opacity(), 1.0);

    // Call this straight after setInputs, with no settle between: the first two checks must catch
    // the fade while it is still under way. The wait at the end asks for full opacity and a
    // stopped animation, so the next change starts from rest.
    const auto easesIn = [&](const char* change) {
        SCOPED_TRACE(change);
        EXPECT_TRUE(ease->property("running").toBool());
        EXPECT_LT(trailing->opacity(), 1.0);
        EXPECT_TRUE(spinUntil([&] { return trailing->opacity() == 1.0 && !ease->property("running").toBool(); }));
    };
    in.installationState = State::downloading(0.4);
    v.rig.card->setInputs(in);
    easesIn("download starts");

    // The fade from the start of the download has ended, so a running animation here could only
    // come from this step from 0.40 to 0.45.
    in.installationState = State::downloading(0.45);
    v.rig.card->setInputs(in);
    EXPECT_FALSE(ease->property("running").toBool()) << "a progress step";
    EXPECT_DOUBLE_EQ(trailing->opacity(), 1.0);

    in.installationState = State::extracting();
    v.rig.card->setInputs(in);
    easesIn("extracting");
    in.installationState = State::verifying();
    v.rig.card->setInputs(in);
    easesIn("verifying");
    in.installationState = State::installed();
    v.rig.card->setInputs(in);
    easesIn("installed");
    in.isSelected = true;
    v.rig.card->setInputs(in);
    easesIn("selected");

    // Reduced motion is set before the inputs change because a fade starts as soon as they do. The
    // checks follow without a wait, so a fade of any length would be caught.
    v.display.setReduceMotion(true);
    in.isSelected = false;
    v.rig.card->setInputs(in);
    EXPECT_FALSE(ease->property("running").toBool());
    EXPECT_DOUBLE_EQ(trailing->opacity(), 1.0);
}
