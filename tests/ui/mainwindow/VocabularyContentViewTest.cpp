// The vocabulary page in the main window's content, offscreen: its sections,
// the word and rule fields, the focus among the rules, how its rows are
// built and the keyboard's way through it.
#include "ContentViewHarness.h"

#include "support/PrintTo.h"
#include "support/QtMessageCapture.h"
#include "support/SpinUntil.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/notecard/views/TypeText.h"
#include "text/VocabularyReplacementRule.h"
#include "text/VocabularySettings.h"
#include "text/VocabularySettingsDocument.h"
#include "ui/vocabulary/VocabularyPageViewModel.h"
#include "ui/vocabulary/VocabularyRulesModel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The ids are random, so two calls give rules with the same texts and different ids. A test that
// looks a rule up by id must keep the list it stored. A count of 2 gives find0 to put0 and find1
// to put1; a count of 0 gives an empty list.
QList<VocabularyReplacementRule> numberedRules(int count) {
    QList<VocabularyReplacementRule> rules;
    for (int i = 0; i < count; ++i)
        rules.append({QUuid::createUuid(), u"find%1"_s.arg(i), u"put%1"_s.arg(i)});
    return rules;
}

// Climbs the visual parents, not the QObject owners. An item counts as within itself, and a null
// item is within nothing, so the tab walk can pass activeFocusItem() straight in and stop when the
// focus is gone.
bool isWithin(const QQuickItem* item, const QQuickItem* ancestor) {
    for (; item; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

// The main window's content on the vocabulary page, Virevid active and no
// screen reader unless a test says otherwise, with what the page reads
// stored before it opens.
class VocabularyPageView : public testing::Test {
protected:
    // Leaves the page closed, because a page reads its words and rules when it opens: a test first
    // calls storeWords or storeRules, then openPage. A test that wants the screen reader turns it
    // on again before opening.
    void SetUp() override {
        settings().setValue(u"activeASRBackend"_s, u"virevid"_s);
        // No screen reader, so the rows are built as they come into sight.
        h.content.announcer.setRunning(false);
    }

    FakeSettingsStore& settings() { return h.content.harness.settings; }
    // The setting is one string with a word per line, so a word given here must not hold a line
    // break. It is written straight to the settings, past the page's own checks, which lets a test
    // store more words than the page would accept.
    void storeWords(const QStringList& words) {
        VocabularySettings::customVocabulary.write(settings(), words.join(u'\n'));
    }
    // Saved as the draft, the form that keeps unfinished rules between visits, and not through the
    // page's rules model.
    void storeRules(const QList<VocabularyReplacementRule>& rules) { saveDraftReplacementRules(rules, settings()); }

    // A failed assertion here ends only this helper, and the test goes on. Whatever then reads
    // page() without checking it would work on a null item.
    void openPage() {
        h.window().setSelectedPage(MainWindowViewModel::Vocabulary);
        h.settle();
        ASSERT_TRUE(h.shows(u"vocabularyContentView"_s));
    }
    void goHome() {
        h.window().setSelectedPage(MainWindowViewModel::Home);
        h.settle();
    }
    QQuickItem* page() const { return h.item(u"vocabularyContentView"_s); }
    // Read afresh through the open page, since the view model lives only as long as one visit. A
    // pointer or reference taken from here or from rules() must not be used after goHome(), and
    // with no page open the call itself is invalid.
    VocabularyPageViewModel* viewModel() const {
        return page()->property("viewModel").value<VocabularyPageViewModel*>();
    }
    VocabularyRulesModel& rules() const { return *viewModel()->rules(); }
    QQuickItem* list() const { return h.item(u"vocabularyRuleList"_s); }

    // Activation is asynchronous, so this spins until the window really has the focus and returns
    // false if that does not happen in time. It comes before tests type or look at
    // hasActiveFocus(), as an item's active focus depends on its window's.
    bool activate() {
        h.view->requestActivate();
        return spinUntil([this] { return QGuiApplication::focusWindow() == h.view.get(); });
    }
    void click(QQuickItem* item) {
        // The click goes to a point in the window, not to the item itself: whatever lies at the
        // item's centre receives it. An item scrolled out of sight has to be scrolled back first.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, centre);
        h.settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(h.view.get(), key, modifiers);
        h.settle();
    }
    // Adds to what the field already holds rather than replacing it: "!" typed into a field with
    // "receive" gives "receive!". A test that needs other text in a filled field has to empty it
    // or set its text property.
    void type(QQuickItem* field, const QString& text) {
        field->forceActiveFocus(Qt::TabFocusReason);
        typeText(h.view.get(), text);
        h.settle();
    }

    // The built rows of the rule list, by their position.
    QMap<int, QQuickItem*> builtRows() const {
        QMap<int, QQuickItem*> rows;
        for (QQuickItem* slice : h.items(u"vocabularyRuleSlice"_s))
            rows.insert(slice->property("index").toInt(), slice);
        return rows;
    }
    // Null both when the row is not built and when it has no child of that name. Rows come and go
    // with scrolling, so a field must be fetched again after the list has moved.
    QQuickItem* ruleField(int row, const QString& name) const {
        QQuickItem* slice = builtRows().value(row);
        return slice ? slice->findChild<QQuickItem*>(name) : nullptr;
    }
    void scrollListTo(qreal contentY) {
        list()->setProperty("contentY", contentY);
        h.settle();
    }
    void scrollListToEnd() {
        // The list learns its full height as it builds rows on the way.
        for (int pass = 0; pass < 20; ++pass) {
            // The list's content starts at originY, which need not be 0 because the header above
            // the first rule can grow upwards. With originY -400, a content height of 3000 and a
            // list 600 high, the last position is -400 + 3000 - 600 = 2000.
            const qreal end = list()->property("originY").toReal() + list()->property("contentHeight").toReal() -
                              list()->height();
            // One is added to both sides because qFuzzyCompare compares relative to the smaller
            // value and so does not work near 0. If the end is still moving after 20 passes the
            // loop just stops, so a test should check what it needs from the scroll.
            if (qFuzzyCompare(list()->property("contentY").toReal() + 1, end + 1))
                break;
            scrollListTo(end);
        }
    }

    // The control with keyboard focus by the name of the nearest named item
    // up from it; a capsule's button with its word, a rule's controls with
    // the rule's position.
    QString focusStop() const {
        QQuickItem* focused = h.view->activeFocusItem();
        QQuickItem* named = focused;
        while (named && named->objectName().isEmpty())
            named = named->parentItem();
        if (!named)
            return u"<none>"_s;
        QString name = named->objectName();
        // Starts above the named item and stops at the first capsule or rule row it meets. The
        // remove button in the capsule for alpha becomes "capsuleRemove:alpha" and the find field
        // of the first rule "ruleFind:0"; a control outside both keeps its bare name.
        for (QQuickItem* up = named->parentItem(); up; up = up->parentItem()) {
            if (up->objectName() == u"vocabularyCapsule"_s)
                return name + u':' + up->property("word").toString();
            if (up->objectName() == u"vocabularyRuleSlice"_s)
                return name + u':' + QString::number(up->property("index").toInt());
        }
        return name;
    }

    ContentViewHarness h;
};

} // namespace

TEST_F(VocabularyPageView, theSidebarOpensThePageAndEachVisitStartsAnew) {
    storeWords({u"Kubernetes"_s});
    QQuickItem* row = h.item(u"sidebarPage1"_s);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isEnabled());
    SidebarNavigationModel& destinations = *h.content.mainWindow->sidebar()->navigation();
    EXPECT_TRUE(destinations.data(destinations.index(1), SidebarNavigationModel::TooltipRole).toString().isEmpty());
    // Opens the page by keyboard through the sidebar's row instead of with openPage(), so that the
    // row's own handling is what is tested.
    row->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_EQ(h.window().selectedPage(), MainWindowViewModel::Vocabulary);
    ASSERT_TRUE(h.shows(u"vocabularyContentView"_s));
    for (const QString& section : {u"vocabularyWordSection"_s, u"vocabularyTips"_s, u"vocabularyWarning"_s,
                                   u"vocabularyPreviewEditor"_s, u"vocabularyAddRuleButton"_s})
        EXPECT_TRUE(h.shows(section)) << section.toStdString();
    EXPECT_EQ(h.items(u"vocabularyCapsule"_s).size(), 1);

    // What a visit holds but does not store goes with it; the draft stays.
    QPointer<VocabularyPageViewModel> first = viewModel();
    // Two kinds of state are set up: a word only typed, which must be lost, and a rule that was
    // added and then had its find text emptied, which must come back with its issue.
    first->setNewWord(u"half typed"_s);
    first->rules()->setNewFind(u"x"_s);
    first->rules()->setNewReplacement(u"y"_s);
    first->rules()->addRule();
    first->rules()->setFind(0, QString());
    ASSERT_TRUE(first->rules()->hasIssues());
    goHome();
    EXPECT_FALSE(h.shows(u"vocabularyContentView"_s));
    // A QPointer turns null when its object is destroyed. Objects released with deleteLater() wait
    // for a DeferredDelete event, which nested event processing may hold back, so those events are
    // sent explicitly on each turn of the wait.
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));

    openPage();
    ASSERT_NE(viewModel(), nullptr);
    EXPECT_TRUE(viewModel()->newWord().isEmpty());
    // The count shows that the draft kept the rule though it is incomplete, and hasIssues() that
    // the new visit judged it again, with the notice and the row's own issue text both on show.
    EXPECT_EQ(rules().count(), 1);
    EXPECT_TRUE(rules().hasIssues());
    EXPECT_TRUE(h.shows(u"vocabularyDraftNotice"_s));
    EXPECT_EQ(builtRows().value(0)->findChild<QQuickItem*>(u"ruleIssue"_s)->isVisible(), true);
}

