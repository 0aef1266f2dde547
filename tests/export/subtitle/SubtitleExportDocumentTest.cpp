/*
 * Checks how a subtitle document is built, wrapped, translated and rendered, against exact texts
 * and against properties such as no word being lost. SubtitleExportDocument::build takes timed
 * text and speaker data: empty speaker data gives a plain style, while speaker turns give a
 * speaker style whose cues come from the alignment passed in. A fake alignment supplies fixed
 * blocks, except in the last test, which uses the turn-based one. applyingTranslations makes a new
 * document from a built one, and render turns either into the text of a file.
 */
#include "export/SubtitleCueTranslationError.h"
#include "export/SubtitleExportDocument.h"

#include "core/Redaction.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "speakers/alignment/SpeakerTranscriptSubtitles.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "text/SubtitleCueBuilder.h"
#include "support/PrintTo.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The one label fills both speaker fields, and the key is derived from the id, so blocks with
// different ids never share a key.
DiarizationManagerAlignedSegment documentBlock(qint64 id, const QString& speaker, const QString& text, double start,
                                               double end) {
    return {id, speaker, speaker, u"key-%1"_s.arg(id), text, start, end};
}

// Each call makes a fresh id, so two turns of one speaker with equal times still differ.
SpeakerTurn documentTurn(const QString& speaker, double start, double end) {
    return {QUuid::createUuid(), speaker, start, end};
}

// Two speakers: S1 opens and closes, S2 says a word too short to read, and
// the last block carries markup characters.
struct SpeakerFixture {
    // The blocks set here are what the fake hands back, whatever timed text build is given.
    FakeSpeakerAlignment alignment;
    SubtitleSpeakerData speakers;
    SpeakerFixture() {
        // The second block lasts 0.3 s and the next one starts at 4.0, so there is room to hold
        // its cue longer without running into the cue after it.
        alignment.blocksOtherwise = {
            documentBlock(0, u"S1"_s, u"Hello there."_s, 0.0, 2.0),
            documentBlock(1, u"S2"_s, u"Hi."_s, 2.0, 2.3),
            documentBlock(2, u"S1"_s, u"Fine, thanks & <you>?"_s, 4.0, 6.0),
        };
        speakers.speakerTurns = QList<SpeakerTurn>{documentTurn(u"S1"_s, 0, 2), documentTurn(u"S2"_s, 2, 2.3),
                                                   documentTurn(u"S1"_s, 4, 6)};
    }
};

// The line without times continues the timed line before it.
const QString kPlainTimedText = u"[00:00:00.000 --> 00:00:02.500] Hello world.\n"
                                u"[00:00:02.500 --> 00:00:04.000] a --> b & <i>x</i>\n"
                                u"not a timed line\n"
                                u"[00:00:04.000 --> 00:00:05.000] at 00:00:01,000 sharp\n"_s;

TEST(SubtitleExportDocument, rendersPlainDocumentsAsGoldenSrtAndVtt) {
    FakeSpeakerAlignment alignment;
    const SubtitleExportDocument srt = SubtitleExportDocument::build(kPlainTimedText, {}, false, false, alignment);
    EXPECT_EQ(srt.style, SubtitleExportDocument::Style::plainSRT);
    EXPECT_TRUE(srt.hadSourcePieces);
    // SRT leaves the markup characters as they are. The line without times joins the second cue
    // after one blank, and a plain document ends each cue, the last one too, with an empty line.
    EXPECT_EQ(srt.render(), u"1\n00:00:00,000 --> 00:00:02,500\nHello world.\n\n"
                            u"2\n00:00:02,500 --> 00:00:04,000\na --> b & <i>x</i> not a timed line\n\n"
                            u"3\n00:00:04,000 --> 00:00:05,000\nat 00:00:01,000 sharp\n\n"_s);
    for (const SubtitleExportDocument::Cue& cue : srt.cues) {
        EXPECT_FALSE(cue.speakerName);
        EXPECT_TRUE(cue.prefix.isEmpty());
    }

    // Only the timing lines are rewritten: the words keep their comma time,
    // and "-->" in a cue's text cannot start another cue.
    const SubtitleExportDocument vtt = SubtitleExportDocument::build(kPlainTimedText, {}, true, false, alignment);
    EXPECT_EQ(vtt.style, SubtitleExportDocument::Style::plainVTT);
    // WebVTT escapes the characters that could open a tag or form an arrow: "-->" becomes
    // "--&gt;". The plain style keeps the cue numbers that the speaker style below leaves out.
    EXPECT_EQ(vtt.render(), u"WEBVTT\n\n"
                            u"1\n00:00:00.000 --> 00:00:02.500\nHello world.\n\n"
                            u"2\n00:00:02.500 --> 00:00:04.000\na --&gt; b &amp; &lt;i&gt;x&lt;/i&gt; not a timed line\n\n"
                            u"3\n00:00:04.000 --> 00:00:05.000\nat 00:00:01,000 sharp\n\n"_s);
}

