#include "core/GraphemeClusters.h"

#include "core/Redaction.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Joined emoji, combining accents and CRLF are one character each, and the
// boundaries agree with the shared character count.
TEST(GraphemeClusters, splitsIntoUserPerceivedCharacters) {
    struct Case {
        QString text;
        QStringList characters;
    };
    const Case cases[] = {
        {u""_s, {}},
        {u"ab"_s, {u"a"_s, u"b"_s}},
        {u"e\u0301x"_s, {u"e\u0301"_s, u"x"_s}},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467!"_s, {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"!"_s}},
        {u"\r\n\U0001F1E9\U0001F1EA"_s, {u"\r\n"_s, u"\U0001F1E9\U0001F1EA"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList found;
        for (QStringView cluster : graphemeClusters(c.text))
            found.append(cluster.toString());
        EXPECT_EQ(found, c.characters);
        const QList<qsizetype> boundaries = graphemeClusterBoundaries(c.text);
        ASSERT_EQ(boundaries.size(), c.characters.size() + 1);
        EXPECT_EQ(boundaries.front(), 0);
        EXPECT_EQ(boundaries.back(), c.text.size());
        EXPECT_EQ(userPerceivedCharacterCount(c.text), c.characters.size());
    }
}

// A flag after an emoji ZWJ sequence stays one character (Qt 6.4's own
// boundary finder splits it); the first characters are cut whole.
TEST(GraphemeClusters, cutsWholeCharactersAndTakesTheFirstOnes) {
    struct Case {
        QString text;
        QStringList clusters;
    };
    const Case cases[] = {
        {QString(), {}},
        {u"ab"_s, {u"a"_s, u"b"_s}},
        {u"e\u0301!"_s, {u"e\u0301"_s, u"!"_s}},
        {u"\r\n\n"_s, {u"\r\n"_s, u"\n"_s}},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA"_s,
         {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s, u"\U0001F1E9\U0001F1EA"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList clusters;
        for (QStringView cluster : graphemeClusters(c.text))
            clusters.append(cluster.toString());
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(lastUserPerceivedCharacter(c.text).toString(), c.clusters.isEmpty() ? QString() : c.clusters.last());
        for (qsizetype count = 0; count <= c.clusters.size() + 1; ++count) {
            EXPECT_EQ(leadingUserPerceivedCharacters(c.text, count).toString(),
                      c.clusters.mid(0, count).join(QString()));
        }
    }
}
