/*
 * Checks the list of replacement rules as an item model and as the keeper of two stored lists. A
 * list without issues is committed for use in transcripts, while one with issues is kept as a
 * draft and shown again by the next model made on the same store. The tests edit through the model
 * and then load the committed rules from the settings to see which of the two happened. Signal
 * spies count the notices, so that one edit touches only the rows it changes. Adding, the live
 * preview, keyboard focus and eager row building are covered too.
 */
#include "ui/vocabulary/VocabularyRulesModel.h"

#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "text/VocabularyReplacementRules.h"
#include "text/VocabularySettings.h"
#include "text/VocabularySettingsDocument.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each call makes a new id, so two rules with the same texts are still different rules, as the
// duplicate cases need.
VocabularyReplacementRule rule(const QString& find, const QString& replacement) {
    return {QUuid::createUuid(), find, replacement};
}

// The find texts all differ and none equals its replacement, so the list has no issue whatever its
// length; only the count can be refused.
QList<VocabularyReplacementRule> numberedRules(qsizetype count) {
    QList<VocabularyReplacementRule> rules;
    rules.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        rules.append(rule(u"find%1"_s.arg(i), u"replace%1"_s.arg(i)));
    return rules;
}

// Writes the committed list directly, with no model and no checks, as if an earlier session had
// saved it.
void storeCommitted(FakeSettingsStore& settings, const QList<VocabularyReplacementRule>& rules) {
    VocabularySettings::customVocabularyReplacementRules.write(
        settings, QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact));
}

// The store outlives the models made in a test, which lets a second model on it stand for a
// relaunch.
class VocabularyRulesModelTest : public ::testing::Test {
protected:
    std::unique_ptr<VocabularyRulesModel> makeModel() {
        auto model = std::make_unique<VocabularyRulesModel>(settings, announcer);
        // Watches every change of the model and aborts the test on one that breaks Qt's rules,
        // such as rows inserted without the matching signals. The fixture has one tester, so
        // making a second model ends the watch over the first.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        return model;
    }
    void add(VocabularyRulesModel& model, const QString& find, const QString& replacement) {
        model.setNewFind(find);
        model.setNewReplacement(replacement);
        // This helper is for valid rules only. A failed assertion leaves the helper, not the
        // calling test.
        ASSERT_TRUE(model.canAddRule());
        model.addRule();
    }

