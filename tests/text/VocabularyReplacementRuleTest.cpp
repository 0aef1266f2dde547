/*
 * Checks how a single rule and a list of rules turn into JSON and back. Reading is strict and
 * throws StoredJsonError for a row that does not fit, while texts pass through as typed. The list
 * also has a direct writer to bytes, which is held against QJsonDocument's compact output.
 */
#include "text/VocabularyReplacementRule.h"

#include "support/TestFiles.h"
#include "core/StoredJson.h"
#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(VocabularyReplacementRule, roundTripsTextsAsTyped) {
    const VocabularyReplacementRule rule{QUuid::fromString(u"8d3f5a2e-1b4c-4e6f-9a7b-0c1d2e3f4a5b"_s),
                                         u" open ai "_s, u""_s};
    const QJsonObject json = rule.toJson();
    // The id is parsed from lower case but written in upper case without braces, while QUuid's own
    // toString gives lower case with braces.
    EXPECT_EQ(json, parseJsonObject(R"({"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","find":" open ai ","replacement":""})"));
    EXPECT_EQ(VocabularyReplacementRule::fromJson(json), rule);
    // The same rule twice shares one id, and reading the list neither merges the two nor renews an
    // id; withUniqueRuleIDs does that elsewhere.
    EXPECT_EQ(VocabularyReplacementRule::listFromJson(VocabularyReplacementRule::listToJson({rule, rule})),
              (QList<VocabularyReplacementRule>{rule, rule}));
}

TEST(VocabularyReplacementRule, requiresAllThreeKeys) {
    // Three rows lack a key, two hold a value of the wrong type, and the last has an id in braces.
    // QUuid::fromString takes braces, so parsing alone would not refuse that row.
    const char* rows[] = {
        R"({"find":"a","replacement":"b"})",
        R"({"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","replacement":"b"})",
        R"({"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","find":"a"})",
        R"({"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","find":"a","replacement":null})",
        R"({"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","find":1,"replacement":"b"})",
        R"({"id":"{8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B}","find":"a","replacement":"b"})",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(VocabularyReplacementRule::fromJson(parseJsonObject(row)), StoredJsonError);
    }
}

TEST(VocabularyReplacementRule, listRejectsAnElementThatIsNotAnObject) {
    // The first element is valid, so the throw comes from the string after it.
    const QJsonArray array{parseJsonObject(R"({"id":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","find":"a","replacement":"b"})"),
                           u"a"_s};
    EXPECT_THROW(VocabularyReplacementRule::listFromJson(array), StoredJsonError);
}

// The stored list is written without Qt's document; it must still be the
// very bytes Qt writes, whatever the texts hold.
TEST(VocabularyReplacementRule, compactJsonIsWhatQtWrites) {
    // A lone surrogate has no UTF-8 form of its own, so the writer must put the same bytes in its
    // place as Qt does.
    const QString texts[] = {
        u""_s,
        u"plain ascii"_s,
        u"quote \" and backslash \\ and slash /"_s,
        u"tab\tnew line\ncarriage\rform\fbell\u0007 nul"_s + QChar(u'\0') + u"end"_s,
        u"del \u007f, next line \u0085, line separator \u2028"_s,
        u"Ábaco 漢字 עברית"_s,
        u"emoji \U0001F600 pair"_s,
        u"lone "_s + QChar(0xD800) + u" high"_s,
        u"lone "_s + QChar(0xDC00) + u" low"_s,
    };
    QList<VocabularyReplacementRule> rules;
    // Random ids do no harm here, since both outputs are made from the same list.
    for (const QString& text : texts)
        rules.append({QUuid::createUuid(), text, text + u"!"_s});
    EXPECT_EQ(VocabularyReplacementRule::listToCompactJson(rules),
              QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact));
    EXPECT_EQ(VocabularyReplacementRule::listToCompactJson({}), QByteArray("[]"));
}
