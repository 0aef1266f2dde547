// The main window's vocabulary page drawn for real, light and dark, at the
// window's default and smallest size, in the states a person meets: the
// screenshots are written into the build tree for a person to look at, at
// the page's top and, where it scrolls, at its end. Each state is checked by
// what shows and what does not and by the page's layout; a few pixels are
// probed, no image is compared whole.
#include "ContentViewHarness.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrintTo.h"
#include "state/VirevidStateSettings.h"
#include "text/VocabularyReplacementRule.h"
#include "text/VocabularySettings.h"
#include "ui/design/DesignColors.h"
#include "ui/design/VocabularyPageTexts.h"
#include "ui/vocabulary/FakeVocabularyPromptFitter.h"
#include "ui/vocabulary/VocabularyPageViewModel.h"
#include "ui/vocabulary/VocabularyRulesModel.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QRectF>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace vocabulary_screenshots {
namespace {

const QString kLongWord = u"Supercalifragilisticexpialidocious Incorporated International Holdings of the "
                          u"Northern Hemisphere, Limited"_s;
const QString kHebrewWord = u"\u05EA\u05DC \u05D0\u05D1\u05D9\u05D1-\u05D9\u05E4\u05D5"_s;
const QString kLongHebrewWord = u"\u05D4\u05DE\u05E8\u05DB\u05D6 \u05D4\u05E8\u05E4\u05D5\u05D0\u05D9 "
                                u"\u05E2\u05DC \u05E9\u05DD \u05D7\u05D9\u05D9\u05DD \u05E9\u05D9\u05D1\u05D0 "
                                u"\u05D1\u05EA\u05DC \u05D4\u05E9\u05D5\u05DE\u05E8 "
                                u"\u05D5\u05D4\u05E1\u05D1\u05D9\u05D1\u05D4 \u05D4\u05E7\u05E8\u05D5\u05D1\u05D4 "
                                u"\u05DC\u05DE\u05D7\u05E7\u05E8 \u05D5\u05DC\u05D4\u05D5\u05E8\u05D0\u05D4 "
                                u"\u05D1\u05DE\u05D3\u05E2\u05D9 \u05D4\u05E8\u05E4\u05D5\u05D0\u05D4 "
                                u"\u05D5\u05D1\u05E8\u05D9\u05D0\u05D5\u05EA \u05D4\u05E6\u05D9\u05D1\u05D5\u05E8 "
                                u"\u05D1\u05D9\u05E9\u05E8\u05D0\u05DC \u05D5\u05D1\u05E2\u05D5\u05DC\u05DD "
                                u"\u05DB\u05D5\u05DC\u05D5"_s;
const QString kArabicWord = u"\u0627\u0644\u0630\u0643\u0627\u0621 \u0627\u0644\u0627\u0635\u0637\u0646\u0627\u0639\u064A"_s;

// 151 words, one above the limit, as an import of an older file leaves
// them: names, terms, Hebrew and Arabic words, and a Latin and a Hebrew
// phrase each longer than any line of chips.
QStringList manyWords() {
    QStringList words = {u"Murmurscribe"_s, u"Kubernetes"_s, u"PostgreSQL"_s, u"Anaïs Nin"_s, u"Zoë"_s,
                         u"iPhone"_s,       u"PlayStation"_s, u"GraphQL"_s,  kLongWord,      kHebrewWord,
                         kArabicWord,       kLongHebrewWord,  u"TypeScript"_s, u"São Paulo"_s, u"Dvořák"_s};
    for (int i = 0; words.size() < 151; ++i)
        words.append(u"Term %1"_s.arg(i, 3, 10, QLatin1Char('0')));
    return words;
}

VocabularyReplacementRule rule(const QString& find, const QString& replacement) {
    return {QUuid::createUuid(), find, replacement};
}

QList<VocabularyReplacementRule> someRules() {
    return {rule(u"teh"_s, u"the"_s), rule(u"recieve"_s, u"receive"_s), rule(u"Murmur scribe"_s, u"Murmurscribe"_s),
            rule(u"\u05E9\u05DC\u05D5\u05DD"_s, u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"_s)};
}

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of an item that is drawn in the window: what its clipping
// ancestors (the list above all) and the window leave of it.
QRectF drawnRect(const QQuickItem* item) {
    QRectF drawn = sceneRect(item);
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip())
            drawn = drawn.intersected(sceneRect(at));
    }
    return drawn.intersected(QRectF(QPointF(0, 0), item->window()->size()));
}

bool drawn(const QQuickItem* item) {
    return item && item->isVisible() && item->opacity() > 0 && item->width() > 0 && item->height() > 0 &&
           !drawnRect(item).isEmpty();
}

// The main window on the vocabulary page over fakes, no screen reader
// running (the rows built as they come into sight, as most people meet
// them). A scene stores what the page is to read, then the page opens, as
// a person visiting it would.
struct Harness : ContentViewHarness {
    explicit Harness(QSize size) : ContentViewHarness(size) {
        content.announcer.setRunning(false);
        useBackend(u"virevid"_s);
    }