TEST_F(VocabularyPageView, returnAddsInTheWordAndReplaceWithFieldsAndNothingInTheOtherRuleFields) {
    storeRules(numberedRules(1));
    openPage();
    ASSERT_TRUE(activate());
    QQuickItem* wordField = h.item(u"vocabularyAddWordField"_s);
    type(wordField, u"Kubernetes"_s);
    EXPECT_TRUE(h.item(u"vocabularyAddWordButton"_s)->isEnabled());
    press(Qt::Key_Return);
    // Return has to do three things at once: store the word, empty the field and leave the
    // keyboard there, so that the next word can be typed without a click.
    EXPECT_EQ(viewModel()->words(), QStringList{u"Kubernetes"_s});
    EXPECT_TRUE(wordField->property("text").toString().isEmpty());
    EXPECT_TRUE(wordField->hasActiveFocus());
    EXPECT_EQ(h.items(u"vocabularyCapsule"_s).size(), 1);
    EXPECT_EQ(h.item(u"vocabularyWordCounter"_s)->property("text").toString(), u"1/150"_s);

    QQuickItem* newFind = h.item(u"vocabularyNewFindField"_s);
    QQuickItem* newReplacement = h.item(u"vocabularyNewReplacementField"_s);
    QQuickItem* findPlaceholder = newFind->findChild<QQuickItem*>(u"fieldPlaceholder"_s);
    ASSERT_TRUE(findPlaceholder);
    EXPECT_TRUE(findPlaceholder->isVisible());
    EXPECT_EQ(findPlaceholder->property("text").toString(), u"Find"_s);
    type(newFind, u"teh"_s);
    EXPECT_FALSE(findPlaceholder->isVisible());
    type(newReplacement, u"the"_s);
    ASSERT_TRUE(rules().canAddRule());
    // Return or Enter in "Replace with" adds the rule as the button does and
    // takes the keyboard back to Find; in Find nothing happens.
    struct Case {
        Qt::Key key;
        QString find;
        QString replacement;
    };
    const Case cases[] = {{Qt::Key_Return, u"teh"_s, u"the"_s}, {Qt::Key_Enter, u"adn"_s, u"and"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find.toStdString());
        // The first case uses the texts typed above, where canAddRule() was checked. Typing them
        // again would add to them and give "tehteh". The second case starts from the fields the
        // first one emptied.
        if (c.find != u"teh"_s) {
            type(newFind, c.find);
            type(newReplacement, c.replacement);
        }
        const int before = rules().count();
        // Find is tried first, while both fields are filled and a rule could be added. An
        // unchanged count therefore shows that the key is ignored there, not that there was
        // nothing to add.
        newFind->forceActiveFocus(Qt::TabFocusReason);
        press(c.key);
        EXPECT_EQ(rules().count(), before);
        newReplacement->forceActiveFocus(Qt::TabFocusReason);
        press(c.key);
        ASSERT_EQ(rules().count(), before + 1);
        EXPECT_EQ(rules().rules().last().find, c.find);
        EXPECT_EQ(rules().rules().last().replacement, c.replacement);
        EXPECT_TRUE(newFind->property("text").toString().isEmpty());
        EXPECT_TRUE(newReplacement->property("text").toString().isEmpty());
        EXPECT_TRUE(newFind->hasActiveFocus());
        // With nothing to add, it adds nothing.
        newReplacement->forceActiveFocus(Qt::TabFocusReason);
        press(c.key);
        EXPECT_EQ(rules().count(), before + 1);
    }
    // In a rule's own fields Return edits nothing and adds nothing.
    type(newFind, u"recieve"_s);
    type(newReplacement, u"receive"_s);
    const int added = rules().count();
    const VocabularyReplacementRule first = rules().rules().at(0);
    for (QQuickItem* field : {ruleField(0, u"ruleFind"_s), ruleField(0, u"ruleReplacement"_s)}) {
        ASSERT_TRUE(field);
        field->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        press(Qt::Key_Enter);
        EXPECT_EQ(rules().count(), added);
    }
    EXPECT_EQ(rules().rules().at(0), first);
    EXPECT_EQ(newFind->property("text").toString(), u"recieve"_s);
    EXPECT_EQ(rules().newReplacement(), u"receive"_s);

    // The button adds it, and typing in a row edits its rule in place.
    click(h.item(u"vocabularyAddRuleButton"_s));
    ASSERT_EQ(rules().count(), added + 1);
    EXPECT_TRUE(newFind->property("text").toString().isEmpty());
    // The count before the click is also the position of the rule just added: one stored rule and
    // two from the cases make 3, so the new one stands at position 3 of 4.
    type(ruleField(added, u"ruleReplacement"_s), u"!"_s);
    EXPECT_EQ(rules().rules().at(added).replacement, u"receive!"_s);
}

