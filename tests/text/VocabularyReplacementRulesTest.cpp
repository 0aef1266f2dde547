/*
 * Covers what happens to replacement rules between the settings store and a text.
 * validateReplacementRules names the issues of a list, loadVocabularyReplacementRules gives back a
 * stored list or an empty one when it is unusable, and applyVocabularyReplacements runs the rules
 * over a text line by line. rulesMayChangeText then compares a second text with a base text and
 * with what the rules make of that base. The load tests seed a fresh fake store with a raw value,
 * so they can also store what the program's own writer would not.
 */
#include "text/VocabularyReplacementRules.h"

#include "RuleFixtures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"
#include "text/VocabularySettings.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Issue = VocabularyRuleValidationIssue;

// Lets GoogleTest print an issue in readable form, such as conflictingFind(0, 2) or noOp(0). The
// names are indexed by the value of kind, so they must follow the order of the enumerators and
// grow with them.
inline void PrintTo(const VocabularyRuleValidationIssue& issue, std::ostream* os) {
    static const char* const names[] = {"emptyFind", "noOp", "duplicateFind", "conflictingFind"};
    *os << names[static_cast<int>(issue.kind)] << '(';
    if (issue.firstIndex)
        *os << *issue.firstIndex << ", ";
    *os << issue.index << ')';
}

namespace {

QByteArray rulesJson(const QList<VocabularyReplacementRule>& rules) {
    return QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact);
}

// Finds and ids differ from rule to rule, so the length of the list is what decides whether it
// loads.
QList<VocabularyReplacementRule> manyDistinctRules(int count) {
    QList<VocabularyReplacementRule> rules;
    for (int i = 0; i < count; ++i)
        rules.append({ruleId(i), u"find%1"_s.arg(i), u"replacement%1"_s.arg(i)});
    return rules;
}

// Takes a QVariant rather than bytes, so a case can store text, bytes, a string list or an invalid
// value under the same key.
QList<VocabularyReplacementRule> loadFrom(const QVariant& stored) {
    FakeSettingsStore settings;
    settings.seed(VocabularySettings::customVocabularyReplacementRules.name, stored);
    return loadVocabularyReplacementRules(settings);
}

} // namespace

