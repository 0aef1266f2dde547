/*
 * Loads the card's QML on the offscreen platform over the rig's view model, finds its items by
 * name and works them with mouse and keys. A click or key goes through the scene to the view model
 * and ends in the rig's counters, which the tests read. Those callbacks do not change the inputs,
 * so a card stays in the state it was shown in however often it is worked. Appearance is checked
 * through item properties, and the last test saves pictures.
 */
#include "LLMModelCardRig.h"
#include "ui/settings/SettingsViewHarness.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A card on the offscreen platform over a rig's view model.
struct CardView : SettingsViewHarness {
    LLMModelCardRig rig;
    // The rig is a member here and the view belongs to the base, so the rig would be destroyed
    // first. Dropping the view by hand keeps the scene from outliving the view model it is bound
    // to.
    ~CardView() { view.reset(); }
    void show(LLMModelCardInputs inputs) {
        // The card must exist before loading, as the scene gets a bare pointer to it. Show one
        // card per CardView: a second call would destroy the card the loaded scene still points
        // to.
        rig.make(std::move(inputs));
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/LLMModelCardHost.qml")),
             {{u"viewModel"_s, QVariant::fromValue(rig.card.get())}});
    }
    void show(LLMState state, bool selected = false) { show(rig.inputs(std::move(state), selected)); }
    QQuickItem* card() const { return item(u"llmCard"_s); }
    void click(QQuickItem* target, QPointF at) {
        // The point is given in the item's own coordinates and the mouse event needs the window's.
        // Settling afterwards lets the scene react before the test looks at it.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
        settle();
    }
    void clickCentre(QQuickItem* target) { click(target, {target->width() / 2, target->height() / 2}); }
    // The menu's entries that show, in order.
    QStringList menuEntries() const {
        QStringList shown;
        // The names are walked in this fixed order, so the result tells which entries show and not
        // where they lie.
        for (const QString& name :
             {u"llmCardShowInFinderItem"_s, u"llmCardMenuSeparator"_s, u"llmCardDeleteItem"_s}) {
            for (QQuickItem* entry : items(name)) {
                // An entry can count as visible and still take no room, so its height is checked
                // as well.
                if (entry->isVisible() && entry->height() > 0)
                    shown.append(name);
            }
        }
        return shown;
    }
    bool menuOpen() const {
        // Show in Finder stands for the whole menu because every menu the card offers has it. If
        // no such item exists yet, the menu counts as closed.
        const QList<QQuickItem*> found = items(u"llmCardShowInFinderItem"_s);
        return !found.isEmpty() && found.front()->isVisible();
    }
};

} // namespace

TEST(LLMModelCardView, theButtonsActAndTheBodyTogglesOnlyAnInstalledCard) {
    {
        CardView v;
        v.show(LLMState::notDownloaded());
        QQuickItem* download = v.shown(u"llmCardPrimaryButton"_s);
        ASSERT_TRUE(download);
        EXPECT_EQ(SettingsViewHarness::accessibleName(download), u"Download"_s);
        EXPECT_FALSE(v.shows(u"llmCardCancelButton"_s));
        EXPECT_FALSE(v.shows(u"llmCardTrashButton"_s));
        v.clickCentre(download);
        EXPECT_EQ(v.rig.downloads, 1);
        // A point near the card's top left corner, used in all three blocks as a click on the body
        // and not on a button.
        v.click(v.card(), {40, 10});
        EXPECT_EQ(v.rig.toggles, 0);
    }
    {
        CardView v;
        v.show(LLMState::downloading(0.4));
        QQuickItem* cancel = v.shown(u"llmCardCancelButton"_s);
        ASSERT_TRUE(cancel);
        v.clickCentre(cancel);
        EXPECT_EQ(v.rig.cancels, 1);
        v.click(v.card(), {40, 10});
        EXPECT_EQ(v.rig.toggles, 0);
    }
    {
        CardView v;
        v.show(LLMState::installed());
        EXPECT_FALSE(v.shows(u"llmCardStopButton"_s));
        v.click(v.card(), {40, 10});
        EXPECT_EQ(v.rig.toggles, 1);
        v.clickCentre(v.shown(u"llmCardTrashButton"_s));
        EXPECT_EQ(v.rig.deletes, 1);
        // Still 1 from the click on the body: the click on the trash button must not reach the
        // card beneath it as well.
        EXPECT_EQ(v.rig.toggles, 1);
    }
}