TEST_F(VocabularyPageView, aClickSetsTheRuleFocusAndTheFocusStateFocusesItsFieldAgainAfterScrolling) {
    const QList<VocabularyReplacementRule> stored = numberedRules(80);
    storeRules(stored);
    openPage();
    ASSERT_TRUE(activate());
    // focusedRuleId() gives the id as text without braces, so the ids to compare with or pass to
    // focusField() are written the same way.
    const QString idOf3 = stored.at(3).id.toString(QUuid::WithoutBraces);

    QQuickItem* replacement0 = ruleField(0, u"ruleReplacement"_s);
    ASSERT_TRUE(replacement0);
    click(replacement0);
    EXPECT_TRUE(replacement0->hasActiveFocus());
    EXPECT_EQ(rules().focusedRuleId(), stored.at(0).id.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(rules().focusIsReplacement());

    // A click elsewhere on the page leaves the rule fields.
    scrollListTo(list()->property("originY").toReal());
    click(h.item(u"vocabularyAddWordField"_s));
    EXPECT_TRUE(rules().focusedRuleId().isEmpty());

    // This time the focus is set from the model, with no click: the row has to read the state and
    // focus its own field. The false picks Find, true would pick the replacement.
    rules().focusField(idOf3, false);
    h.settle();
    ASSERT_TRUE(ruleField(3, u"ruleFind"_s));
    EXPECT_TRUE(ruleField(3, u"ruleFind"_s)->hasActiveFocus());

    // Scrolled out of sight its row goes, and the state stays with the page.
    scrollListToEnd();
    // Without this the rest would prove little: only if row 3 is really gone does finding its
    // field focused later show that a newly built row takes the focus from the page's state.
    ASSERT_FALSE(builtRows().contains(3));
    EXPECT_EQ(rules().focusedRuleId(), idOf3);
    scrollListTo(list()->property("originY").toReal());
    ASSERT_TRUE(ruleField(3, u"ruleFind"_s));
    EXPECT_TRUE(ruleField(3, u"ruleFind"_s)->hasActiveFocus());
    EXPECT_EQ(rules().focusedRuleId(), idOf3);
    EXPECT_FALSE(rules().focusIsReplacement());
}

TEST_F(VocabularyPageView, theFocusMovingToTheNextRuleBringsTheOneAfterItIntoSight) {
    const QList<VocabularyReplacementRule> stored = numberedRules(80);
    storeRules(stored);
    openPage();
    ASSERT_TRUE(activate());
    const auto lastBuilt = [this] { return builtRows().lastKey(); };
    // The first position with no row yet. If rows 0 to 12 are built, this is 13: the focus goes to
    // rule 11, then to rule 12, and row 13 has to be built and come wholly into sight.
    const int beyond = lastBuilt() + 1;
    rules().focusField(stored.at(beyond - 2).id.toString(QUuid::WithoutBraces), true);
    h.settle();
    // The spy starts after the first focus change has settled, so that only the step to the next
    // rule is counted. It must ask for exactly one scroll.
    QSignalSpy scrolls(&rules(), &VocabularyRulesModel::scrollToRowRequested);
    rules().focusField(stored.at(beyond - 1).id.toString(QUuid::WithoutBraces), false);
    h.settle();
    EXPECT_EQ(scrolls.count(), 1);
    ASSERT_TRUE(builtRows().contains(beyond));
    QQuickItem* row = builtRows().value(beyond);
    // The list and the row are both mapped to the scene, as their own coordinates have different
    // origins. contains() wants the whole row in the list's visible area, so a row that is built
    // but cut off at the edge fails.
    const QRectF shown = list()->mapRectToScene(list()->boundingRect());
    EXPECT_TRUE(shown.contains(row->mapRectToScene(row->boundingRect()))) << "row " << beyond;
}

TEST_F(VocabularyPageView, aLongWordElidesWhileItsRemoveButtonAndTooltipStayWhole) {
    // Twelve copies of 35 characters, less the last space, make 419 characters, meant to be wider
    // than the page. The check of implicitWidth below confirms it; otherwise nothing would need to
    // elide.
    const QString longWord = u"Supercalifragilisticexpialidocious "_s.repeated(12).trimmed();
    storeWords({u"short"_s, longWord});
    openPage();
    QQuickItem* capsule = nullptr;
    for (QQuickItem* found : h.items(u"vocabularyCapsule"_s))
        if (found->property("word").toString() == longWord)
            capsule = found;
    ASSERT_TRUE(capsule);
    QQuickItem* flow = h.item(u"vocabularyWords"_s);
    QQuickItem* word = capsule->findChild<QQuickItem*>(u"capsuleWord"_s);
    QQuickItem* remove = capsule->findChild<QQuickItem*>(u"capsuleRemove"_s);
    QObject* tooltip = capsule->findChild<QObject*>(u"capsuleTooltip"_s);
    ASSERT_TRUE(flow && word && remove && tooltip);

    EXPECT_GT(capsule->implicitWidth(), flow->width());
    // The capsule asks for more than the row has and is held to the row's width, starting at its
    // left edge. The word alone gives way: it is cut off in the drawing, while its text property
    // and the tooltip keep all of it.
    EXPECT_EQ(capsule->width(), flow->width());
    EXPECT_EQ(capsule->x(), 0);
    EXPECT_TRUE(word->property("truncated").toBool());
    EXPECT_EQ(word->property("text").toString(), longWord);
    EXPECT_EQ(remove->width(), remove->implicitWidth());
    EXPECT_GT(remove->width(), 0);
    // The parts must follow one another without overlap: the word ends before the button begins,
    // and the button ends inside the capsule.
    EXPECT_LE(word->x() + word->width(), remove->x());
    EXPECT_LE(remove->x() + remove->width(), capsule->width());
    EXPECT_EQ(tooltip->property("text").toString(), longWord);
    // Within the page: the card holds the whole capsule.
    const QRectF page = this->page()->mapRectToScene(this->page()->boundingRect());
    EXPECT_TRUE(page.contains(capsule->mapRectToScene(capsule->boundingRect())));
}

// Built all at once only while a screen reader runs and the list holds at
// most 500 rules; otherwise only what is in sight and a little around it.
TEST_F(VocabularyPageView, rowsAreBuiltEagerlyOnlyForTheReaderAndAtMost500Rules) {
    struct Case {
        int rules;
        bool reader;
        bool eager;
    };
    // The first two cases stand on either side of the limit with the reader running. The third has
    // a count within the limit, so only the missing reader can be what keeps the rows from being
    // built.
    const Case cases[] = {{500, true, true}, {501, true, false}, {500, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rules << " rules, reader " << c.reader);
        // Leaves the page of the case before, since the reader's state and the rules have to be in
        // place when the next page opens.
        goHome();
        h.content.announcer.setRunning(c.reader);
        storeRules(numberedRules(c.rules));
        openPage();
        ASSERT_EQ(rules().count(), c.rules);
        EXPECT_EQ(rules().rowsBuiltEagerly(), c.eager);
        if (c.eager) {
            // A row built out of sight still takes the keyboard the page's
            // focus state gives it.
            ASSERT_TRUE(activate());
            // Rule 450 is far below what the window shows, so its row exists only if rows are
            // built eagerly. The waits allow for rows that are built over several turns of the
            // event loop, and the focus is checked once all are there.
            rules().focusField(rules().rules().at(450).id.toString(QUuid::WithoutBraces), true);
            EXPECT_TRUE(spinUntil([&] { return builtRows().size() == c.rules; })) << builtRows().size();
            EXPECT_TRUE(spinUntil([&] { return ruleField(450, u"ruleReplacement"_s)->hasActiveFocus(); }));
        } else {
            EXPECT_GT(builtRows().size(), 0);
            // Not an exact count, which would depend on the heights of window and rows. It only
            // has to be far from 500 and still leave room for the rows kept around the visible
            // ones.
            EXPECT_LT(builtRows().size(), 60);
        }
    }
}

TEST_F(VocabularyPageView, theBackendSwitchHidesTheWordsAndMovesTheFileButtons) {
    storeWords({u"alpha"_s});
    openPage();
    // True only if the holder is visible and on show, has an import button and lies inside the
    // list, so that it scrolls with the page. Each holder is asked both ways, as the buttons must
    // stand in just one of the two places.
    const auto fileButtonsShowIn = [this](const QString& holder) {
        QQuickItem* row = nullptr;
        for (QQuickItem* found : h.items(holder))
            row = found;
        return row && row->isVisible() && h.shows(holder) && row->findChild<QQuickItem*>(u"vocabularyImportButton"_s) &&
               isWithin(row, list());
    };
    EXPECT_TRUE(h.shows(u"vocabularyWordSection"_s));
    EXPECT_TRUE(h.shows(u"vocabularyTips"_s));
    EXPECT_TRUE(h.shows(u"vocabularyWarning"_s));
    EXPECT_TRUE(fileButtonsShowIn(u"vocabularyWordsFileButtons"_s));
    EXPECT_FALSE(fileButtonsShowIn(u"vocabularyRulesFileButtons"_s));

    // The backend changes while the page is open, so the sections have to follow the state without
    // a new visit. The preview must stay, since the rules apply with either backend.
    h.content.state->setActiveBackend(u"parakeet"_s);
    h.settle();
    EXPECT_FALSE(h.shows(u"vocabularyWordSection"_s));
    EXPECT_FALSE(h.shows(u"vocabularyTips"_s));
    EXPECT_FALSE(h.shows(u"vocabularyWarning"_s));
    EXPECT_FALSE(fileButtonsShowIn(u"vocabularyWordsFileButtons"_s));
    EXPECT_TRUE(fileButtonsShowIn(u"vocabularyRulesFileButtons"_s));
    EXPECT_TRUE(h.shows(u"vocabularyPreviewEditor"_s));

    h.content.state->setActiveBackend(u"virevid"_s);
    h.settle();
    EXPECT_TRUE(h.shows(u"vocabularyWordSection"_s));
    EXPECT_TRUE(fileButtonsShowIn(u"vocabularyWordsFileButtons"_s));
}

TEST_F(VocabularyPageView, theCountRowWarnsWhenTheEngineReadsOnlyTheLastWords) {
    storeWords({u"alpha"_s, u"beta"_s, u"gamma"_s});
    openPage();
    FakeVocabularyPromptFitter& fitter = h.content.vocabularyFitter;
    // The page must have put its question to the fitter by now. The fake has not been told to
    // answer yet, and until it does there must be no warning.
    ASSERT_FALSE(fitter.asked.isEmpty());
    EXPECT_FALSE(h.shows(u"vocabularyFitWarning"_s));
    // Answers the latest question, the last in the list. The counter checked below still says
    // 3/150: it counts the stored words, however many of them the engine reads.
    fitter.answer(fitter.asked.size() - 1, promptFit(2, 3));
    h.settle();
    ASSERT_TRUE(h.shows(u"vocabularyFitWarning"_s));
    EXPECT_EQ(h.item(u"vocabularyFitWarning"_s)->property("text").toString(), viewModel()->fitWarningText());
    EXPECT_FALSE(viewModel()->fitWarningText().isEmpty());
    EXPECT_EQ(h.item(u"vocabularyWordCounter"_s)->property("text").toString(), u"3/150"_s);
}

TEST_F(VocabularyPageView, thePreviewShowsTheRulesOutputOrADash) {
    // One rule changes a word and the other replaces "um" with nothing. The second can leave the
    // output empty though there is input, which is the other way to get the dash.
    storeRules({{QUuid::createUuid(), u"teh"_s, u"the"_s}, {QUuid::createUuid(), u"um"_s, QString()}});
    openPage();
    ASSERT_TRUE(activate());
    QQuickItem* output = h.item(u"vocabularyPreviewOutput"_s);
    QQuickItem* editor = h.item(u"vocabularyPreviewEditor"_s);
    ASSERT_TRUE(output && editor);
    EXPECT_EQ(output->property("text").toString(), u"\u2014"_s);
    type(editor, u"teh cat"_s);
    EXPECT_EQ(output->property("text").toString(), u"the cat"_s);
    // A change to a rule shows at once.
    type(ruleField(0, u"ruleReplacement"_s), u"e"_s);
    EXPECT_EQ(output->property("text").toString(), u"thee cat"_s);

    // Set as a property to replace the text; typing would add to "teh cat". The rule for "um"
    // leaves nothing, so the output falls back to the dash while previewText() still holds the
    // input.
    editor->setProperty("text", u"um"_s);
    h.settle();
    EXPECT_EQ(rules().previewText(), u"um"_s);
    EXPECT_EQ(output->property("text").toString(), u"\u2014"_s);
}

// The page's two alerts settle their size as the page is made, and an open
// alert holds its whole wrapped message above its OK.
TEST_F(VocabularyPageView, theAlertsSettleTheirSizeWithoutABindingLoopAndShowTheWholeMessage) {
    QStringList full;
    for (int i = 0; i < 150; ++i)
        full.append(u"w%1"_s.arg(i));
    storeWords(full);
    // Made before the page opens, because a binding loop is reported while the items are created
    // and laid out. Captured later, those messages would be missed.
    const QtMessageCapture messages;
    openPage();
    ASSERT_TRUE(activate());
    const QStringList loops = messages.containing(u"Binding loop"_s);
    EXPECT_TRUE(loops.isEmpty()) << loops.join(u'\n').toStdString();
    // The list already holds 150 words, so adding one more is refused and opens the alert. That is
    // the way to get a real message laid out.
    type(h.item(u"vocabularyAddWordField"_s), u"one more"_s);
    press(Qt::Key_Return);
    auto* limit = page()->findChild<QObject*>(u"vocabularyWordLimitAlert"_s);
    ASSERT_TRUE(limit);
    ASSERT_TRUE(spinUntil([&] { return limit->property("opened").toBool(); }));
    // The name is looked up among all the items, and the alerts can share it, so the visible one
    // is taken. Measuring a closed alert would say nothing about the open one.
    QQuickItem* message = nullptr;
    for (QQuickItem* found : h.items(u"fileAlertMessage"_s))
        if (found->isVisible())
            message = found;
    ASSERT_TRUE(message);
    // More than one line shows that the message really wraps, which is the case where a height
    // settled too early would cut it. The height check then asks for room for all the lines.
    EXPECT_GT(message->property("lineCount").toInt(), 1);
    EXPECT_GE(message->height(), message->property("contentHeight").toReal());
    EXPECT_FALSE(message->property("truncated").toBool());
    // Asked a second time because opening the alert lays it out again and could report a loop of
    // its own.
    EXPECT_TRUE(messages.containing(u"Binding loop"_s).isEmpty());
}

TEST_F(VocabularyPageView, theAlertsShowAndOKDismissesThem) {
    QStringList full;
    for (int i = 0; i < 150; ++i)
        full.append(u"w%1"_s.arg(i));
    storeWords(full);
    openPage();
    ASSERT_TRUE(activate());
    type(h.item(u"vocabularyAddWordField"_s), u"one more"_s);
    press(Qt::Key_Return);
    // The view model's flag is set as soon as the word is refused, while the alert itself takes
    // time to open, so the flag is asserted at once and the opening is waited for.
    ASSERT_TRUE(viewModel()->showWordLimitAlert());
    QObject* limit = page()->findChild<QObject*>(u"vocabularyWordLimitAlert"_s);
    ASSERT_TRUE(limit);
    EXPECT_TRUE(spinUntil([&] { return limit->property("opened").toBool(); }));
    EXPECT_EQ(limit->property("title").toString(), u"Word Limit Reached"_s);
    // The refused word stays in the field, so that the user can make room and add it without
    // typing it again.
    EXPECT_EQ(viewModel()->newWord(), u"one more"_s);
    QQuickItem* ok = nullptr;
    for (QQuickItem* found : h.items(u"fileAlertOK"_s))
        if (found->isVisible())
            ok = found;
    ASSERT_TRUE(ok);
    click(ok);
    EXPECT_TRUE(spinUntil([&] { return !viewModel()->showWordLimitAlert(); }));

    // Exporting more than 150 words fails before any save panel.
    storeWords(full + QStringList{u"extra"_s});
    h.item(u"vocabularyExportButton"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(h.content.dialogs.savePanelCount(), 0);
    ASSERT_TRUE(viewModel()->hasFileAlert());
    QObject* fileAlert = page()->findChild<QObject*>(u"vocabularyFileAlert"_s);
    ASSERT_TRUE(fileAlert);
    EXPECT_TRUE(spinUntil([&] { return fileAlert->property("opened").toBool(); }));
    EXPECT_EQ(fileAlert->property("title").toString(), viewModel()->fileAlertTitle());
    // Escape closes this alert where OK closed the first one. Either way the view model's state
    // must be cleared too, not only the popup hidden.
    press(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !viewModel()->hasFileAlert(); }));
}