    FakeSettingsStore& settings() { return content.harness.settings; }
    FakeVocabularyPromptFitter& fitter() { return content.vocabularyFitter; }
    void useBackend(const QString& raw) { VirevidStateSettings::activeASRBackend.write(settings(), raw); }
    void storeWords(const QStringList& words) {
        VocabularySettings::customVocabulary.write(settings(), words.join(u'\n'));
    }
    void storeRules(const QList<VocabularyReplacementRule>& rules) {
        VocabularySettings::customVocabularyReplacementRules.write(
            settings(), QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact));
    }
    void openPage() {
        window().setSelectedPage(MainWindowViewModel::Vocabulary);
        settle();
        m_page = only(u"vocabularyContentView"_s);
        ASSERT_NE(m_page, nullptr);
        rulesTester = std::make_unique<QAbstractItemModelTester>(
            &rules(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QQuickItem* page() const { return m_page; }
    VocabularyPageViewModel& viewModel() const {
        return *m_page->property("viewModel").value<VocabularyPageViewModel*>();
    }
    VocabularyRulesModel& rules() const { return *viewModel().rules(); }

    // The item of that name that is drawn now, or null.
    QQuickItem* drawnItem(const QString& name) const {
        for (QQuickItem* each : items(name))
            if (drawn(each))
                return each;
        return nullptr;
    }
    // An item of that name drawn whole, none of it clipped away, or null.
    QQuickItem* wholeItem(const QString& name) const {
        for (QQuickItem* each : items(name))
            if (drawn(each) && drawnRect(each) == sceneRect(each))
                return each;
        return nullptr;
    }
    // The one item of that name, drawn or not; a failure when there is none.
    QQuickItem* only(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.isEmpty() ? nullptr : found.front();
    }
    QQuickItem* list() const { return only(u"vocabularyRuleList"_s); }
    // The row of the rule at that position, once the list has built it.
    QQuickItem* ruleSlice(int row) const {
        for (QQuickItem* slice : items(u"vocabularyRuleSlice"_s))
            if (slice->property("index").toInt() == row && slice->isVisible())
                return slice;
        return nullptr;
    }
    QQuickItem* issueOf(int row) const {
        QQuickItem* slice = ruleSlice(row);
        return slice ? slice->findChild<QQuickItem*>(u"ruleIssue"_s) : nullptr;
    }
    // The list's bounds move as the rows it builds replace its estimate of
    // their height, so each end is sought until the list says it is there.
    void scrollToEnd() { scrollTo(true); }
    void scrollToTop() { scrollTo(false); }

    std::unique_ptr<QAbstractItemModelTester> rulesTester;

private:
    void scrollTo(bool end) {
        QQuickItem* rules = list();
        ASSERT_NE(rules, nullptr);
        const char* there = end ? "atYEnd" : "atYBeginning";
        for (int attempt = 0; attempt < 10 && !rules->property(there).toBool(); ++attempt) {
            const double top = rules->property("originY").toDouble();
            const double bottom = top + rules->property("contentHeight").toDouble() - rules->height();
            rules->setProperty("contentY", end ? std::max(top, bottom) : top);
            settle();
        }
        EXPECT_TRUE(rules->property(there).toBool()) << there;
    }

    QQuickItem* m_page = nullptr;
};

// What a person trips over wherever the page is: an item drawn past the
// page's side, or a line of text wider than its item that neither wraps nor
// elides, and so runs over what lies beside it.
QStringList layoutFaults(const Harness& h) {
    QStringList faults;
    const QRectF bounds = sceneRect(h.page());
    QList<QQuickItem*> pending{h.page()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        pending.append(item->childItems());
        if (item->width() <= 0 || item->height() <= 0 || !drawn(item))
            continue;
        const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                          : item->objectName();
        const QRectF rect = drawnRect(item);
        const QRectF whole = sceneRect(item);
        if (whole.left() < bounds.left() - 0.5 || whole.right() > bounds.right() + 0.5)
            faults.append(u"%1 runs past the page's side (%2 to %3 of %4 to %5)"_s.arg(name)
                              .arg(whole.left())
                              .arg(whole.right())
                              .arg(bounds.left())
                              .arg(bounds.right()));
        const QVariant text = item->property("text");
        const QVariant elide = item->property("elide");
        const QVariant wrap = item->property("wrapMode");
        if (item->inherits("QQuickText") && elide.toInt() == Qt::ElideNone && wrap.toInt() == 0 &&
            item->implicitWidth() > item->width() + 1 && !rect.isEmpty())
            faults.append(u"\"%1\" is wider than its %2 px"_s.arg(text.toString()).arg(item->width()));
    }
    return faults;
}

struct Scene {
    friend void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }
    const char* name;
    // What the settings hold when the page opens.
    std::function<void(Harness&)> store;
    // What the person does once it shows.
    std::function<void(Harness&)> act;
    // Items that must be shown (visible, wherever the page is scrolled), and
    // items that must not.
    QStringList shown;
    QStringList hidden;
    // Items that must be in sight once the page is scrolled to its end.
    QStringList drawnAtEnd;
    // What else the state must show, checked at the page's top.
    std::function<void(Harness&)> check;
};

void expectShown(const Harness& h, const QStringList& names, bool shown) {
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QList<QQuickItem*> found = h.items(name);
        const bool anyShown = std::any_of(found.cbegin(), found.cend(), [](QQuickItem* item) {
            return item->isVisible() && item->width() > 0 && item->height() > 0;
        });
        EXPECT_EQ(anyShown, shown);
    }
}

QString textOf(const Harness& h, const QString& name) {
    QQuickItem* item = h.only(name);
    return item ? item->property("text").toString() : QString();
}

bool isWithin(const QQuickItem* item, const QQuickItem* ancestor) {
    for (; item; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

// An empty field says what it takes: its placeholder is drawn over it.
void expectPlaceholderShown(QQuickItem* field) {
    ASSERT_NE(field, nullptr);
    SCOPED_TRACE(field->objectName().toStdString());
    const QString placeholder = field->property("placeholderText").toString();
    EXPECT_FALSE(placeholder.isEmpty());
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    QList<QQuickItem*> pending = field->childItems();
    bool shown = false;
    while (!pending.isEmpty() && !shown) {
        QQuickItem* next = pending.takeFirst();
        shown = next->inherits("QQuickText") && next->property("text").toString() == placeholder && drawn(next);
        pending.append(next->childItems());
    }
    EXPECT_TRUE(shown) << placeholder.toStdString();
}

// The import and export buttons in sight sit in that title's pair.
void expectFileButtonsOn(const Harness& h, const QString& pair) {
    QQuickItem* buttons = h.only(pair);
    ASSERT_NE(buttons, nullptr);
    for (const QString& name : {u"vocabularyImportButton"_s, u"vocabularyExportButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* button = h.drawnItem(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(isWithin(button, buttons));
        EXPECT_FALSE(button->property("text").toString().isEmpty());
    }
}

void storeManyWords(Harness& h) {
    h.storeWords(manyWords());
    h.storeRules(someRules());
}
// Answers every measurement the page asked for with that fit.
void answerFit(Harness& h, int kept, int total) {
    for (qsizetype i = 0; i < h.fitter().asked.size(); ++i)
        h.fitter().answer(i, promptFit(kept, total));
}

// A rule list with one issue, made as a person makes it: by typing into a
// row of a valid list. The later rule of a pair carries the issue.
Scene issueScene(const char* name, int row, const QString& issueText,
                 std::function<void(VocabularyRulesModel&)> edit) {
    return {.name = name,
            .store =
                [](Harness& h) {
                    h.useBackend(u"appleSpeechTranscriber"_s);
                    h.storeRules({rule(u"alpha"_s, u"Alpha"_s), rule(u"beta"_s, u"Beta"_s),
                                  rule(u"gamma"_s, u"Gamma"_s), rule(u"delta"_s, u"Delta"_s)});
                },
            .act = [edit](Harness& h) { edit(h.rules()); },
            .shown = {u"vocabularyDraftNotice"_s, u"vocabularyRuleSlice"_s},
            .hidden = {u"vocabularyRulesEmpty"_s},
            .drawnAtEnd = {u"vocabularyPreviewOutput"_s},
            .check =
                [row, issueText](Harness& h) {
                    EXPECT_EQ(textOf(h, u"vocabularyDraftNotice"_s), VocabularyPageTexts::kDraftNotice.text());
                    EXPECT_TRUE(drawn(h.only(u"vocabularyDraftNotice"_s)));
                    EXPECT_FALSE(h.only(u"vocabularyAddRuleButton"_s)->isEnabled());
                    for (int each = 0; each < h.rules().count(); ++each) {
                        SCOPED_TRACE(each);
                        QQuickItem* issue = h.issueOf(each);
                        ASSERT_NE(issue, nullptr);
                        EXPECT_EQ(issue->isVisible(), each == row);
                        if (each == row) {
                            EXPECT_EQ(issue->property("text").toString(), issueText);
                        }
                    }
                    // The emptied find field says what it takes.
                    if (h.rules().rules().at(row).find.isEmpty()) {
                        QQuickItem* slice = h.ruleSlice(row);
                        ASSERT_NE(slice, nullptr);
                        expectPlaceholderShown(slice->findChild<QQuickItem*>(u"ruleFind"_s));
                    }
                }};
}

const Scene kScenes[] = {
    {.name = "virevid-151-words",
     .store = storeManyWords,
     .act = [](Harness& h) { answerFit(h, 98, 151); },
     .shown = {u"vocabularyWordSection"_s, u"vocabularyWordsFileButtons"_s, u"vocabularyFitWarning"_s,
               u"vocabularySearchRow"_s, u"vocabularyWords"_s, u"vocabularyTips"_s, u"vocabularyWarning"_s},
     .hidden = {u"vocabularyRulesFileButtons"_s, u"vocabularyWordsEmpty"_s, u"vocabularyNoResults"_s,
                u"vocabularyDraftNotice"_s, u"vocabularyRulesEmpty"_s, u"vocabularyClearSearchButton"_s},
     .drawnAtEnd = {u"vocabularyTips"_s, u"vocabularyWarning"_s},
     .check =
         [](Harness& h) {
             expectFileButtonsOn(h, u"vocabularyWordsFileButtons"_s);
             expectPlaceholderShown(h.only(u"vocabularySearchField"_s));
             EXPECT_EQ(textOf(h, u"vocabularyWordCounter"_s), u"151/150"_s);
             const QString warning = textOf(h, u"vocabularyFitWarning"_s);
             EXPECT_EQ(warning, h.viewModel().fitWarningText());
             EXPECT_TRUE(warning.contains(u"98"_s) && warning.contains(u"151"_s)) << warning.toStdString();
             // One chip per word, none wider than the line.
             const QList<QQuickItem*> chips = h.items(u"vocabularyCapsule"_s);
             EXPECT_EQ(chips.size(), 151);
             QQuickItem* flow = h.only(u"vocabularyWords"_s);
             ASSERT_NE(flow, nullptr);
             int cutOff = 0;
             for (QQuickItem* chip : chips) {
                 SCOPED_TRACE(chip->property("word").toString().toStdString());
                 EXPECT_LE(sceneRect(chip).right(), sceneRect(flow).right() + 0.5);
                 // A chip wider than the line takes the line's width and cuts
                 // its word off; the two long words are that wide in either
                 // window.
                 if (chip->implicitWidth() <= flow->width())
                     continue;
                 ++cutOff;
                 auto* label = chip->findChild<QQuickItem*>(u"capsuleWord"_s);
                 auto* remove = chip->findChild<QQuickItem*>(u"capsuleRemove"_s);
                 ASSERT_TRUE(label && remove);
                 EXPECT_TRUE(label->property("truncated").toBool());
                 EXPECT_NEAR(chip->width(), flow->width(), 0.5);
                 // Only the word gives way: the button keeps its size inside the chip.
                 EXPECT_EQ(remove->width(), remove->implicitWidth());
                 EXPECT_LE(sceneRect(remove).right(), sceneRect(chip).right());
                 EXPECT_LE(sceneRect(label).right(), sceneRect(remove).left());
             }
             EXPECT_EQ(cutOff, 2);
         }},
    {.name = "system-speech",
     .store =
         [](Harness& h) {
             h.useBackend(u"appleSpeechTranscriber"_s);
             h.storeWords(manyWords());
             h.storeRules(someRules());
         },
     .act = [](Harness&) {},
     .shown = {u"vocabularyRulesFileButtons"_s, u"vocabularyRuleSlice"_s, u"vocabularyPreviewEditor"_s},
     .hidden = {u"vocabularyWordSection"_s, u"vocabularyWordsFileButtons"_s, u"vocabularyTips"_s,
                u"vocabularyWarning"_s, u"vocabularyFitWarning"_s, u"vocabularyCapsule"_s,
                u"vocabularyDraftNotice"_s},
     .drawnAtEnd = {u"vocabularyPreviewOutput"_s},
     .check =
         [](Harness& h) {
             expectFileButtonsOn(h, u"vocabularyRulesFileButtons"_s);
             EXPECT_FALSE(h.viewModel().virevidPromptFit().has_value());
             expectPlaceholderShown(h.only(u"vocabularyPreviewEditor"_s));
         }},
    issueScene("rule-empty", 1, u"Enter the text to find."_s,
               [](VocabularyRulesModel& rules) { rules.setFind(1, QString()); }),
    issueScene("rule-noop", 1, u"The replacement is the same as the text to find."_s,
               [](VocabularyRulesModel& rules) { rules.setReplacement(1, u"beta"_s); }),
    issueScene("rule-duplicate", 2, u"An earlier rule already makes this replacement."_s,
               [](VocabularyRulesModel& rules) {
                   rules.setReplacement(2, u"Alpha"_s);
                   rules.setFind(2, u"alpha"_s);
               }),
    issueScene("rule-conflict", 3, u"An earlier rule replaces the same text differently."_s,
               [](VocabularyRulesModel& rules) { rules.setFind(3, u"alpha"_s); }),
    {.name = "nothing-stored",
     .store = [](Harness&) {},
     .act = [](Harness& h) { answerFit(h, 0, 0); },
     .shown = {u"vocabularyWordSection"_s, u"vocabularyWordsEmpty"_s, u"vocabularyRulesEmpty"_s,
               u"vocabularyTips"_s, u"vocabularyWarning"_s},
     .hidden = {u"vocabularySearchRow"_s, u"vocabularyWords"_s, u"vocabularyCapsule"_s, u"vocabularyRuleSlice"_s,
                u"vocabularyDraftNotice"_s, u"vocabularyFitWarning"_s, u"vocabularyNoResults"_s},
     .drawnAtEnd = {u"vocabularyTips"_s, u"vocabularyWarning"_s},
     .check =
         [](Harness& h) {
             EXPECT_EQ(textOf(h, u"vocabularyWordCounter"_s), u"0/150"_s);
             EXPECT_TRUE(drawn(h.only(u"vocabularyWordsEmpty"_s)));
             EXPECT_EQ(textOf(h, u"vocabularyRulesEmpty"_s), VocabularyPageTexts::kRulesEmpty.text());
             EXPECT_FALSE(h.only(u"vocabularyAddWordButton"_s)->isEnabled());
             EXPECT_FALSE(h.only(u"vocabularyAddRuleButton"_s)->isEnabled());
             EXPECT_EQ(textOf(h, u"vocabularyPreviewOutput"_s), u"\u2014"_s);
             for (const QString& field : {u"vocabularyAddWordField"_s, u"vocabularyNewFindField"_s,
                                          u"vocabularyNewReplacementField"_s})
                 expectPlaceholderShown(h.only(field));
         }},
    {.name = "search-without-match",
     .store = storeManyWords,
     .act =
         [](Harness& h) {
             answerFit(h, 151, 151);
             h.viewModel().setSearchText(u"zebra"_s);
         },
     .shown = {u"vocabularyNoResults"_s, u"vocabularySearchRow"_s, u"vocabularyClearSearchButton"_s},
     .hidden = {u"vocabularyWords"_s, u"vocabularyCapsule"_s, u"vocabularyWordsEmpty"_s, u"vocabularyFitWarning"_s},
     .drawnAtEnd = {u"vocabularyTips"_s},
     .check =
         [](Harness& h) {
             EXPECT_TRUE(h.drawnItem(u"vocabularyNoResults"_s));
             EXPECT_EQ(textOf(h, u"vocabularyNoResults"_s), VocabularyPageTexts::kNoResults.text());
             EXPECT_EQ(textOf(h, u"vocabularySearchField"_s), u"zebra"_s);
             // The counter still counts every stored word.
             EXPECT_EQ(textOf(h, u"vocabularyWordCounter"_s), u"151/150"_s);
         }},
    {.name = "preview-with-output",
     .store =
         [](Harness& h) {
             h.useBackend(u"appleSpeechTranscriber"_s);
             h.storeRules(someRules());
         },
     .act =
         [](Harness& h) {
             h.rules().setPreviewText(u"teh team will recieve the Murmur scribe notes. \u05E9\u05DC\u05D5\u05DD!"_s);
         },
     .shown = {u"vocabularyPreviewEditor"_s, u"vocabularyPreviewOutput"_s},
     .hidden = {u"vocabularyDraftNotice"_s, u"vocabularyRulesEmpty"_s},
     .drawnAtEnd = {u"vocabularyPreviewEditor"_s, u"vocabularyPreviewOutput"_s},
     .check =
         [](Harness& h) {
             EXPECT_EQ(textOf(h, u"vocabularyPreviewOutput"_s),
                       u"the team will receive the Murmurscribe notes. \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD!"_s);
             EXPECT_EQ(textOf(h, u"vocabularyPreviewEditor"_s), h.rules().previewText());
         }},
};

struct Size {
    const char* name;
    QSize size;
};

// The main window at its default size and at its smallest.
const Size kSizes[] = {{"1000x700", {1000, 700}}, {"800x500", {800, 500}}};

} // namespace

class VocabularyScreenshot : public testing::TestWithParam<Scene> {};

TEST_P(VocabularyScreenshot, showsTheStateInBothAppearances) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const Scene& scene = GetParam();
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.name);
        Harness h(size.size);
        scene.store(h);
        h.openPage();
        ASSERT_NE(h.page(), nullptr);
        scene.act(h);
        h.settle();
        h.scrollToTop();

        expectShown(h, scene.shown, true);
        expectShown(h, scene.hidden, false);
        scene.check(h);

        QColor background[2];
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            h.setDark(dark);
            h.scrollToTop();
            const QString stem = u"vocabulary-%1-%2-%3"_s.arg(QString::fromLatin1(scene.name),
                                                              QString::fromLatin1(dark ? "dark" : "light"),
                                                              QString::fromLatin1(size.name));
            QImage top = h.view->grabWindow();
            saveScreenshot(top, stem + u"-top"_s);
            EXPECT_EQ(layoutFaults(h), QStringList());
            background[dark] = pixelAt(top, h.page(), {4, 4});
            EXPECT_LE(colorDistance(background[dark], colorToken(ColorToken::appBackground).resolved(dark)), 6);
            if (QQuickItem* slice = h.wholeItem(u"vocabularyRuleSlice"_s)) {
                EXPECT_LE(colorDistance(pixelAt(top, slice, {4, 4}), colorToken(ColorToken::cardBackground).resolved(dark)),
                          6);
            }
            if (QQuickItem* counter = h.drawnItem(u"vocabularyWordCounter"_s)) {
                const ColorToken expected =
                    h.viewModel().wordCountExceedsLimit() ? ColorToken::errorRed : ColorToken::secondaryText;
                EXPECT_EQ(counter->property("color").value<QColor>(), colorToken(expected).resolved(dark));
            }
            if (!h.list()->property("atYEnd").toBool()) {
                h.scrollToEnd();
                const QImage end = h.view->grabWindow();
                saveScreenshot(end, stem + u"-end"_s);
                EXPECT_EQ(layoutFaults(h), QStringList());
                EXPECT_LE(colorDistance(pixelAt(end, h.page(), {4, h.page()->height() / 2}),
                                        colorToken(ColorToken::appBackground).resolved(dark)),
                          6);
            }
            for (const QString& name : scene.drawnAtEnd)
                EXPECT_TRUE(h.drawnItem(name)) << name.toStdString() << " is not in sight at the page's end";
        }
        // The two appearances are two different pages, not one drawn twice.
        EXPECT_GT(colorDistance(background[0], background[1]), 150);
    }
}

INSTANTIATE_TEST_SUITE_P(States, VocabularyScreenshot, testing::ValuesIn(kScenes),
                         [](const testing::TestParamInfo<Scene>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(u'-', u'_').toStdString();
                         });

} // namespace vocabulary_screenshots