    FakeSettingsStore settings;
    FakeAnnouncer announcer;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(VocabularyRulesModelTest, theAddButtonRefusesEveryRuleThatWouldHaveAnIssue) {
    struct Case {
        const char* name;
        QList<VocabularyReplacementRule> existing;
        QString find;
        QString replacement;
        bool canAdd;
    };
    // A rule may be fine by itself and still be refused: with an existing rule that replaces a
    // with itself, adding c to d is blocked until that one is mended. A duplicate repeats both
    // texts, a conflict gives the same find text another replacement. The last case passes because
    // a leading space makes a different find text.
    const QList<Case> cases = {
        {"a plain new rule", {rule(u"a"_s, u"b"_s)}, u"c"_s, u"d"_s, true},
        {"a find text of spaces", {}, u"   "_s, u"x"_s, false},
        {"an empty find text", {}, u""_s, u"x"_s, false},
        {"a no-op", {}, u"same"_s, u"same"_s, false},
        {"a duplicate", {rule(u"a"_s, u"b"_s)}, u"a"_s, u"b"_s, false},
        {"a conflict", {rule(u"a"_s, u"b"_s)}, u"a"_s, u"c"_s, false},
        {"an issue elsewhere", {rule(u"a"_s, u"a"_s)}, u"c"_s, u"d"_s, false},
        {"texts as typed, spaces kept", {rule(u"a"_s, u"b"_s)}, u" a"_s, u"b"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore store;
        // Stored as a draft, so that a list with an issue is loaded too.
        VocabularySettings::customVocabularyReplacementRulesDraft.write(
            store, QJsonDocument(VocabularyReplacementRule::listToJson(c.existing)).toJson());
        VocabularyRulesModel model(store, announcer);
        model.setNewFind(c.find);
        model.setNewReplacement(c.replacement);
        EXPECT_EQ(model.canAddRule(), c.canAdd);
        // Called even when adding is not allowed: the method has to refuse by itself and not rely
        // on a disabled button.
        model.addRule();
        EXPECT_EQ(model.count(), c.existing.size() + (c.canAdd ? 1 : 0));
        if (c.canAdd) {
            EXPECT_EQ(model.newFind(), u""_s);
            EXPECT_EQ(model.rules().constLast().find, c.find);
        } else {
            // A refused rule keeps its text in the field, while an added one empties it.
            EXPECT_EQ(model.newFind(), c.find);
        }
    }
}

TEST_F(VocabularyRulesModelTest, fourThousandNineHundredNinetyNineRulesTakeOneMoreAndFiveThousandNone) {
    // One rule below the limit, so the first addition is the last that fits.
    storeCommitted(settings, numberedRules(kMaxVocabularyReplacementRules - 1));
    VocabularyRulesModel model(settings, announcer);
    ASSERT_EQ(model.count(), 4999);
    model.setNewFind(u"last"_s);
    model.setNewReplacement(u"one"_s);
    ASSERT_TRUE(model.canAddRule());
    model.addRule();
    EXPECT_EQ(model.count(), 5000);
    model.setNewFind(u"past"_s);
    model.setNewReplacement(u"limit"_s);
    EXPECT_FALSE(model.canAddRule());
    // The rule is valid apart from the count, so the limit alone keeps it out.
    model.addRule();
    EXPECT_EQ(model.count(), 5000);
    // The full list of 5000 was also committed; the limit itself is allowed.
    EXPECT_EQ(loadVocabularyReplacementRules(settings).size(), 5000);
}

TEST_F(VocabularyRulesModelTest, movesSwapNeighboursAndStopAtTheEnds) {
    auto model = makeModel();
    add(*model, u"a"_s, u"1"_s);
    add(*model, u"b"_s, u"2"_s);
    add(*model, u"c"_s, u"3"_s);
    const auto finds = [&] {
        QStringList out;
        for (const VocabularyReplacementRule& r : model->rules())
            out.append(r.find);
        return out;
    };
    // Created after the three additions, so it sees moves only.
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    // The first rule cannot go up and the last cannot go down. Both calls do nothing and send no
    // move.
    model->moveRule(model->rules().at(0).id, -1);
    model->moveRule(model->rules().at(2).id, +1);
    EXPECT_EQ(finds(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(moved.count(), 0);
    // From a, b, c this swaps the first two to b, a, c. The next move takes c from the last row up
    // one, which gives b, c, a.
    model->moveRule(model->rules().at(0).id, +1);
    EXPECT_EQ(finds(), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    model->moveRule(model->rules().at(2).id, -1);
    EXPECT_EQ(finds(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(moved.count(), 2);
    EXPECT_FALSE(model->data(model->index(0), VocabularyRulesModel::CanMoveUpRole).toBool());
    EXPECT_TRUE(model->data(model->index(0), VocabularyRulesModel::CanMoveDownRole).toBool());
    EXPECT_FALSE(model->data(model->index(2), VocabularyRulesModel::CanMoveDownRole).toBool());
    // The row is found from the id's text form with braces, as toString gives it by default.
    EXPECT_EQ(model->rowOf(model->rules().at(1).id.toString()), 1);
    // Stored in the new order.
    EXPECT_EQ(loadVocabularyReplacementRules(settings), model->rules());

    // Row 1 now holds c, so b and a remain, in that order, and the shorter list is stored.
    model->deleteRule(model->rules().at(1).id);
    EXPECT_EQ(finds(), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(loadVocabularyReplacementRules(settings), model->rules());
}

TEST_F(VocabularyRulesModelTest, aKeystrokeIsOneDataChangeOfItsRowAndSaved) {
    auto model = makeModel();
    add(*model, u"a"_s, u"1"_s);
    add(*model, u"b"_s, u"2"_s);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->setReplacement(1, u"22"_s);
    // First and last row of the notice are both row 1, so a view does not have to refresh the
    // others.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);
    EXPECT_EQ(loadVocabularyReplacementRules(settings).at(1).replacement, u"22"_s);
    // The same text again is no change.
    model->setReplacement(1, u"22"_s);
    EXPECT_EQ(changed.count(), 1);
    // A keystroke that gives its own row an issue is still one notice.
    model->setFind(1, u"a"_s);
    // Row 1 now maps a to 22 while row 0 maps a to 1, a conflict shown on the later row. The text
    // and its issue arrive together in one notice.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(changed.at(1).at(2).value<QList<int>>().contains(VocabularyRulesModel::IssueRole));
    // Fixing the first row's text clears the issue shown on the second.
    model->setFind(0, u"z"_s);
    // Two notices this time: row 0 for its new text and row 1 because its conflict is gone. The
    // second names the issue role alone, since the text in that row did not change.
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.at(2).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(3).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(3).at(2).value<QList<int>>(), QList<int>{VocabularyRulesModel::IssueRole});
}

TEST_F(VocabularyRulesModelTest, aDuplicateDraftsTheFixCommitsAndARelaunchShowsTheDraft) {
    auto model = makeModel();
    add(*model, u"a"_s, u"1"_s);
    add(*model, u"b"_s, u"2"_s);
    // A copy of the last valid list, to compare with the store while the edits below are invalid.
    const QList<VocabularyReplacementRule> committed = model->rules();
    QSignalSpy issues(model.get(), &VocabularyRulesModel::hasIssuesChanged);

    // Rows 0 and 1 now both find a, with replacements 1 and 2. The issue goes to the later row and
    // the first stays clear.
    model->setFind(1, u"a"_s);
    EXPECT_TRUE(model->hasIssues());
    EXPECT_EQ(model->issueText(0), u""_s);
    EXPECT_FALSE(model->issueText(1).isEmpty());
    const QString conflict = model->issueText(1);
    // Both rows now read a to 1, so the kind of issue changes without the list becoming valid in
    // between.
    model->setReplacement(1, u"1"_s);
    EXPECT_FALSE(model->issueText(1).isEmpty());
    EXPECT_NE(model->issueText(1), conflict); // a duplicate now, no longer a conflict
    EXPECT_FALSE(model->canAddRule());
    // The list went from valid to invalid once; the second edit left it invalid and sent nothing.
    EXPECT_EQ(issues.count(), 1);
    // Transcripts keep the last valid list while the edited one waits as a draft.
    EXPECT_EQ(loadVocabularyReplacementRules(settings), committed);
    EXPECT_TRUE(settings.contains(VocabularySettings::customVocabularyReplacementRulesDraft.name));

    {
        // A relaunch: the page shows the draft, the transcripts the committed list.
        VocabularyRulesModel relaunched(settings, announcer);
        EXPECT_EQ(relaunched.rules(), model->rules());
        EXPECT_TRUE(relaunched.hasIssues());
        EXPECT_FALSE(relaunched.issueText(1).isEmpty());
    }

    model->setFind(1, u"c"_s);
    EXPECT_FALSE(model->hasIssues());
    EXPECT_EQ(model->issueText(1), u""_s);
    EXPECT_EQ(issues.count(), 2);
    // The edit that removes the last issue commits the list at once and deletes the draft, so the
    // next launch finds a single list.
    EXPECT_EQ(loadVocabularyReplacementRules(settings), model->rules());
    EXPECT_FALSE(settings.contains(VocabularySettings::customVocabularyReplacementRulesDraft.name));
}

TEST_F(VocabularyRulesModelTest, eachIssueShowsOnTheRowItNames) {
    // Row by row: a blank find text, a rule that changes nothing, a good rule, its duplicate, a
    // conflict with it, and another good rule.
    VocabularySettings::customVocabularyReplacementRulesDraft.write(
        settings, QJsonDocument(VocabularyReplacementRule::listToJson(
                                    {rule(u" "_s, u"x"_s), rule(u"same"_s, u"same"_s), rule(u"a"_s, u"b"_s),
                                     rule(u"a"_s, u"b"_s), rule(u"a"_s, u"c"_s), rule(u"ok"_s, u"fine"_s)}))
                      .toJson());
    auto model = makeModel();
    QStringList texts;
    for (int row = 0; row < model->count(); ++row)
        texts.append(model->data(model->index(row), VocabularyRulesModel::IssueRole).toString());
    EXPECT_FALSE(texts.at(0).isEmpty());
    EXPECT_FALSE(texts.at(1).isEmpty());
    EXPECT_TRUE(texts.at(2).isEmpty());
    EXPECT_FALSE(texts.at(3).isEmpty());
    EXPECT_FALSE(texts.at(4).isEmpty());
    EXPECT_TRUE(texts.at(5).isEmpty());
    // The first five rows give four different messages and one empty text, so a set of them has
    // five members. Two kinds sharing a message would make it smaller.
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.begin() + 5).size(), 5); // four kinds, four texts, one empty
}

TEST_F(VocabularyRulesModelTest, eagernessFollowsTheScreenReaderUpToFiveHundredRules) {
    struct Case {
        qsizetype rules;
        bool readerRunning;
        bool eager;
    };
    // Eager building needs both a running screen reader and at most 500 rules, so 500 and 501 are
    // tried with and without the reader.
    const QList<Case> cases = {{500, true, true}, {501, true, false}, {500, false, false}, {501, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rules) + (c.readerRunning ? " with" : " without") + " the reader");
        FakeSettingsStore store;
        storeCommitted(store, numberedRules(c.rules));
        FakeAnnouncer reader;
        // Set before the model is made, so this checks the starting value; the change while
        // running comes below.
        reader.running = c.readerRunning;
        VocabularyRulesModel model(store, reader);
        EXPECT_EQ(model.rowsBuiltEagerly(), c.eager);
        QSignalSpy changed(&model, &VocabularyRulesModel::rowsBuiltEagerlyChanged);
        reader.setRunning(!c.readerRunning);
        const bool eagerAfter = c.rules <= 500 && !c.readerRunning;
        EXPECT_EQ(model.rowsBuiltEagerly(), eagerAfter);
        // A notice is due only when the answer changes. With 500 rules the reader's start or stop
        // flips it, while with 501 it is false before and after.
        EXPECT_EQ(changed.count(), eagerAfter != c.eager ? 1 : 0);
    }
}

TEST_F(VocabularyRulesModelTest, theListFollowsTheFocusToTheNeighbourRule) {
    auto model = makeModel();
    for (int i = 0; i < 10; ++i)
        add(*model, u"f%1"_s.arg(i), u"r%1"_s.arg(i));
    using Field = VocabularyRuleFieldFocus::Field;
    // A focus is named by the rule's id and not by its row, so the row is translated here.
    const auto focusAt = [&](int row, Field field) {
        return VocabularyRuleFieldFocus{field, model->rules().at(row).id};
    };
    struct Case {
        const char* name;
        int fromRow;
        Field fromField;
        int toRow;
        Field toField;
        std::optional<int> scrolledRow;
    };
    // Counting two fields to a row, find before replacement, the find field of row 1 is field 2.
    // The replacement of row 4 is field 9, seven away, and counts as a jump that does not scroll.
    // The find field of row 4 is field 8, six away, and still scrolls. The row asked for lies one
    // beyond the new focus in the direction of travel, so 2 to 3 asks for row 4, and at either end
    // it stays on the last or first row.
    const QList<Case> cases = {
        {"replacement to the next find, step 1", 2, Field::replacement, 3, Field::find, 4},
        {"find back to the previous replacement, step -1", 3, Field::find, 2, Field::replacement, 1},
        {"a jump of 7 fields", 1, Field::find, 4, Field::replacement, std::nullopt},
        {"a step of 6 fields", 1, Field::find, 4, Field::find, 5},
        {"forward onto the last rule", 8, Field::replacement, 9, Field::find, 9},
        {"back onto the first rule", 1, Field::find, 0, Field::replacement, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the starting focus would itself be a step from where the last case ended.
        model->clearFocus();
        model->setFocusedRuleField(focusAt(c.fromRow, c.fromField));
        // Created after the starting focus is set, so it counts the step under test alone.
        QSignalSpy scrolled(model.get(), &VocabularyRulesModel::scrollToRowRequested);
        model->setFocusedRuleField(focusAt(c.toRow, c.toField));
        if (c.scrolledRow) {
            ASSERT_EQ(scrolled.count(), 1);
            EXPECT_EQ(scrolled.at(0).at(0).toInt(), *c.scrolledRow);
        } else {
            EXPECT_EQ(scrolled.count(), 0);
        }
    }
    // From or to no focus nothing scrolls; the fields name the focus by id.
    QSignalSpy scrolled(model.get(), &VocabularyRulesModel::scrollToRowRequested);
    model->clearFocus();
    // The id goes in with braces and comes back without them, so the two text forms cannot be
    // compared directly. The second argument picks the replacement field.
    model->focusField(model->rules().at(3).id.toString(), true);
    EXPECT_EQ(model->focusedRuleId(), model->rules().at(3).id.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(model->focusIsReplacement());
    EXPECT_EQ(scrolled.count(), 0);
}

TEST_F(VocabularyRulesModelTest, thePreviewShowsADashForNothing) {
    auto model = makeModel();
    EXPECT_EQ(model->previewDisplayText(), u"\u2014"_s);
    add(*model, u"teh"_s, u"the"_s);
    add(*model, u"um "_s, u""_s);
    QSignalSpy shown(model.get(), &VocabularyRulesModel::previewDisplayTextChanged);
    // The rule for um and its space removes the first word and the other mends teh, which leaves
    // the cat.
    model->setPreviewText(u"um teh cat"_s);
    EXPECT_EQ(model->previewDisplayText(), u"the cat"_s);
    model->setPreviewText(u"um "_s);
    // The output itself is empty; the dash exists only in the text for display, so a caller that
    // needs the real result reads previewOutput.
    EXPECT_EQ(model->previewOutput(), u""_s);
    EXPECT_EQ(model->previewDisplayText(), u"\u2014"_s);
    // From the dash to the cat and back to the dash.
    EXPECT_EQ(shown.count(), 2);
    // An invalid rule as edited still applies; an empty find applies nothing.
    model->setPreviewText(u"teh"_s);
    // An empty find text would match everywhere, so this rule is passed over and teh stays as
    // typed.
    model->setFind(0, u""_s);
    EXPECT_TRUE(model->hasIssues());
    EXPECT_EQ(model->previewDisplayText(), u"teh"_s);
    model->setFind(0, u"teh"_s);
    model->setReplacement(0, u"teh"_s);
    EXPECT_EQ(model->previewDisplayText(), u"teh"_s);
}

TEST_F(VocabularyRulesModelTest, aRefusedSaveBecomesAFailureAndKeepsTheList) {
    auto model = makeModel();
    QSignalSpy failed(model.get(), &VocabularyRulesModel::saveFailed);
    // One rule above the limit. The refusal must arrive as a signal with a message and not as an
    // exception.
    EXPECT_NO_THROW(model->replaceRules(numberedRules(kMaxVocabularyReplacementRules + 1)));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    // The model still shows all 5001 rules although none of them was committed.
    EXPECT_EQ(model->count(), 5001);
    EXPECT_FALSE(model->rowsBuiltEagerly());
    EXPECT_TRUE(loadVocabularyReplacementRules(settings).isEmpty());
}

// 151 stored words keep any list from being committed; the edit is kept as
// the draft, so the next visit still shows it.
TEST_F(VocabularyRulesModelTest, aListTheStoredWordsRefuseSurvivesTheNextVisit) {
    // One word more than the 150 the vocabulary allows, so the saved whole is invalid even though
    // the rule is fine.
    QStringList words;
    for (int i = 0; i < 151; ++i)
        words.append(u"word%1"_s.arg(i));
    settings.seed(VocabularySettings::customVocabulary.name, words.join(u'\n'));
    auto model = makeModel();
    QSignalSpy failed(model.get(), &VocabularyRulesModel::saveFailed);
    add(*model, u"teh"_s, u"the"_s);
    // The rule was added to the list, and the failed save was reported once.
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(loadVocabularyReplacementRules(settings).isEmpty());
    // A second model on the same store takes the place of the next visit; it can only know the
    // rule from the draft.
    auto again = makeModel();
    ASSERT_EQ(again->count(), 1);
    EXPECT_EQ(again->rules().at(0).find, u"teh"_s);
}

TEST_F(VocabularyRulesModelTest, settingAValueTwiceNotifiesOnce) {
    auto model = makeModel();
    QSignalSpy find(model.get(), &VocabularyRulesModel::newFindChanged);
    QSignalSpy can(model.get(), &VocabularyRulesModel::canAddRuleChanged);
    QSignalSpy focus(model.get(), &VocabularyRulesModel::focusedFieldChanged);
    model->setNewFind(u"x"_s);
    model->setNewFind(u"x"_s);
    model->setNewReplacement(u"y"_s);
    model->clearFocus();
    EXPECT_EQ(find.count(), 1);
    // The find text alone makes the rule valid, since an empty replacement is allowed and means
    // removal. Adding the replacement afterwards changes nothing about that, so there is one
    // notice.
    EXPECT_EQ(can.count(), 1);
    // Nothing was focused, so clearing the focus is no change.
    EXPECT_EQ(focus.count(), 0);
}