// Tab and Shift+Tab reach every control of the page in reading order, each
// rule's controls in turn however many rules there are, and leave the page
// from the preview.
TEST_F(VocabularyPageView, tabWalksEveryControlInReadingOrderAndLeavesFromThePreview) {
    storeWords({u"alpha"_s, u"beta"_s});
    const int ruleCount = 30;
    storeRules(numberedRules(ruleCount));
    openPage();
    ASSERT_TRUE(activate());
    // Fills every field that a button depends on: the add buttons need something to add and the
    // clear button a search. The search for "a" matches both alpha and beta, so both capsules stay
    // in the walk.
    viewModel()->setNewWord(u"gamma"_s);
    viewModel()->setSearchText(u"a"_s);
    rules().setNewFind(u"new"_s);
    rules().setNewReplacement(u"rule"_s);
    h.settle();

    QStringList expected{u"vocabularyImportButton"_s,
                         u"vocabularyExportButton"_s,
                         u"vocabularyAddWordField"_s,
                         u"vocabularyAddWordButton"_s,
                         u"vocabularySearchField"_s,
                         u"vocabularyClearSearchButton"_s,
                         u"capsuleRemove:alpha"_s,
                         u"capsuleRemove:beta"_s,
                         u"vocabularyNewFindField"_s,
                         u"vocabularyNewReplacementField"_s,
                         u"vocabularyAddRuleButton"_s};
    for (int row = 0; row < ruleCount; ++row) {
        const QString at = u":"_s + QString::number(row);
        expected << u"ruleFind"_s + at << u"ruleReplacement"_s + at;
        // The first rule has no stop for moving up and the last none for moving down. With 30
        // rules that makes 30 * 5 - 2 = 148 stops, and with the 11 before and the preview after
        // them 160 in all.
        if (row > 0)
            expected << u"ruleMoveUp"_s + at;
        if (row + 1 < ruleCount)
            expected << u"ruleMoveDown"_s + at;
        expected << u"ruleDelete"_s + at;
    }
    expected << u"vocabularyPreviewEditor"_s;

    const auto walk = [&](bool forward) {
        QStringList stops;
        // Ends when the focus leaves the page. The five extra steps are a limit for the case where
        // the focus goes round inside the page: the walk then stops with too many stops and the
        // comparison fails, instead of running forever.
        for (int step = 0; step < expected.size() + 5; ++step) {
            if (!isWithin(h.view->activeFocusItem(), page()))
                break;
            stops.append(focusStop());
            // Each stop is brought into sight, whole when it fits.
            QQuickItem* focused = h.view->activeFocusItem();
            // Mapped into the list's own area, where 0 is its visible top edge. Half a pixel is
            // allowed on either side because positions may be fractional. A control taller than
            // the list cannot fit, so it only has to be partly in sight.
            const QRectF shown = focused->mapRectToItem(list(), QRectF(0, 0, focused->width(), focused->height()));
            if (shown.height() <= list()->height())
                EXPECT_TRUE(shown.top() >= -0.5 && shown.bottom() <= list()->height() + 0.5) << stops.last().toStdString();
            else
                EXPECT_TRUE(shown.intersects(QRectF(0, 0, list()->width(), list()->height()))) << stops.last().toStdString();
            press(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        }
        return stops;
    };
    // The sidebar's last stop leads into the page.
    h.item(u"sidebarVersionLink"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusStop(), u"vocabularyImportButton"_s);
    EXPECT_EQ(walk(true), expected);
    // Tab left the page for the sidebar, and the preview kept no tab of it.
    EXPECT_EQ(focusStop(), u"sidebarPage0"_s);
    // A text editor would normally take Tab as a character. An empty preview shows that the key
    // moved the focus and typed nothing.
    EXPECT_TRUE(rules().previewText().isEmpty());

    h.item(u"vocabularyPreviewEditor"_s)->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    QStringList backward = walk(false);
    // Turned round so that one expected list serves both ways and a control skipped in only one
    // direction is found.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);

    // A moved rule takes its turn where it now stands.
    rules().moveRule(rules().rules().at(0).id, 1);
    h.settle();
    h.item(u"vocabularyAddRuleButton"_s)->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    QStringList afterMove;
    for (int step = 0; step < 4; ++step) {
        press(Qt::Key_Tab);
        afterMove.append(focusStop());
    }
    EXPECT_EQ(afterMove, (QStringList{u"ruleFind:0"_s, u"ruleReplacement:0"_s, u"ruleMoveDown:0"_s, u"ruleDelete:0"_s}));
}

TEST_F(VocabularyPageView, spaceAndReturnPressThePagesButtons) {
    storeWords({u"alpha"_s});
    storeRules(numberedRules(3));
    openPage();
    ASSERT_TRUE(activate());
    // A button has to be enabled before it is focused, which is why the steps below set their text
    // and settle first. A missing item ends only this lambda, and the key pressed next would then
    // go to whatever has the focus.
    const auto focus = [this](QQuickItem* item) {
        ASSERT_TRUE(item);
        item->forceActiveFocus(Qt::TabFocusReason);
        h.settle();
    };

    viewModel()->setNewWord(u"beta"_s);
    h.settle();
    focus(h.item(u"vocabularyAddWordButton"_s));
    press(Qt::Key_Space);
    EXPECT_EQ(viewModel()->wordCount(), 2);

    // Matches neither word, so the notice for no results shows. Clearing the search afterwards
    // also brings back both capsules, which the removal below needs.
    viewModel()->setSearchText(u"zzz"_s);
    h.settle();
    EXPECT_TRUE(h.shows(u"vocabularyNoResults"_s));
    focus(h.item(u"vocabularyClearSearchButton"_s));
    press(Qt::Key_Return);
    EXPECT_TRUE(viewModel()->searchText().isEmpty());

    focus(h.item(u"vocabularyImportButton"_s));
    press(Qt::Key_Return);
    EXPECT_EQ(h.content.dialogs.filePanelCount(), 1);
    // Cancelled so that no panel is left open when the next button is pressed.
    h.content.dialogs.cancelFilePanel();
    focus(h.item(u"vocabularyExportButton"_s));
    press(Qt::Key_Space);
    EXPECT_EQ(h.content.dialogs.savePanelCount(), 1);
    h.content.dialogs.cancelSavePanel();

    QList<QQuickItem*> capsules = h.items(u"vocabularyCapsule"_s);
    ASSERT_EQ(capsules.size(), 2);
    focus(capsules.front()->findChild<QQuickItem*>(u"capsuleRemove"_s));
    press(Qt::Key_Return);
    EXPECT_EQ(viewModel()->words(), QStringList{u"beta"_s});

    // Remembered before the move, as the positions change with it: the rule from position 1 must
    // be at position 0 once the first has moved down.
    const QString second = rules().rules().at(1).find;
    focus(ruleField(0, u"ruleMoveDown"_s));
    press(Qt::Key_Space);
    EXPECT_EQ(rules().rules().at(0).find, second);
    focus(ruleField(2, u"ruleMoveUp"_s));
    press(Qt::Key_Return);
    focus(ruleField(0, u"ruleDelete"_s));
    press(Qt::Key_Space);
    EXPECT_EQ(rules().count(), 2);

    rules().setNewFind(u"a"_s);
    rules().setNewReplacement(u"b"_s);
    h.settle();
    focus(h.item(u"vocabularyAddRuleButton"_s));
    press(Qt::Key_Return);
    EXPECT_EQ(rules().count(), 3);
}

// The words are laid out once the page has its width, which grows the list's
// header upwards from the first rule: the page must still open at its top.
// And a wheel over the preview, which has room for its text, scrolls the
// page rather than being swallowed by the editor.
TEST_F(VocabularyPageView, thePageOpensAtItsTopAndTheWheelOverThePreviewScrollsThePage) {
    QStringList words;
    for (int i = 0; i < 120; ++i)
        words.append(u"term%1"_s.arg(i));
    storeWords(words);
    QList<VocabularyReplacementRule> many;
    for (int i = 0; i < 60; ++i)
        many.append({QUuid::createUuid(), u"find%1"_s.arg(i), u"replace%1"_s.arg(i)});
    storeRules(many);
    openPage();
    EXPECT_TRUE(list()->property("atYBeginning").toBool());
    QQuickItem* field = h.item(u"vocabularyAddWordField"_s);
    ASSERT_TRUE(field);
    // Mapped to the list, so 0 is the top of the visible area. Besides the list's own word that it
    // is at the beginning, this checks that the word field in the header can really be seen.
    const qreal fieldTop = field->mapToItem(list(), QPointF(0, 0)).y();
    EXPECT_GE(fieldTop, 0.0);
    EXPECT_LT(fieldTop, list()->height());

    // The preview is at the end of the page. From there the list also has room to move up, which
    // is the direction the wheel turns.
    scrollListToEnd();
    QQuickItem* editor = h.item(u"vocabularyPreviewEditor"_s);
    ASSERT_TRUE(editor);
    const QPointF centre = editor->mapToScene(QPointF(editor->width() / 2, editor->height() / 2));
    const qreal before = list()->property("contentY").toReal();
    // An angle of 120 is one notch of a common wheel, and a positive one turns away from the user
    // and scrolls up, so contentY must get smaller. The event goes to the window at the editor's
    // centre, so the editor gets the first chance to take it.
    QWheelEvent wheel(centre, h.view->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.view.get(), &wheel);
    // A wheel turn flicks the page: it moves over the next frames.
    EXPECT_TRUE(spinUntil([&] { return list()->property("contentY").toReal() < before; }))
        << "the wheel over the preview moves the page up";
}

// A deleted rule's row takes the keyboard with it: the keyboard goes on to
// the rule that takes its place, then the one above, then the new rule's find
// field, whether the delete was pressed by key or clicked.
TEST_F(VocabularyPageView, aDeleteFromTheKeyboardKeepsTheKeyboardAmongTheRules) {
    storeRules(numberedRules(3));
    openPage();
    ASSERT_TRUE(activate());
    const auto pressDelete = [this](int row) {
        QQuickItem* button = ruleField(row, u"ruleDelete"_s);
        ASSERT_TRUE(button);
        button->forceActiveFocus(Qt::TabFocusReason);
        h.settle();
        press(Qt::Key_Space);
    };
    // Taken before the delete, since afterwards this rule is at position 0. Comparing ids shows
    // that the focus is on the following rule and not just on the same position.
    const QString second = rules().rules().at(1).id.toString(QUuid::WithoutBraces);
    pressDelete(0);
    ASSERT_EQ(rules().count(), 2);
    EXPECT_EQ(focusStop(), u"ruleFind:0"_s);
    EXPECT_EQ(rules().focusedRuleId(), second);

    // Deletes the last of the two rules. None follows it, so the keyboard goes to the one above,
    // at position 0.
    pressDelete(1);
    ASSERT_EQ(rules().count(), 1);
    EXPECT_EQ(focusStop(), u"ruleFind:0"_s);

    pressDelete(0);
    ASSERT_EQ(rules().count(), 0);
    EXPECT_EQ(focusStop(), u"vocabularyNewFindField"_s);

    // A new visit reads these two rules, as the page that is open has none left.
    storeRules(numberedRules(2));
    goHome();
    openPage();
    ASSERT_TRUE(activate());
    // Deletes with the mouse, without focusing the button first, and the keyboard must still end
    // up on the rule that moves into position 0.
    click(ruleField(0, u"ruleDelete"_s));
    EXPECT_EQ(rules().count(), 1);
    EXPECT_EQ(focusStop(), u"ruleFind:0"_s);
}
