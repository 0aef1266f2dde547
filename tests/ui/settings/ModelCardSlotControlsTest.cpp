/*
 * Checks the slot controls of a model card in two ways: the function that joins the label is
 * called directly, and the drawn controls are loaded in a QML host scene and driven with simulated
 * mouse events. Each scene test loads its own host, changes root properties where it needs to and
 * looks items up by name. After a mouse event it settles the view before it reads a click counter
 * or the opacity of a symbol.
 */
#include "SettingsViewHarness.h"
#include "ui/design/DesignColors.h"
#include "ui/speechmodels/ModelCardSlotTexts.h"

#include <QColor>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SlotControls : SettingsViewHarness {
    SlotControls() { load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ModelCardSlotsHost.qml"))); }
    // Gives null both when the button is missing and when it has no face, so tests assert the
    // result before they use it.
    QQuickItem* face(const QString& button) const {
        QQuickItem* found = item(button);
        return found ? found->findChild<QQuickItem*>(u"modelCardSlotButtonFace"_s) : nullptr;
    }
    // A point inside the button, from its top left corner.
    QPoint at(const QString& button, QPointF offset) const {
        QQuickItem* found = item(button);
        return found ? found->mapToScene(offset).toPoint() : QPoint();
    }
    // An unknown property converts to 0, so a misspelled counter name would look like a button
    // that was not clicked.
    int clicks(const char* counter) const { return root()->property(counter).toInt(); }
};

} // namespace

// The comma belongs to the join, not to either part: with one part empty the other stands alone,
// and two empty parts give an empty label.
TEST(ModelCardSlotButton, joinsHelpAndSubjectLeavingOutEmptyParts) {
    struct Case { QString help; QString subject; QString expected; };
    const Case cases[] = {
        {u"Download"_s, u"Virevid Small"_s, u"Download, Virevid Small"_s},
        {u"Download"_s, {}, u"Download"_s},
        {{}, u"Virevid Small"_s, u"Virevid Small"_s},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.help + u'|' + c.subject).toStdString());
        EXPECT_EQ(modelCardSlotAccessibilityLabel(c.help, c.subject), c.expected);
    }
}

// The screen reader hears the label instead of the symbol's glyph.
TEST(ModelCardSlotButton, readsItsLabelAndTheMarkReadsInstalled) {
    SlotControls view;
    EXPECT_EQ(SettingsViewHarness::accessibleName(view.item(u"enabledButton"_s)), u"Download, Virevid Small"_s);
    // The label follows the root properties while the scene is loaded, so one view can go through
    // all three joins.
    view.setRootProperty("subject", QString());
    EXPECT_EQ(SettingsViewHarness::accessibleName(view.item(u"enabledButton"_s)), u"Download"_s);
    view.setRootProperty("help", QString());
    view.setRootProperty("subject", u"Virevid Small"_s);
    EXPECT_EQ(SettingsViewHarness::accessibleName(view.item(u"enabledButton"_s)), u"Virevid Small"_s);
    EXPECT_EQ(SettingsViewHarness::accessibleName(view.shown(u"modelCardInUseMark"_s)), u"Installed"_s);
}

TEST(ModelCardSlotButton, everyVariantTakesTheSameBoxWithOrWithoutContent) {
    SlotControls view;
    for (const QString& name : {u"emptySlot"_s, u"spinnerSlot"_s, u"markSlot"_s, u"enabledButton"_s,
                                u"disabledButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* control = view.item(name);
        ASSERT_TRUE(control);
        EXPECT_DOUBLE_EQ(control->width(), 44);
        EXPECT_DOUBLE_EQ(control->height(), 32);
    }
    // Hiding the mark must leave its slot in place, or the button beside it would move when a card
    // comes into use.
    QQuickItem* mark = view.item(u"markSlot"_s);
    view.setRootProperty("markShown", false);
    EXPECT_DOUBLE_EQ(mark->width(), 44);
    EXPECT_DOUBLE_EQ(mark->height(), 32);
    // The distance between the left edges is one slot width plus the gap, 44 + 8 = 52, and it has
    // to hold with the mark hidden.
    EXPECT_DOUBLE_EQ(view.item(u"enabledButton"_s)->x() - mark->x(), 44 + 8);
}

TEST(ModelCardSlotButton, aClickBesideTheSymbolStillActs) {
    SlotControls view;
    QQuickItem* face = view.face(u"enabledButton"_s);
    ASSERT_TRUE(face);
    // The corner lies outside the 18-point symbol.
    const QPointF corner(2, 2);
    // Proves that the point misses the symbol, so that the click below can only count if the whole
    // box takes it.
    EXPECT_FALSE(face->contains(face->mapFromItem(view.item(u"enabledButton"_s), corner)));
    QTest::mouseClick(view.view.get(), Qt::LeftButton, {}, view.at(u"enabledButton"_s, corner));
    view.settle();
    EXPECT_EQ(view.clicks("enabledClicks"), 1);
}

TEST(ModelCardSlotButton, aDisabledButtonIgnoresClicksAndHoverAndDrawsFaded) {
    SlotControls view;
    QTest::mouseClick(view.view.get(), Qt::LeftButton, {}, view.at(u"disabledButton"_s, {22, 16}));
    view.settle();
    EXPECT_EQ(view.clicks("disabledClicks"), 0);

    QQuickItem* face = view.face(u"disabledButton"_s);
    ASSERT_TRUE(face);
    QTest::mouseMove(view.view.get(), view.at(u"disabledButton"_s, {22, 16}));
    view.settle();
    // A hovered enabled face drops to 0.75, so an opacity of 1 with the pointer over the button
    // shows that hover has no effect here.
    EXPECT_DOUBLE_EQ(face->opacity(), 1);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        view.setDark(dark);
        // The fading is in the colour's alpha, 0.4 of the secondary text colour, and not in the
        // item's opacity, which stays 1. Both appearances are checked because the colour resolves
        // differently for each.
        EXPECT_EQ(face->property("color").value<QColor>(),
                  withOpacity(colorToken(ColorToken::secondaryText).resolved(dark), 0.4));
    }
}

TEST(ModelCardSlotButton, hoverDimsAnEnabledFaceAndLeavingRestoresIt) {
    SlotControls view;
    QQuickItem* face = view.face(u"enabledButton"_s);
    ASSERT_TRUE(face);
    EXPECT_DOUBLE_EQ(face->opacity(), 1);
    EXPECT_EQ(face->property("color").value<QColor>(), QColor(u"#ff0000"_s));
    QTest::mouseMove(view.view.get(), view.at(u"enabledButton"_s, {22, 16}));
    view.settle();
    EXPECT_DOUBLE_EQ(face->opacity(), 0.75);
    // The pointer moves on to another slot in the same scene, so the button sees it leave.
    QTest::mouseMove(view.view.get(), view.at(u"emptySlot"_s, {22, 16}));
    view.settle();
    EXPECT_DOUBLE_EQ(face->opacity(), 1);
}
