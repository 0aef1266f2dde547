// The vocabulary page's building blocks on the offscreen platform: the flow
// layout, the word capsule and the rule row's fields, by pointer and keyboard.
#include "QuickViewHarness.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The row's field numbers, as its Field enumeration declares them.
constexpr int kNoField = 0;
// These numbers cross into QML as plain integers through the focusedField property and come back
// in fieldReports, so they must stay equal to the row's own values.
constexpr int kFindField = 1;
constexpr int kReplacementField = 2;

// GoogleTest builds a new fixture for each test, so the page is loaded afresh and its counters and
// report lists carry nothing over from one test to the next.
class VocabularyKit : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use host.root()
    // without checking it again.
    void SetUp() override {
        host.load(QUrl::fromLocalFile(QStringLiteral(MURMUR_SOURCE_DIR "/tests/ui/view/vocabulary/VocabularyKitHost.qml")));
        ASSERT_TRUE(host.root());
    }

    // Activation is asynchronous, so this waits until the platform reports the window as focused.
    // Items gain active focus only in an active window, so tests of focus or keys assert this
    // first.
    bool activate() {
        host.view->requestActivate();
        return spinUntil([this] { return QGuiApplication::focusWindow() == host.view.get(); });
    }

    // Clicks the item's centre, mapped to scene coordinates because the mouse event is sent to the
    // window and not to the item. Settling afterwards lets the page react before the caller checks
    // it.
    void click(QQuickItem* item) {
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(host.view.get(), Qt::LeftButton, {}, centre);
        host.settle();
    }

    // The capsule whose remove button has keyboard focus, or empty.
    QString capsuleWithFocusedRemove() const {
        QQuickItem* focused = host.view->activeFocusItem();
        if (!focused || focused->objectName() != u"capsuleRemove"_s)
            return {};
        // Every capsule's button has the same object name, so the parent's name tells them apart.
        // This needs the button to be a direct visual child of the named capsule.
        return focused->parentItem() ? focused->parentItem()->objectName() : QString();
    }

    QuickViewHarness host;
};

} // namespace

// The second box starts at 58 and the third wraps to y 32. The third box's bottom edge gives the
// height: 32 + 20 = 52.
TEST_F(VocabularyKit, theFlowLayoutPlacesItsChildrenOnLinesOfItsWidth) {
    QQuickItem* flow = host.item(u"boxFlow"_s);
    QQuickItem* box1 = host.item(u"box1"_s);
    QQuickItem* box2 = host.item(u"box2"_s);
    QQuickItem* box3 = host.item(u"box3"_s);
    ASSERT_TRUE(flow && box1 && box2 && box3);
    EXPECT_EQ(box1->position(), QPointF(0, 0));
    EXPECT_EQ(box2->position(), QPointF(58, 0));
    EXPECT_EQ(box3->position(), QPointF(0, 32));
    EXPECT_EQ(flow->implicitHeight(), 52);
    // Its ideal width is every child on one line.
    EXPECT_EQ(flow->implicitWidth(), 166);

    // At 400 all three boxes fit: the third starts at 116 and ends at 166, the ideal width checked
    // above. With one line left, the height falls to 24, that line's tallest box.
    host.setRootProperty("flowWidth", 400);
    EXPECT_EQ(box3->position(), QPointF(116, 0));
    EXPECT_EQ(flow->implicitHeight(), 24);
}