TEST(SubtitleExportDocument, rendersSpeakerDocumentsAsGoldenSrtAndVtt) {
    SpeakerFixture fixture;
    const SubtitleExportDocument srt =
        SubtitleExportDocument::build(u"ignored by the fake"_s, fixture.speakers, false, false, fixture.alignment);
    EXPECT_EQ(srt.style, SubtitleExportDocument::Style::speakerSRT);
    // The short cue is held for a second; cues are separated by one blank
    // line and the text ends in a single line break.
    EXPECT_EQ(srt.render(), u"1\n00:00:00,000 --> 00:00:02,000\nSpeaker 1: Hello there.\n\n"
                            u"2\n00:00:02,000 --> 00:00:03,000\nSpeaker 2: Hi.\n\n"
                            u"3\n00:00:04,000 --> 00:00:06,000\nSpeaker 1: Fine, thanks & <you>?\n"_s);
    ASSERT_EQ(srt.cues.size(), 3);
    // In SRT the name is ordinary text at the head of the first line. The cue keeps it apart as
    // the prefix, so that sourceText holds the spoken words alone.
    EXPECT_EQ(srt.cues[0].prefix, u"Speaker 1: "_s);
    EXPECT_EQ(srt.cues[0].sourceText, u"Hello there."_s);
    EXPECT_EQ(srt.cues[1].speakerName, u"Speaker 2"_s);

    const SubtitleExportDocument vtt =
        SubtitleExportDocument::build(u"ignored by the fake"_s, fixture.speakers, true, false, fixture.alignment);
    EXPECT_EQ(vtt.style, SubtitleExportDocument::Style::speakerVTT);
    // No cue numbers here: the name sits in a voice tag, and the text ends in a single line break,
    // as in the speaker SRT.
    const QString expectedVtt = u"WEBVTT\n\n"
                                u"00:00:00.000 --> 00:00:02.000\n<v Speaker 1>Hello there.</v>\n\n"
                                u"00:00:02.000 --> 00:00:03.000\n<v Speaker 2>Hi.</v>\n\n"
                                u"00:00:04.000 --> 00:00:06.000\n<v Speaker 1>Fine, thanks &amp; &lt;you&gt;?</v>\n"_s;
    EXPECT_EQ(vtt.render(), expectedVtt);
    // The speaker subtitles of the detail page write the same document.
    EXPECT_EQ(formatSpeakerTranscript(fixture.alignment.blocksOtherwise, *fixture.speakers.speakerTurns,
                                      std::nullopt, false),
              expectedVtt);
    // The voice tag carries the name, so a prefix as well would show the speaker twice.
    for (const SubtitleExportDocument::Cue& cue : vtt.cues)
        EXPECT_TRUE(cue.prefix.isEmpty());
}

TEST(SubtitleExportDocument, putsSpeakerNamesOnOneLineAndEscapesThemInWebVtt) {
    SpeakerFixture fixture;
    fixture.speakers.speakerNames = QMap<QString, QString>{{u"S2"_s, u"<Ann>\nLee"_s}};
    const SubtitleExportDocument srt =
        SubtitleExportDocument::build(QString(), fixture.speakers, false, false, fixture.alignment);
    ASSERT_EQ(srt.cues.size(), 3);
    // A line break inside the name would split the cue's line, so it becomes a blank: "<Ann>" and
    // "Lee" stand on one line. SRT keeps the angle brackets.
    EXPECT_EQ(srt.cues[1].lines, QStringList{u"<Ann> Lee: Hi."_s});
    EXPECT_EQ(srt.cues[1].sourceText, u"Hi."_s);
    const SubtitleExportDocument vtt =
        SubtitleExportDocument::build(QString(), fixture.speakers, true, false, fixture.alignment);
    // Within the voice tag the name's own brackets are escaped, since a bare ">" would end the tag
    // after "Ann".
    EXPECT_TRUE(vtt.render().contains(u"\n<v &lt;Ann&gt; Lee>Hi.</v>\n"_s));
}

