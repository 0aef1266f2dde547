/*
 * Tables of input and expected text pin down how paths and texts are shortened before they are
 * shown. The path tests pass a fixed home folder, so their results don't depend on the machine;
 * one test uses the overload that finds the home folder itself. The remaining tests cover the
 * length summary, the short hash and the text that joins the two.
 */
#include "core/Redaction.h"

#include "support/PrintTo.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(Redaction, redactedPathKeepsOnlyTheLastComponent) {
    struct Case {
        QString path;
        QString expected;
    };
    const QString home = u"/home/ada"_s;
    // The folders between the root or home and the last component become one mark apiece: Library
    // and Murmurscribe give "~/…/…/index.json". The path is normalised first, so "//Music/.."
    // vanishes. "/home/adam" begins with the same characters as the home folder but is another
    // folder, so it gets no "~" and shows three marks.
    const Case cases[] = {
        {u"/home/ada/Library/Murmurscribe/index.json"_s, u"~/…/…/index.json"_s},
        {u"/home/ada/notes.txt"_s, u"~/notes.txt"_s},
        {u"/home/ada"_s, u"~"_s},
        {u"/home/ada/"_s, u"~"_s},
        {u"/home/ada//Music/../Meeting with Bob.m4a"_s, u"~/Meeting with Bob.m4a"_s},
        {u"/home/adam/secret/file.txt"_s, u"/…/…/…/file.txt"_s},
        {u"/usr/share/murmurscribe/model.bin"_s, u"/…/…/…/model.bin"_s},
        {u"/"_s, u"/"_s},
        {u"relative/dir/file.wav"_s, u"…/…/file.wav"_s},
        {u"file.wav"_s, u"file.wav"_s},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(redactedPath(c.path, home), c.expected);
    }
}

TEST(Redaction, redactedPathsInTextRedactsEveryPathOfAnErrorText) {
    struct Case {
        QString text;
        QString expected;
    };
    const QString home = u"/home/ada"_s;
    const Case cases[] = {
        {u"failed to open /home/ada/Models/Sense/model.safetensors: No such file"_s,
         u"failed to open ~/…/…/model.safetensors: No such file"_s},
        {u"cannot map '~/Models/model.bin' (errno 12)"_s, u"cannot map '~/…/model.bin' (errno 12)"_s},
        {u"file=/home/ada/a.bin,/usr/lib/x.so"_s, u"file=~/a.bin,/…/…/x.so"_s},
        {u"url file:///home/ada/x/y.bin"_s, u"url file:~/…/y.bin"_s},
        {u"and/or 1/2 stays"_s, u"and/or 1/2 stays"_s},
        {u"~ada/notes and a lone / slash"_s, u"~ada/notes and a lone / slash"_s},
        {u"no path at all"_s, u"no path at all"_s},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(redactedPathsInText(c.text, home), c.expected);
    }
}

TEST(Redaction, redactedPathUsesTheUsersHomeFolder) {
    const QString path = QDir::homePath() + u"/Documents/interview.m4a"_s;
    EXPECT_EQ(redactedPath(path), u"~/…/interview.m4a"_s);
}

TEST(Redaction, textLengthSummaryCountsUserPerceivedCharacters) {
    struct Case {
        QString text;
        QString expected;
    };
    // The family emoji is five code points but one perceived character; with the space, "o" and
    // "k" that makes 4.
    const Case cases[] = {
        {QString(), u"chars=0"_s},
        {u"hello"_s, u"chars=5"_s},
        // e + combining acute, a flag of two regional indicators, a family emoji joined by ZWJ.
        {u"e\u0301"_s, u"chars=1"_s},
        {u"\U0001F1E9\U0001F1EA"_s, u"chars=1"_s},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467 ok"_s, u"chars=4"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(textLengthSummary(c.text), c.expected);
    }
}

TEST(Redaction, shortHashIsTheStartOfTheSha256) {
    // The SHA-256 of "abc" begins ba7816bf, of "" e3b0c442.
    EXPECT_EQ(shortHash(QByteArray("abc")), u"ba7816bf"_s);
    EXPECT_EQ(shortHash(QByteArray()), u"e3b0c442"_s);
    EXPECT_EQ(shortHash(u"abc"_s), u"ba7816bf"_s);
    // Text outside ASCII must hash as its UTF-8 bytes, so both overloads agree.
    EXPECT_EQ(shortHash(u"Grüße"_s), shortHash(u"Grüße"_s.toUtf8()));
}

TEST(Redaction, textLengthAndHashGivesTheLengthAndTheShortHash) {
    EXPECT_EQ(textLengthAndHash(u"Slack"_s), u"chars=5 hash=b27fb38b"_s);
    EXPECT_EQ(textLengthAndHash(QString()), u"chars=0 hash=e3b0c442"_s);
}