TEST_F(VocabularyKit, aLongWordElidesWhileItsRemoveButtonAndTooltipStayWhole) {
    QQuickItem* capsule = host.item(u"longCapsule"_s);
    ASSERT_TRUE(capsule);
    QQuickItem* word = capsule->findChild<QQuickItem*>(u"capsuleWord"_s);
    QQuickItem* remove = capsule->findChild<QQuickItem*>(u"capsuleRemove"_s);
    QObject* tooltip = capsule->findChild<QObject*>(u"capsuleTooltip"_s);
    ASSERT_TRUE(word && remove && tooltip);
    const QString longWord = host.root()->property("longWord").toString();

    // Narrowed to the flow's line, and alone on a line of its own.
    EXPECT_GT(capsule->implicitWidth(), 200);
    EXPECT_EQ(capsule->width(), 200);
    EXPECT_EQ(capsule->x(), 0);
    EXPECT_GT(capsule->y(), 0);
    EXPECT_TRUE(word->property("truncated").toBool());
    EXPECT_LT(word->width(), word->implicitWidth());
    // Eliding changes only what is painted; the text property still holds the whole word.
    EXPECT_EQ(word->property("text").toString(), longWord);

    // Without this check a collapsed button would pass the next one, as 0 equals 0.
    EXPECT_GT(remove->implicitWidth(), 0);
    EXPECT_EQ(remove->width(), remove->implicitWidth());
    // The word ends before the button starts and the button ends inside the capsule, so the word
    // alone gives up the missing width.
    EXPECT_LE(word->x() + word->width(), remove->x());
    EXPECT_LE(remove->x() + remove->width(), capsule->width());
    EXPECT_EQ(tooltip->property("text").toString(), longWord);

    QQuickItem* shortWord = host.item(u"shortCapsule"_s)->findChild<QQuickItem*>(u"capsuleWord"_s);
    ASSERT_TRUE(shortWord);
    EXPECT_FALSE(shortWord->property("truncated").toBool());
}

TEST_F(VocabularyKit, theRuleFieldsFollowThePagesFocusStateAndReportTheUsersFocus) {
    ASSERT_TRUE(activate());
    QQuickItem* find = host.item(u"ruleFind"_s);
    QQuickItem* replacement = host.item(u"ruleReplacement"_s);
    QQuickItem* elsewhere = host.item(u"elsewhere"_s);
    ASSERT_TRUE(find && replacement && elsewhere);

    // In: the page's state focuses the field it names.
    host.setRootProperty("focusedField", kFindField);
    EXPECT_TRUE(find->hasActiveFocus());
    host.setRootProperty("focusedField", kReplacementField);
    EXPECT_TRUE(replacement->hasActiveFocus());
    EXPECT_FALSE(find->hasActiveFocus());
    EXPECT_TRUE(host.root()->property("fieldReports").toList().isEmpty())
        << "focus the page gave is not reported back";

    // Out: a click elsewhere clears the state, a click into a field sets it.
    click(elsewhere);
    EXPECT_TRUE(elsewhere->hasActiveFocus());
    EXPECT_EQ(host.root()->property("focusedField").toInt(), kNoField);
    click(find);
    EXPECT_TRUE(find->hasActiveFocus());
    EXPECT_EQ(host.root()->property("focusedField").toInt(), kFindField);
    // Moving between the row's two fields goes straight from one to the other.
    click(replacement);
    EXPECT_EQ(host.root()->property("focusedField").toInt(), kReplacementField);
    // One report per click: elsewhere gives 0, find 1, replacement 2. If leaving find were
    // reported on its own, another 0 would stand between 1 and 2.
    QVariantList expected{kNoField, kFindField, kReplacementField};
    EXPECT_EQ(host.root()->property("fieldReports").toList(), expected);

    host.setRootProperty("focusedField", kNoField);
    EXPECT_FALSE(find->hasActiveFocus());
    EXPECT_FALSE(replacement->hasActiveFocus());
}

