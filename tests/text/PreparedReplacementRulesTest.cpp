/*
 * Checks how a list of vocabulary rules is turned into flat arrays and then applied to a text.
 * PreparedReplacementRules::prepare does the first step, and apply runs the rules in list order,
 * passing the output of one on to the next. The last two tests look inside the prepared arrays and
 * at mayMatch, which tests a rule against a ReplacementTextIndex built from the text.
 */
#include "text/PreparedReplacementRules.h"

#include "RuleFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "text/ReplacementTextIndex.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ApplyCase {
    const char* name;
    QList<VocabularyReplacementRule> rules;
    QString text;
    QString expectedText;
    // Ids of the rules that replaced something, in rule order; the count below is the sum over all
    // of them.
    QList<QUuid> expectedIds;
    qint64 expectedCount;
};

void expectApplication(const ApplyCase& c) {
    SCOPED_TRACE(c.name);
    const PreparedReplacementRules::Result result = PreparedReplacementRules::prepare(c.rules).apply(c.text);
    EXPECT_EQ(result.text, c.expectedText);
    EXPECT_EQ(result.appliedRuleIDs, c.expectedIds);
    EXPECT_EQ(result.replacementCount, c.expectedCount);
}

} // namespace

TEST(PreparedReplacementRules, appliesRulesLiterallyInOrder) {
    const QString precomposed = u"caf\u00e9"_s;
    const QString decomposed = u"cafe\u0301"_s;
    // Matching is exact: "é" as one code point does not find "e" with a combining accent. The
    // check for a rule that changes nothing is looser, as the pair of these two spellings counts
    // as inactive, like an empty find or a replacement equal to its find.
    const ApplyCase cases[] = {
        {"case is kept and matches inside words count", rulesOf({{u"cat"_s, u"dog"_s}}), u"Cat concatenate"_s,
         u"Cat condogenate"_s, {ruleId(1)}, 1},
        {"a later rule sees an earlier rule's output", rulesOf({{u"a"_s, u"b"_s}, {u"b"_s, u"c"_s}}), u"a"_s,
         u"c"_s, {ruleId(1), ruleId(2)}, 2},
        {"an earlier rule does not see a later rule's output", rulesOf({{u"b"_s, u"c"_s}, {u"a"_s, u"b"_s}}),
         u"a"_s, u"b"_s, {ruleId(2)}, 1},
        {"occurrences are non-overlapping, left to right", rulesOf({{u"aa"_s, u"x"_s}}), u"aaa"_s, u"xa"_s,
         {ruleId(1)}, 1},
        {"every occurrence is replaced and counted", rulesOf({{u"ab"_s, u"X"_s}}), u"ab ab abab"_s, u"X X XX"_s,
         {ruleId(1)}, 4},
        {"an empty replacement deletes", rulesOf({{u"um "_s, u""_s}}), u"um so um yes"_s, u"so yes"_s,
         {ruleId(1)}, 2},
        {"a rule that finds nothing is not in the ids", rulesOf({{u"zz"_s, u"y"_s}, {u"a"_s, u"b"_s}}), u"abc"_s,
         u"bbc"_s, {ruleId(2)}, 1},
        {"multi-byte text is replaced whole", rulesOf({{u"\u00fc"_s, u"ue"_s}, {u"\U0001F600"_s, u":)"_s}}),
         u"gr\u00fc\u00df \U0001F600!"_s, u"grue\u00df :)!"_s, {ruleId(1), ruleId(2)}, 2},
        {"a precomposed find does not match decomposed text", rulesOf({{precomposed, u"coffee"_s}}), decomposed,
         decomposed, {}, 0},
        {"a find longer than the text does not match", rulesOf({{u"abcdef"_s, u"x"_s}}), u"abc"_s, u"abc"_s, {},
         0},
        {"no rules leave the text", {}, u"text"_s, u"text"_s, {}, 0},
        {"inactive rules are never applied",
         rulesOf({{u""_s, u"x"_s}, {u"same"_s, u"same"_s}, {precomposed, decomposed}}),
         u"same "_s + precomposed + u" "_s + decomposed, u"same "_s + precomposed + u" "_s + decomposed, {}, 0},
        {"a find of only spaces is still applied", rulesOf({{u"  "_s, u" "_s}}), u"a  b"_s, u"a b"_s, {ruleId(1)},
         1},
    };
    for (const ApplyCase& c : cases)
        expectApplication(c);
}

TEST(PreparedReplacementRules, overlappingAndSelfIncludingRulesRunOnceEach) {
    // A rule does not rescan its own output, which is what makes these inputs end. In the cycle,
    // "ab" becomes "bb" with one replacement and then "aa" with two more, so the count is 3.
    const ApplyCase cases[] = {
        {"a replacement containing its find is not replaced again", rulesOf({{u"cat"_s, u"cats"_s}}), u"cat"_s,
         u"cats"_s, {ruleId(1)}, 1},
        {"a replacement wrapping its find", rulesOf({{u"a"_s, u"aaa"_s}}), u"aa"_s, u"aaaaaa"_s, {ruleId(1)}, 2},
        {"a cycle of rules ends after one pass", rulesOf({{u"a"_s, u"b"_s}, {u"b"_s, u"a"_s}}), u"ab"_s, u"aa"_s,
         {ruleId(1), ruleId(2)}, 3},
        {"a growing chain grows only as far as each rule once",
         rulesOf({{u"a"_s, u"aa"_s}, {u"aa"_s, u"aaa"_s}, {u"aaa"_s, u"a"_s}}), u"a"_s, u"a"_s,
         {ruleId(1), ruleId(2), ruleId(3)}, 3},
    };
    for (const ApplyCase& c : cases)
        expectApplication(c);
}