TEST(SubtitleExportDocument, speakerDocumentsWithoutBlocksRenderNothing) {
    FakeSpeakerAlignment alignment;
    SubtitleSpeakerData speakers;
    speakers.speakerTurns = QList<SpeakerTurn>{documentTurn(u"S1"_s, 0, 1)};
    for (bool webVtt : {false, true}) {
        SCOPED_TRACE(webVtt);
        // The timed text holds three good lines, yet the speaker turns settle the style. With no
        // blocks from the alignment the document stays empty and does not fall back to plain cues.
        const SubtitleExportDocument document =
            SubtitleExportDocument::build(kPlainTimedText, speakers, webVtt, false, alignment);
        EXPECT_FALSE(document.hadSourcePieces);
        EXPECT_TRUE(document.cues.isEmpty());
        // An empty document renders as an empty string, without even the "WEBVTT" header, so
        // callers can tell that there is nothing to write.
        EXPECT_EQ(document.render(), QString());
    }
    const SubtitleExportDocument plain =
        SubtitleExportDocument::build(u"no timed lines"_s, {}, true, false, alignment);
    EXPECT_FALSE(plain.hadSourcePieces);
    EXPECT_EQ(plain.render(), QString());
}

TEST(SubtitleExportDocument, meetingCuesComeInTimeOrder) {
    FakeSpeakerAlignment alignment;
    // The block listed first starts last, at 6.0 against 4.0, so the order of the cues shows
    // whether they were sorted.
    alignment.blocksOtherwise = {documentBlock(0, u"__mq_me"_s, u"Later words."_s, 6.0, 8.0),
                                 documentBlock(1, u"S1"_s, u"Earlier words."_s, 4.0, 5.0)};
    SubtitleSpeakerData speakers;
    speakers.speakerTurns = QList<SpeakerTurn>{documentTurn(u"S1"_s, 4, 5)};
    for (bool meeting : {false, true}) {
        SCOPED_TRACE(meeting);
        const SubtitleExportDocument document = SubtitleExportDocument::build({}, speakers, false, meeting, alignment);
        ASSERT_EQ(document.cues.size(), 2);
        // Without the meeting flag the cues keep the order of the blocks and "Later words." comes
        // first; with it the cue at 4.0 moves ahead of the one at 6.0.
        EXPECT_EQ(document.cues[0].sourceText, meeting ? u"Earlier words."_s : u"Later words."_s);
    }
}

TEST(SubtitleExportDocument, cuesOfOneSegmentGetConsecutiveSourceTexts) {
    const QString words = u"The quick brown fox jumps over the lazy dog,   and then it runs far away into the deep "
                          u"dark forest where nobody can ever find it again."_s;
    FakeSpeakerAlignment alignment;
    const SubtitleExportDocument document = SubtitleExportDocument::build(
        u"[00:00:00.000 --> 00:00:10.000] "_s + words, {}, false, false, alignment);
    // The sentence must be long enough for several cues; with a single cue the join below would
    // test nothing.
    ASSERT_GE(document.cues.size(), 2);
    QStringList sources;
    for (const SubtitleExportDocument::Cue& cue : document.cues)
        sources.append(cue.sourceText);
    // Joined with one blank, the pieces give back the whole segment, so no word is lost or
    // repeated where one cue ends and the next begins. The three blanks after "dog," count as one.
    EXPECT_EQ(sources.join(u' '), SubtitleCueBuilder::collapseWhitespace(words));
}