// Tab goes from the card to its buttons in order, each with its ring, and
// the keys act on what holds them.
TEST(LLMModelCardView, tabReachesTheCardThenStopThenTrashAndTheKeysAct) {
    CardView v;
    // Shown as selected, because the Stop button exists only on the active card.
    v.show(LLMState::installed(), true);
    // Key presses and focus need an active window, so the test ends here if the window cannot
    // become one.
    ASSERT_TRUE(v.activate());
    const QStringList names{u"llmCard"_s, u"llmCardStopButton"_s, u"llmCardTrashButton"_s};
    QStringList reached;
    for (int tab = 0; tab < 3; ++tab) {
        v.press(Qt::Key_Tab);
        reached.append(v.focusedAmong(names));
        EXPECT_TRUE(v.focusRingShows()) << reached.last().toStdString();
    }
    EXPECT_EQ(reached, names);
    EXPECT_EQ(SettingsViewHarness::accessibleName(v.shown(u"llmCardTrashButton"_s)), u"Delete, Gemma 4 E4B"_s);
    EXPECT_EQ(SettingsViewHarness::accessibleName(v.shown(u"llmCardStopButton"_s)), u"Stop"_s);

    // The third Tab left the focus on the trash button, so Space deletes; each Backtab below goes
    // one control back.
    v.press(Qt::Key_Space);
    EXPECT_EQ(v.rig.deletes, 1);
    v.press(Qt::Key_Backtab);
    ASSERT_EQ(v.focusedAmong(names), u"llmCardStopButton"_s);
    v.press(Qt::Key_Return);
    EXPECT_EQ(v.rig.toggles, 1);
    v.press(Qt::Key_Backtab);
    ASSERT_EQ(v.focusedAmong(names), u"llmCard"_s);
    v.press(Qt::Key_Return);
    // The first toggle came from the Stop button and the second from the card itself. The rig does
    // not deselect the model, so both controls remain in place between the presses.
    EXPECT_EQ(v.rig.toggles, 2);
}