TEST(PreparedReplacementRules, listsEachAppliedIdOnceEvenWhenIdsRepeat) {
    QList<VocabularyReplacementRule> rules = rulesOf({{u"a"_s, u"b"_s}, {u"b"_s, u"c"_s}});
    // With a shared id the list shows it once, while the count still adds the replacements of both
    // rules.
    rules[1].id = rules[0].id;
    const auto result = PreparedReplacementRules::prepare(rules).apply(u"a"_s);
    EXPECT_EQ(result.text, u"c"_s);
    EXPECT_EQ(result.appliedRuleIDs, QList<QUuid>{ruleId(1)});
    EXPECT_EQ(result.replacementCount, 2);
}

TEST(PreparedReplacementRules, skipsAGrowingRuleWhoseResultWouldExceedTheLimit) {
    const qsizetype n = qsizetype(1) << 20;
    const QString text(n, u'a');
    // The division rounds down, so adding 1 makes n * factor larger than kMaxResultBytes whatever
    // the limit is. Each "b" is one byte, so the first rule's result would be just too large.
    const qsizetype factor = PreparedReplacementRules::kMaxResultBytes / n + 1;
    const auto rules = rulesOf({{u"a"_s, QString(factor, u'b')}, {u"aa"_s, u"c"_s}});
    LogCapture log;
    const auto result = PreparedReplacementRules::prepare(rules).apply(text);
    // The skipped rule leaves the text as it was, and the next rule still runs on it: n is even,
    // so the run of "a" becomes n / 2 times "c".
    EXPECT_EQ(result.text, QString(n / 2, u'c'));
    EXPECT_EQ(result.appliedRuleIDs, QList<QUuid>{ruleId(2)});
    EXPECT_EQ(result.replacementCount, n / 2);
    // The log names the rule by its index from 0, whereas the ids in these tests count from 1.
    EXPECT_EQ(log.countStartingWith(u"[VocabularyReplacement] rule skipped: result too large rule=0 "_s), 1);
}

TEST(PreparedReplacementRules, preparesBytesAndGramsPerRule) {
    // "é" is two UTF-8 bytes; "abcde" five; "xyz" three.
    const auto prepared = PreparedReplacementRules::prepare(
        rulesOf({{u"abcde"_s, u"1"_s}, {u""_s, u"2"_s}, {u"\u00e9"_s, u"3"_s}, {u"x"_s, u"x"_s}, {u"xyz"_s, u""_s}}));
    // The empty find and "x" to "x" are inactive; deleting "xyz" is a real change, so an empty
    // replacement stays active.
    EXPECT_EQ(prepared.isActive, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_EQ(prepared.byteCount, (std::vector<qsizetype>{5, 0, 2, 1, 3}));
    // Running sums of byteCount. Inactive rules keep their slot, so all per-rule arrays share the
    // index of the rule list; the empty find starts at 5, as its successor does.
    EXPECT_EQ(prepared.bytesStart, (std::vector<qsizetype>{0, 5, 5, 7, 8}));
    EXPECT_EQ(prepared.findBytes, QByteArray("abcde\xc3\xa9xxyz"));
    // One entry more than there are rules: the grams of rule i run from gramStart[i] up to
    // gramStart[i + 1]. The empty find has the range 2 to 2, which holds none.
    EXPECT_EQ(prepared.gramStart, (std::vector<qsizetype>{0, 2, 2, 3, 4, 6}));
    // Overlapping byte windows packed with the first byte highest. Five bytes give windows of
    // four, "abcd" and "bcde"; three bytes give windows of two, "xy" and "yz"; finds of one or two
    // bytes are a single gram.
    EXPECT_EQ(prepared.grams, (std::vector<quint32>{0x61626364u, 0x62636465u, 0xC3A9u, 0x78u, 0x7879u, 0x797Au}));
}

TEST(PreparedReplacementRules, prefilterPassesExactlyTheRulesThatOccur) {
    const QString text = u"the quick brown fox jumps over the lazy dog \u00e9t\u00e9"_s;
    const auto prepared = PreparedReplacementRules::prepare(rulesOf({
        {u"q"_s, u""_s},     {u"Q"_s, u""_s},         {u"fo"_s, u""_s},   {u"of"_s, u""_s},
        {u"\u00e9"_s, u""_s}, {u"jumps"_s, u""_s},     {u"jumsp"_s, u""_s}, {u"lazy dog"_s, u""_s},
        {u"dog cat"_s, u""_s}, {u"the lazy"_s, u""_s}, {u"t\u00e9"_s, u""_s}, {u""_s, u""_s},
    }));
    const ReplacementTextIndex index = ReplacementTextIndex::build(text);
    for (qsizetype i = 0; i < prepared.rules.size(); ++i) {
        const QString& find = prepared.rules[i].find;
        SCOPED_TRACE(find.toStdString());
        // QString::contains is true for an empty string, so the empty find needs its own
        // condition: that rule must not pass.
        EXPECT_EQ(prepared.mayMatch(i, index), !find.isEmpty() && text.contains(find));
    }
}