TEST(SubtitleExportDocument, locatesSourceTextsInTheirPieces) {
    struct Case {
        const char* name;
        QList<SubtitleCue> cues;
        QStringList pieces;
        QStringList prefixes;
        QStringList expected;
    };
    // In the first case the span found runs from "Hello," to "world" in the piece; its three
    // blanks shrink to one, and the "!" after it belongs to no line and is left out. In the prefix
    // case "Ann: " has to go before the search, as the piece does not contain it. In the last case
    // a search that ignored case would return the piece's "Hello" instead of the cue's own
    // "hello".
    const Case cases[] = {
        {"keeps the separators between the lines",
         {{{u"Hello,"_s, u"world"_s}, 0, 1, 0}, {{u"Next"_s}, 1, 2, 0}},
         {u"Hello,   world! Next"_s},
         {QString(), QString()},
         {u"Hello, world"_s, u"Next"_s}},
        {"searches on after the last find",
         {{{u"yes"_s}, 0, 1, 0}, {{u"yes"_s}, 1, 2, 0}},
         {u"yes, yes"_s},
         {QString(), QString()},
         {u"yes"_s, u"yes"_s}},
        {"falls back to the lines joined when a line is missing",
         {{{u"Hello"_s, u"moon"_s}, 0, 1, 0}, {{u"Hello"_s}, 1, 2, 0}},
         {u"Hello world"_s},
         {QString(), QString()},
         {u"Hello moon"_s, u"Hello"_s}},
        {"joins CJK lines without a blank when falling back",
         {{{u"你好"_s, u"世界"_s}, 0, 1, 3}},
         {u"你好世界"_s},
         {QString()},
         {u"你好世界"_s}},
        {"cuts the prefix off the first line",
         {{{u"Ann: Good"_s, u"morning"_s}, 0, 1, 0}},
         {u"Good morning."_s},
         {u"Ann: "_s},
         {u"Good morning"_s}},
        {"is case-sensitive",
         {{{u"hello"_s}, 0, 1, 0}},
         {u"Hello"_s},
         {QString()},
         {u"hello"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result has one text for each cue, in cue order, also where a line is not found in
        // the piece.
        EXPECT_EQ(SubtitleExportDocument::locateSourceTexts(c.cues, c.pieces, c.prefixes), c.expected);
    }
}

TEST(SubtitleExportDocument, applyingTranslationsKeepsTimesSpeakersAndPrefixes) {
    SpeakerFixture fixture;
    const SubtitleExportDocument document =
        SubtitleExportDocument::build(QString(), fixture.speakers, false, false, fixture.alignment);
    // Translations are matched to cues by position, one for each cue. The document itself is const
    // and stays as it was, which lets the loop below compare the two.
    const SubtitleExportDocument translated =
        document.applyingTranslations({u"Hallo  da."_s, u"Hi."_s, u"Gut, danke & <du>?"_s});
    ASSERT_EQ(translated.cues.size(), 3);
    EXPECT_EQ(translated.style, document.style);
    EXPECT_EQ(translated.hadSourcePieces, document.hadSourcePieces);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(translated.cues[i].startTime, document.cues[i].startTime);
        EXPECT_EQ(translated.cues[i].endTime, document.cues[i].endTime);
        EXPECT_EQ(translated.cues[i].speakerName, document.cues[i].speakerName);
        EXPECT_EQ(translated.cues[i].prefix, document.cues[i].prefix);
    }
    EXPECT_EQ(translated.cues[0].sourceText, u"Hallo da."_s);
    // The translation is given without the speaker's name; the cue's prefix is put back in front
    // of the first line. The double blank in "Hallo  da." has become one.
    EXPECT_EQ(translated.cues[0].lines, QStringList{u"Speaker 1: Hallo da."_s});
}

TEST(SubtitleExportDocument, applyingIncompleteTranslationsFails) {
    SpeakerFixture fixture;
    const SubtitleExportDocument document =
        SubtitleExportDocument::build(QString(), fixture.speakers, false, false, fixture.alignment);
    // The document has three cues, so two and four translations both fail. The right number is not
    // enough either: a translation made up of blanks, line breaks or a NUL counts as missing.
    const QList<QStringList> cases = {
        {u"Eins."_s, u"Zwei."_s},
        {u"Eins."_s, u"Zwei."_s, u"Drei."_s, u"Vier."_s},
        {u"Eins."_s, u" \n\t "_s, u"Drei."_s},
        {u"Eins."_s, u"Zwei."_s, QString(u'\0')},
    };
    for (const QStringList& translations : cases) {
        SCOPED_TRACE(translations.join(u'|').toStdString());
        try {
            (void)document.applyingTranslations(translations);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const SubtitleTranslationExportError& error) {
            EXPECT_EQ(error, SubtitleTranslationExportError::incompleteResult());
        }
    }
}

TEST(SubtitleExportDocument, wrapsThaiLikeTranslationsAtDictionaryWords) {
    // Words repeated without blanks: a cut inside a word would leave a line
    // that is not a whole number of words.
    struct Case {
        const char* name;
        QString word;
    };
    const Case cases[] = {
        {"Thai", u"สวัสดี"_s},
        {"Lao", u"ສະບາຍດີ"_s},
        {"Khmer", u"សួស្តី"_s},
        {"Myanmar", u"မင်္ဂလာပါ"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        // Adds whole words until there are at least 60 characters, more than one line of 42 can
        // hold. The Thai word has 4 user-perceived characters, so it is repeated 15 times.
        while (userPerceivedCharacterCount(text) < 60)
            text += c.word;
        const QStringList lines = SubtitleExportDocument::wrapTranslatedLines(text, QString());
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.join(QString()), text);
        for (const QString& line : lines) {
            // The limit counts characters as a reader sees them: vowel signs and tone marks join
            // their base letter. Ten Thai words make 40 such characters but 60 UTF-16 units, so
            // size() would give the wrong answer here.
            EXPECT_LE(userPerceivedCharacterCount(line), 42);
            // This check uses UTF-16 units on both sides: a line made of whole repeats has a
            // length divisible by the word's length, 6 for the Thai word.
            EXPECT_EQ(line.size() % c.word.size(), 0) << line.toStdString();
        }
    }
}

TEST(SubtitleExportDocument, wrapsTranslationsAsTheCueBuilderDoesOtherwise) {
    const QString chinese = u"今天天气很好我们一起去公园散步然后去吃午饭好不好呢朋友们"_s;
    const QStringList chineseLines = SubtitleExportDocument::wrapTranslatedLines(chinese, QString());
    // The text has 28 characters and Chinese lines hold at most 21, half of the 42 used for other
    // scripts, so it needs a second line.
    ASSERT_EQ(chineseLines.size(), 2);
    EXPECT_EQ(chineseLines.join(QString()), chinese);
    for (const QString& line : chineseLines)
        EXPECT_LE(userPerceivedCharacterCount(line), 21);

    // A long word outside the Thai-like scripts stands alone, unbroken.
    const QString word(50, u'x');
    // The word has 50 characters, over the limit of 42 even before the prefix. It is neither cut
    // nor moved to a line below the prefix.
    EXPECT_EQ(SubtitleExportDocument::wrapTranslatedLines(word, u"Ann: "_s), QStringList{u"Ann: "_s + word});
}

TEST(SubtitleExportDocument, wordWrapLeavesRoomForThePrefixOnTheFirstLine) {
    QString thai;
    for (int i = 0; i < 20; ++i)
        thai += u"สวัสดี"_s;
    struct Case {
        QString prefix;
        int firstBudget;
    };
    // The first line's budget is 42 less the prefix: "Speaker 1: " has 11 characters and leaves
    // 31. The last prefix has 42 and would leave 0, so the budget stops at a minimum of 8.
    const Case cases[] = {{QString(), 42}, {u"Speaker 1: "_s, 31}, {QString(40, u'p') + u": "_s, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        const QStringList lines = SubtitleExportDocument::wordWrapLines(thai, c.prefix, 42);
        ASSERT_GE(lines.size(), 2);
        ASSERT_TRUE(lines.first().startsWith(c.prefix));
        const QString first = lines.first().mid(c.prefix.size());
        // Each Thai word takes 4 characters, so a budget of 31 holds 7 words, 28 characters, and
        // an eighth would make 32. A budget of 8 is filled exactly by 2 words.
        EXPECT_LE(userPerceivedCharacterCount(first), c.firstBudget);
        // Greedy: one more word would not have fitted.
        EXPECT_GT(userPerceivedCharacterCount(first) + 4, c.firstBudget);
        // Thai has no blanks between words, so the lines joined with nothing between them must
        // give the text back exactly.
        EXPECT_EQ(first + lines.mid(1).join(QString()), thai);
    }
    // A piece longer than the budget still goes on a line of its own.
    EXPECT_EQ(SubtitleExportDocument::wordWrapLines(u"supercalifragilistic"_s, QString(), 8),
              QStringList{u"supercalifragilistic"_s});
    // "one two" has 7 characters and fits into 8. The blank at the break is dropped, so it neither
    // ends the first line nor starts the second.
    EXPECT_EQ(SubtitleExportDocument::wordWrapLines(u"one two three"_s, QString(), 8),
              (QStringList{u"one two"_s, u"three"_s}));
}

TEST(SubtitleExportDocument, turnsNulIntoABlankInEveryStyle) {
    FakeSpeakerAlignment alignment;
    // The second block holds nothing but a NUL. Once that is a blank no words are left, so it must
    // yield no cue, and the document has one cue instead of two.
    alignment.blocksOtherwise = {documentBlock(0, u"S1"_s, u"be\u0000fore"_s, 0, 2),
                                 documentBlock(1, u"S1"_s, QString(u'\0'), 2, 3)};
    SubtitleSpeakerData speakers;
    speakers.speakerTurns = QList<SpeakerTurn>{documentTurn(u"S1"_s, 0, 2)};
    const QString timed = u"[00:00:00.000 --> 00:00:02.000] be\u0000fore\n[00:00:02.000 --> 00:00:03.000] \u0000\n"_s;
    for (bool webVtt : {false, true}) {
        for (bool withSpeakers : {false, true}) {
            // Numbers the four combinations from 0 to 3 for the failure message: 2 is WebVTT
            // without speakers, 3 is WebVTT with speakers.
            SCOPED_TRACE(webVtt * 2 + withSpeakers);
            const SubtitleExportDocument document = SubtitleExportDocument::build(
                timed, withSpeakers ? speakers : SubtitleSpeakerData{}, webVtt, false, alignment);
            ASSERT_EQ(document.cues.size(), 1);
            EXPECT_EQ(document.cues[0].sourceText, u"be fore"_s);
            const QString text = document.render();
            EXPECT_FALSE(text.contains(QChar(u'\0')));
            EXPECT_TRUE(text.contains(u"be fore"_s));
        }
    }
    // Cues made by hand, or translations, lose their NUL at the end too.
    SubtitleExportDocument handMade{SubtitleExportDocument::Style::plainVTT,
                                    {{0, 1, std::nullopt, {u"a\u0000b"_s}, QString(), u"a b"_s}},
                                    true};
    // This document was filled in field by field and never went through build, so the blank
    // between "a" and "b" comes from render itself.
    EXPECT_EQ(handMade.render(), u"WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\na b\n\n"_s);
}

// The translated export's document reads a timed line past any line break
// inside it, line feeds too, and a translation's line breaks are blanks in
// its cue.
TEST(SubtitleExportDocument, keepsTheWordsAfterEveryLineBreakInEveryStyle) {
    // The turn-based alignment is used here instead of the fake, because the speaker styles must
    // read the timed text too; fixed blocks would bypass the line breaks under test.
    const TurnSpeakerAlignment alignment;
    SubtitleSpeakerData speakers;
    speakers.speakerTurns = QList<SpeakerTurn>{documentTurn(u"S1"_s, 0, 2)};
    // The last two marks hold several characters and must still leave a single blank between the
    // words, not one for each character.
    for (const QString& mark : {u"\r"_s, u"\v"_s, u"\f"_s, u"\u0085"_s, u"\u2028"_s, u"\u2029"_s, u"\u0000"_s, u"\n"_s,
                                u"\r\n"_s, u"\n \n"_s}) {
        // For marks with a line feed the words "two three" land on a line without times, which
        // continues the timed line before it. The other marks stay within the one line.
        const QString timed = u"[00:00:00.000 --> 00:00:02.000] one"_s + mark + u"two three\n"_s;
        for (bool webVtt : {false, true}) {
            for (bool withSpeakers : {false, true}) {
                SCOPED_TRACE(mark.toStdString() + " " + std::to_string(webVtt * 2 + withSpeakers));
                const SubtitleExportDocument document = SubtitleExportDocument::build(
                    timed, withSpeakers ? speakers : SubtitleSpeakerData{}, webVtt, false, alignment);
                ASSERT_EQ(document.cues.size(), 1);
                EXPECT_EQ(document.cues[0].sourceText, u"one two three"_s);
                // The speaker WebVTT closes its voice tag after the words, while the other three
                // styles end the line right there, so either ending is accepted.
                EXPECT_TRUE(document.render().contains(u"one two three</v>\n"_s) ||
                            document.render().contains(u"one two three\n"_s))
                    << document.render().toStdString();
                // A translation gets the same treatment: the mark and the "\r\n" after "dos" each
                // become one blank. One text is enough, as the document has one cue.
                const SubtitleExportDocument translated =
                    document.applyingTranslations({u"uno"_s + mark + u"dos\r\ntres"_s});
                EXPECT_EQ(translated.cues[0].sourceText, u"uno dos tres"_s);
            }
        }
    }
}

} // namespace