TEST(LLMModelCardView, theMenuKeyOpensEachStatesMenu) {
    // An empty list means that the key must open nothing at all.
    struct Case { const char* name; LLMState state; QStringList entries; };
    const Case cases[] = {
        {"not downloaded", LLMState::notDownloaded(), {}},
        {"failed", LLMState::failed(u"x"_s), {}},
        {"downloading", LLMState::downloading(0.4), {u"llmCardShowInFinderItem"_s}},
        {"verifying", LLMState::verifying(), {u"llmCardShowInFinderItem"_s}},
        {"installed", LLMState::installed(),
         {u"llmCardShowInFinderItem"_s, u"llmCardMenuSeparator"_s, u"llmCardDeleteItem"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardView v;
        v.show(c.state);
        ASSERT_TRUE(v.activate());
        v.press(Qt::Key_Tab);
        ASSERT_EQ(v.focusedAmong({u"llmCard"_s}), u"llmCard"_s);
        v.press(Qt::Key_Menu);
        EXPECT_EQ(v.menuOpen(), !c.entries.isEmpty());
        if (v.menuOpen()) {
            // The separator belongs with Delete, so a menu with a single entry shows none.
            EXPECT_EQ(v.menuEntries(), c.entries);
            // The first entry takes the keys: Return reveals the folder.
            v.press(Qt::Key_Return);
            EXPECT_EQ(v.rig.workspace.openedFolders, QStringList{u"/models/LLM"_s});
            EXPECT_FALSE(v.menuOpen());
        }
    }
}

TEST(LLMModelCardView, theFillCoversTheProgressWithASoftEdgeOnlyInBetween) {
    struct Case { double progress; bool fillShows; bool edge; };
    for (const Case c : {Case{0, false, false}, Case{0.4, true, true}, Case{1, true, false}}) {
        SCOPED_TRACE(c.progress);
        CardView v;
        v.show(LLMState::downloading(c.progress));
        // Looked up among all items, not only the shown ones, because at progress 0 the fill is
        // hidden and must still be found. An empty result gives null, which the next line catches.
        QQuickItem* fill = v.items(u"llmCardProgressFill"_s).value(0);
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->isVisible(), c.fillShows);
        // The fill's width follows the card's: at 0.4 a card 500 wide has a fill of 200.
        EXPECT_DOUBLE_EQ(fill->property("fillWidth").toDouble(), c.progress * v.card()->width());
        EXPECT_EQ(fill->property("edge").toDouble() > 0, c.edge);
    }
}

TEST(LLMModelCardView, theActiveCardHasAWiderBorderAndTheSelectionTint) {
    // The selected rows leave the border colour empty, because for them only its full opacity is
    // checked.
    struct Case { bool dark; bool selected; double borderWidth; QColor border; };
    const Case cases[] = {
        {false, false, 1, QColor::fromRgbF(0, 0, 0, 0.1)},
        {true, false, 1, QColor::fromRgbF(1, 1, 1, 0.1)},
        {false, true, 2, {}},
        {true, true, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dark);
        SCOPED_TRACE(c.selected);
        CardView v;
        v.show(LLMState::installed(), c.selected);
        v.setDark(c.dark);
        QQuickItem* border = v.items(u"llmCardBorder"_s).value(0);
        ASSERT_TRUE(border);
        QObject* line = border->property("border").value<QObject*>();
        ASSERT_TRUE(line);
        EXPECT_EQ(line->property("width").toDouble(), c.borderWidth);
        const QColor colour = line->property("color").value<QColor>();
        QQuickItem* tint = v.items(u"llmCardSelectionTint"_s).value(0);
        ASSERT_TRUE(tint);
        // The tint's colour keeps its alpha of 0.10 whether the card is selected or not; the
        // item's opacity, 1 or 0, decides whether it is seen.
        EXPECT_NEAR(tint->property("color").value<QColor>().alphaF(), 0.10, 0.01);
        if (c.selected) {
            EXPECT_EQ(colour.alphaF(), 1.0);
            EXPECT_EQ(tint->opacity(), 1.0);
        } else {
            // rgb leaves the alpha out, so the next line checks it separately. It allows a small
            // difference because 0.1 has no exact value in a colour channel: in 8 bits it becomes
            // 26/255, about 0.102.
            EXPECT_EQ(colour.rgb(), c.border.rgb());
            EXPECT_NEAR(colour.alphaF(), 0.1, 0.01);
            EXPECT_EQ(tint->opacity(), 0.0);
        }
        EXPECT_EQ(v.shows(u"llmCardStopButton"_s), c.selected);
    }
}

// The looks a person checks, light and dark, in the build tree.
TEST(LLMModelCardView, rendersEachStateLightAndDark) {
    struct Case { const char* name; LLMState state; bool selected; QString speed; };
    const Case cases[] = {
        {"not-downloaded", LLMState::notDownloaded(), false, {}},
        {"downloading-40", LLMState::downloading(0.4), false, u"2.5 MB/s"_s},
        {"verifying", LLMState::verifying(), false, {}},
        {"active", LLMState::installed(), true, {}},
        {"failed", LLMState::failed(u"Insufficient disk space"_s), false, {}},
    };
    const QString folder = QCoreApplication::applicationDirPath() + u"/llm-renders"_s;
    // QImage does not create missing folders when it saves, so the folder must be there first.
    QDir().mkpath(folder);
    for (const Case& c : cases) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(c.name);
            CardView v;
            LLMModelCardInputs in = v.rig.inputs(c.state, c.selected);
            in.downloadSpeed = c.speed;
            v.show(std::move(in));
            v.setDark(dark);
            // The picture is not compared with anything. The test fails only if the window cannot
            // be grabbed or the file not written, for each of the ten names such as
            // card-downloading-40-dark.png.
            const QImage image = v.view->grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folder + u"/card-"_s + QString::fromLatin1(c.name) +
                                   (dark ? u"-dark.png"_s : u"-light.png"_s)));
        }
    }
}