TEST(VocabularyReplacementRules, validationReportsIssuesInOrder) {
    struct Case {
        const char* name;
        QList<VocabularyReplacementRule> rules;
        QList<Issue> expected;
    };
    // Finds are compared by case, so a and A may stand together, and one rule may find what
    // another puts in. For a to b, a to c, a to c, the third rule conflicts with rule 0, although
    // it equals rule 1. A rule can give two issues, its own first: x to x twice ends with noOp(1),
    // then duplicateFind(0, 1). A find of white space gives emptyFind alone, even when the
    // replacement is the same.
    const Case cases[] = {
        {"a valid list", rulesOf({{u"a"_s, u"b"_s}, {u"b"_s, u"c"_s}, {u"A"_s, u"b"_s}}), {}},
        {"duplicate then conflicting", rulesOf({{u"a"_s, u"b"_s}, {u"a"_s, u"b"_s}, {u"a"_s, u"c"_s}}),
         {Issue::duplicateFind(0, 1), Issue::conflictingFind(0, 2)}},
        {"find equal to replacement", rulesOf({{u"x"_s, u"x"_s}}), {Issue::noOp(0)}},
        {"white space only is empty and nothing else", rulesOf({{u"  "_s, u"  "_s}}), {Issue::emptyFind(0)}},
        {"line breaks and tabs count as white space", rulesOf({{u"a"_s, u"b"_s}, {u"\n\t\r "_s, u"x"_s}}),
         {Issue::emptyFind(1)}},
        {"an empty find does not enter the map", rulesOf({{u""_s, u"x"_s}, {u""_s, u"y"_s}}),
         {Issue::emptyFind(0), Issue::emptyFind(1)}},
        {"a no-op rule can also be a duplicate", rulesOf({{u"x"_s, u"x"_s}, {u"x"_s, u"x"_s}}),
         {Issue::noOp(0), Issue::noOp(1), Issue::duplicateFind(0, 1)}},
        {"a no-op rule can also conflict", rulesOf({{u"x"_s, u"y"_s}, {u"x"_s, u"x"_s}}),
         {Issue::noOp(1), Issue::conflictingFind(0, 1)}},
        {"the first rule stays the reference", rulesOf({{u"a"_s, u"b"_s}, {u"a"_s, u"c"_s}, {u"a"_s, u"c"_s}}),
         {Issue::conflictingFind(0, 1), Issue::conflictingFind(0, 2)}},
        {"a leading space makes another find text", rulesOf({{u"a"_s, u"b"_s}, {u" a"_s, u"b"_s}}), {}},
        {"canonically equivalent finds are the same find",
         rulesOf({{u"caf\u00e9"_s, u"cafe"_s}, {u"cafe\u0301"_s, u"coffee"_s}}), {Issue::conflictingFind(0, 1)}},
        {"canonically equivalent find and replacement are a no-op", rulesOf({{u"\u00e9"_s, u"e\u0301"_s}}),
         {Issue::noOp(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validateReplacementRules(c.rules), c.expected);
    }
}

TEST(VocabularyReplacementRules, loadsAValidCommittedListAsStored) {
    // The space after um must survive loading, and an empty replacement is valid: such a rule
    // deletes what it finds.
    const auto rules = rulesOf({{u"open ai"_s, u"OpenAI"_s}, {u"um "_s, u""_s}});
    EXPECT_EQ(loadFrom(rulesJson(rules)), rules);
    // The same JSON is accepted when the store hands it back as text instead of bytes.
    EXPECT_EQ(loadFrom(QString::fromUtf8(rulesJson(rules))), rules);
}

TEST(VocabularyReplacementRules, loadsUpToTheRuleLimit) {
    const auto atLimit = manyDistinctRules(int(kMaxVocabularyReplacementRules));
    EXPECT_EQ(loadFrom(rulesJson(atLimit)), atLimit);
    // One rule above the limit empties the whole result; the list is not cut down to the limit.
    EXPECT_TRUE(loadFrom(rulesJson(manyDistinctRules(int(kMaxVocabularyReplacementRules) + 1))).isEmpty());
}

TEST(VocabularyReplacementRules, anUnusableCommittedListLoadsAsEmpty) {
    const QByteArray validRule = R"({"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","find":"a","replacement":"b"})";
    struct Case { const char* name; QVariant stored; };
    // One bad element or one issue is enough to lose the whole list, including the valid rules
    // beside it.
    const Case cases[] = {
        {"missing", QVariant()},
        {"not JSON", QByteArray("[{")},
        {"an object, not an array", validRule},
        {"an element without replacement",
         QByteArray("[" + validRule + R"(,{"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5C","find":"c"}])")},
        {"an element that is not an object", QByteArray("[" + validRule + ",3]")},
        {"a duplicate find", rulesJson(rulesOf({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}, {u"a"_s, u"b"_s}}))},
        {"an empty find", rulesJson(rulesOf({{u" "_s, u"b"_s}}))},
        {"a value of another type", QVariant(QStringList{u"a"_s})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(loadFrom(c.stored).isEmpty());
    }
}

TEST(VocabularyReplacementRules, timestampedTextKeepsLinePrefixes) {
    struct Case { const char* name; QList<VocabularyReplacementRule> rules; QString text; QString expected; };
    // The prefix ends at the first closing bracket of a line that starts with an opening one, so
    // 00 inside the time stamps stays and 100 becomes 1xx. With a space before the bracket, or no
    // closing bracket, the whole line is open to the rules. Rules work on the output of those
    // before them: ab becomes bb, then cc. A find that contains a line break matches nothing,
    // because lines are handled one at a time.
    const Case cases[] = {
        {"the prefix is kept", rulesOf({{u"00"_s, u"xx"_s}}), u"[00:00:01.000 --> 00:00:02.000] 100"_s,
         u"[00:00:01.000 --> 00:00:02.000] 1xx"_s},
        {"a line without a closing bracket is replaced whole", rulesOf({{u"00"_s, u"xx"_s}}),
         u"[00:00:01 100"_s, u"[xx:xx:01 1xx"_s},
        {"a bracket not at the start is not a prefix", rulesOf({{u"0"_s, u"o"_s}}), u" [0] 0"_s, u" [o] o"_s},
        {"only the first bracket ends the prefix", rulesOf({{u"]"_s, u")"_s}}), u"[1] a] b]"_s,
         u"[1] a) b)"_s},
        {"line count and empty lines stay", rulesOf({{u"a"_s, u""_s}}), u"[1] a\n\na\n[2] ba\n"_s,
         u"[1] \n\n\n[2] b\n"_s},
        {"rules do not reach across lines", rulesOf({{u"a\nb"_s, u"x"_s}}), u"a\nb"_s, u"a\nb"_s},
        {"rules apply in order on each line", rulesOf({{u"a"_s, u"b"_s}, {u"b"_s, u"c"_s}}), u"[t] ab\nab"_s,
         u"[t] cc\ncc"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyVocabularyReplacements(c.rules, c.text), c.expected);
    }
}

TEST(VocabularyReplacementRules, tellsAHandEditFromTheRulesOutput) {
    const auto rules = rulesOf({{u"open ai"_s, u"OpenAI"_s}});
    struct Case { const char* name; std::optional<QString> other; bool expected; };
    const Case cases[] = {
        {"no other text", std::nullopt, false},
        {"other text only white space", u" \n"_s, false},
        {"other text equals the base", u"I use open ai"_s, false},
        {"other text is the rules' output", u"I use OpenAI"_s, false},
        {"the rules' output up to surrounding white space", u"  I use OpenAI\n"_s, false},
        {"other text differs from the rules' output", u"I use OpenAI daily"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rulesMayChangeText(u"I use open ai"_s, c.other, rules), c.expected);
    }
}