TEST_F(VocabularyKit, tabReachesEachCapsulesRemoveButtonAndSpaceAndReturnPressIt) {
    ASSERT_TRUE(activate());
    QStringList reached;
    // The limit of 20 steps turns a broken tab chain into a failed comparison instead of an
    // endless loop.
    for (int step = 0; step < 20 && reached.size() < 2; ++step) {
        QTest::keyClick(host.view.get(), Qt::Key_Tab);
        const QString capsule = capsuleWithFocusedRemove();
        // Tab may come round to the same capsule again, so each name is recorded once, in the
        // order first reached.
        if (!capsule.isEmpty() && !reached.contains(capsule))
            reached.append(capsule);
    }
    EXPECT_EQ(reached, (QStringList{u"shortCapsule"_s, u"longCapsule"_s}));

    QQuickItem* remove = host.item(u"shortCapsule"_s)->findChild<QQuickItem*>(u"capsuleRemove"_s);
    ASSERT_TRUE(remove);
    // The loop left the focus further along the chain, so it is put back on the first capsule's
    // button.
    remove->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(host.view.get(), Qt::Key_Space);
    host.settle();
    EXPECT_EQ(host.root()->property("removedCount").toInt(), 1);
    // Return goes to the same button without refocusing, so the capsule must still be there, and
    // focused, after the first press.
    QTest::keyClick(host.view.get(), Qt::Key_Return);
    host.settle();
    EXPECT_EQ(host.root()->property("removedCount").toInt(), 2);
    EXPECT_EQ(host.root()->property("removedWord").toString(), u"Qt"_s);
}

TEST_F(VocabularyKit, theRuleRowShowsItsFlagsAndNoIssueLineWithoutAnIssue) {
    QQuickItem* issue = host.item(u"ruleIssue"_s);
    QQuickItem* up = host.item(u"ruleMoveUp"_s);
    QQuickItem* down = host.item(u"ruleMoveDown"_s);
    ASSERT_TRUE(issue && up && down);
    EXPECT_FALSE(issue->isVisible());
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    QQuickItem* row = host.item(u"ruleRow"_s);
    // Measured before the issue is set, so the later comparison shows that the line takes up room
    // in the row.
    const double heightWithout = row->implicitHeight();
    row->setProperty("issue", u"Duplicate rule"_s);
    host.settle();
    EXPECT_TRUE(issue->isVisible());
    EXPECT_GT(row->implicitHeight(), heightWithout);
}

TEST_F(VocabularyKit, aTipsDescriptionWrapsAndIsNeverCutOff) {
    QQuickItem* tip = host.item(u"tipRow"_s);
    QQuickItem* description = host.item(u"tipDescription"_s);
    ASSERT_TRUE(tip && description);
    EXPECT_GT(description->property("lineCount").toInt(), 1);
    EXPECT_FALSE(description->property("truncated").toBool());
    // The description's bottom edge is mapped into the tip's coordinates and needs at least 14
    // below it: a bottom at 60 asks for an implicit height of 74 or more.
    EXPECT_GE(tip->implicitHeight(), description->mapToItem(tip, QPointF(0, description->height())).y() + 14);
}

TEST_F(VocabularyKit, eachFailureOpensTheFileAlertEvenWithTheSameTexts) {
    ASSERT_TRUE(activate());
    auto* alert = host.root()->findChild<QObject*>(u"vocabularyFileAlert"_s);
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->property("visible").toBool());
    for (const QString& id : {u"first"_s, u"second"_s}) {
        SCOPED_TRACE(id.toStdString());
        host.setRootProperty("alertId", id);
        // A popup's opened property turns true only once its enter transition has finished, later
        // than visible does.
        ASSERT_TRUE(spinUntil([alert] { return alert->property("opened").toBool(); }));
        QQuickItem* ok = nullptr;
        // Keeps the last match; with no match the pointer stays null and the assertion below stops
        // the test.
        for (QQuickItem* candidate : host.items(u"fileAlertOK"_s))
            ok = candidate;
        ASSERT_TRUE(ok);
        // The first is dismissed by Return alone, since the alert gives its
        // OK the keyboard; the second by pointer.
        if (id == u"first"_s) {
            ASSERT_TRUE(spinUntil([ok] { return ok->hasActiveFocus(); }));
            QTest::keyClick(host.view.get(), Qt::Key_Return);
        } else {
            click(ok);
        }
        // Waits until the alert is fully gone, so the second id has to open it again and can't
        // pass on the first showing.
        ASSERT_TRUE(spinUntil([alert] { return !alert->property("visible").toBool(); }));
    }
    EXPECT_EQ(host.root()->property("dismissals").toInt(), 2);
    // Dismissal also clears the id, so the next failure is a change from empty.
    EXPECT_TRUE(host.root()->property("alertId").toString().isEmpty());
}
