#include "text/SenseVoicePartialPreview.h"

#include "text/ChineseScriptConverter.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The script conversion the run binds: Traditional script when Traditional
// Chinese is selected; it records what it was given.
struct RecordingConversion {
    // Holds the main text of each call in order. The timestamped text is converted but not
    // recorded, so one update adds one entry.
    QStringList texts;
    // May be null when the converter's data can't be loaded; the function then hands texts back
    // unchanged, which is why tests that expect Traditional script assert this pointer first.
    std::shared_ptr<const ChineseScriptConverter> toTraditional = ChineseScriptConverter::shared(u"s2tw");

    // The returned function captures this, so the RecordingConversion must outlive the preview
    // that holds the function and must not be moved meanwhile.
    SenseVoicePartialPreview::ChineseScriptConversion function() {
        return [this](const QString& text, const std::optional<QString>& timestamped, TranscriptionLanguage language,
                      bool) -> SenseVoicePartialPreview::Texts {
            texts.append(text);
            if (language != TranscriptionLanguage::traditionalChinese || !toTraditional)
                return {text, timestamped};
            // An absent timestamped text stays absent instead of turning into an empty string.
            return {toTraditional->convert(text),
                    timestamped ? std::optional<QString>(toTraditional->convert(*timestamped)) : std::nullopt};
        };
    }
};

QString repeated(qsizetype count, char16_t fill = u'a') {
    return QString(count, QChar(fill));
}

} // namespace

// Long texts that only grew by less than a fifth show the last formatting
// plus the new tail; anything else is formatted in full.
TEST(SenseVoicePartialPreview, choosesTheTailPathAroundTwentyThousandBytesAndAFifthOfGrowth) {
    struct Case {
        const char* name;
        QString source;
        QString update;
        bool tail;
    };
    const QString source17k = repeated(17000);
    const QString source30k = repeated(30000);
    // Three UTF-8 bytes per character, one UTF-16 unit.
    const QString cjk18k = repeated(6000, u'\u6211');
    // A source that ends inside a surrogate pair the update completes.
    const QString splitPair = source30k + QChar(0xD83D);
    // The tail path needs an update of more than 20,000 UTF-8 bytes that is also under 1.2 times
    // the source. For 17,000 bytes the limit is 20,400: adding 3399 gives 20,399 and a tail,
    // adding 3400 reaches it and formats in full. Adding 3000 gives exactly 20,000, which is still
    // too short. The Chinese case has 6799 characters but 20,397 bytes, so it passes only because
    // bytes are counted. With the split pair, a tail would start at the low surrogate, half a
    // character.
    const Case cases[] = {
        {"grew below 1.2 times", source17k, source17k + repeated(3399, u'b'), true},
        {"grew to exactly 1.2 times", source17k, source17k + repeated(3400, u'b'), false},
        {"30000 bytes grew by 1000", source30k, source30k + repeated(1000, u'b'), true},
        {"30000 bytes grew by a quarter", source30k, source30k + repeated(7500, u'b'), false},
        {"20000 bytes or less", source17k, source17k + repeated(3000, u'b'), false},
        {"no longer begins with the source", source30k, u'x' + source30k.sliced(1) + repeated(10, u'b'), false},
        {"Chinese text grew below 1.2 times in bytes", cjk18k, cjk18k + repeated(799, u'\u6211'), true},
        // 17,000 + 3,600 bytes is over 1.2 times the source, though 1,200
        // characters are not.
        {"a Chinese tail counted in bytes", source17k, source17k + repeated(1200, u'\u6211'), false},
        {"a source that ends inside a surrogate pair", splitPair, splitPair + QChar(0xDE00) + u"b"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConversion conversion;
        SenseVoicePartialPreview preview(conversion.function());
        const QString& source = c.source;
        // The first update has no base to build on, so it is formatted in full and sets the source
        // the second one is measured against.
        ASSERT_TRUE(preview.update(source, QString(), TranscriptionLanguage::english, false));
        // Drops the first update's entry, so that the count below covers the second update alone.
        conversion.texts.clear();

        const std::optional<SenseVoicePartialPreview::Display> shown =
            preview.update(c.update, QString(), TranscriptionLanguage::english, false);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text, c.update);
        EXPECT_EQ(preview.isShowingTail(), c.tail);
        ASSERT_EQ(conversion.texts.size(), 1);
        if (c.tail) {
            EXPECT_EQ(conversion.texts.first(), c.update.sliced(source.size())) << "only the tail is converted";
            // A tail update leaves the base as the last full formatting made it; neither the
            // source nor the formatted text takes in the tail.
            EXPECT_EQ(preview.source(), source);
            EXPECT_EQ(preview.formatted(), source);
        } else {
            EXPECT_EQ(conversion.texts.first(), c.update);
            EXPECT_EQ(preview.source(), c.update);
        }
        ASSERT_TRUE(preview.last());
        EXPECT_EQ(preview.last()->text, c.update);
    }
}

TEST(SenseVoicePartialPreview, convertsAndBreaksParagraphsOnTheFullPath) {
    RecordingConversion conversion;
    ASSERT_TRUE(conversion.toTraditional) << "OpenCC's data (libopencc-data) is not installed";
    SenseVoicePartialPreview preview(conversion.function());
    // The timestamped text goes through the same conversion but keeps its lines as they are, while
    // the plain text gains a blank line between the two sentences.
    const QString timed = u"[00:00:00.000 --> 00:00:50.000] 软件很好\n[00:00:50.000 --> 00:00:52.000] 谢谢\n"_s;
    const std::optional<SenseVoicePartialPreview::Display> shown =
        preview.update(u"软件很好。谢谢。"_s, timed, TranscriptionLanguage::traditionalChinese, false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, u"軟件很好。\n\n謝謝。"_s);
    EXPECT_EQ(shown->timestampedText,
              u"[00:00:00.000 --> 00:00:50.000] 軟件很好\n[00:00:50.000 --> 00:00:52.000] 謝謝\n"_s);
    EXPECT_EQ(preview.formatted(), shown->text);
    EXPECT_EQ(preview.formattedTimestamped(), shown->timestampedText);
    EXPECT_FALSE(preview.isShowingTail());
    // The functions of the last update stay available after it. They take no language, so the
    // Traditional result below shows that the conversion already carries the one given to update.
    ASSERT_TRUE(preview.lastConvert() && preview.lastFormat());
    EXPECT_EQ((*preview.lastConvert())(u"软件"_s, std::nullopt).text, u"軟件"_s) << "bound to the update's language";
    EXPECT_EQ((*preview.lastFormat())(u"a"_s, std::nullopt), u"a"_s);
}

TEST(SenseVoicePartialPreview, convertsTheTailToo) {
    RecordingConversion conversion;
    ASSERT_TRUE(conversion.toTraditional) << "OpenCC's data (libopencc-data) is not installed";
    SenseVoicePartialPreview preview(conversion.function());
    // 7000 three-byte characters: 21,000 UTF-8 bytes.
    const QString source = QString(7000, QChar(u'软'));
    ASSERT_TRUE(preview.update(source, QString(), TranscriptionLanguage::traditionalChinese, false));
    // The two added characters make 21,006 bytes, above 20,000 and below the limit of 25,200, so
    // this takes the tail path. The head is the converted base and only the new characters are
    // converted.
    const std::optional<SenseVoicePartialPreview::Display> shown =
        preview.update(source + u"简单"_s, QString(), TranscriptionLanguage::traditionalChinese, false);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(preview.isShowingTail());
    EXPECT_EQ(shown->text, QString(7000, QChar(u'軟')) + u"簡單"_s);
}

TEST(SenseVoicePartialPreview, returnsNothingOnceClosed) {
    // Without a conversion function the preview still works and shows the text as given.
    SenseVoicePartialPreview preview(nullptr);
    ASSERT_EQ(preview.update(u"text"_s, QString(), TranscriptionLanguage::english, false),
              (SenseVoicePartialPreview::Display{u"text"_s, QString()}));
    preview.markClosed();
    EXPECT_EQ(preview.update(u"more text"_s, QString(), TranscriptionLanguage::english, false), std::nullopt);
    EXPECT_TRUE(preview.isClosed());
    // last() keeps answering after the close, with the display from before it.
    EXPECT_EQ(preview.last()->text, u"text"_s) << "an update after the close changes nothing";
}

// A run that stops while a tail shows gets the latest partial text
// converted and broken into paragraphs as a whole, in the chosen script.
TEST(SenseVoicePartialPreview, closeFormatsTheShownTailInFull) {
    RecordingConversion conversion;
    ASSERT_TRUE(conversion.toTraditional) << "OpenCC's data (libopencc-data) is not installed";
    SenseVoicePartialPreview preview(conversion.function());
    // 7000 three-byte characters: 21,000 UTF-8 bytes.
    const QString source = QString(7000, QChar(u'软'));
    const QString grown = source + u"。谢谢。"_s;
    const QString timed = u"[00:00:00.000 --> 00:00:50.000] "_s + source + u"\n[00:00:50.000 --> 00:00:52.000] 谢谢\n"_s;
    ASSERT_TRUE(preview.update(source, QString(), TranscriptionLanguage::traditionalChinese, false));
    // Four characters of three bytes bring the text to 21,012 bytes, so the tail path is taken and
    // there is something left for the close to format.
    ASSERT_TRUE(preview.update(grown, timed, TranscriptionLanguage::traditionalChinese, false));
    ASSERT_TRUE(preview.isShowingTail());

    // Works from the texts of the latest update, not from the base: the result includes the added
    // sentence, now set off as its own paragraph, and the converted timestamped lines that only
    // the second update supplied.
    const std::optional<SenseVoicePartialPreview::Display> full = preview.closeWithFullFormatting();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->text, QString(7000, QChar(u'軟')) + u"。\n\n謝謝。"_s);
    EXPECT_EQ(full->timestampedText, u"[00:00:00.000 --> 00:00:50.000] "_s + QString(7000, QChar(u'軟'))
                                         + u"\n[00:00:50.000 --> 00:00:52.000] 謝謝\n"_s);
    EXPECT_TRUE(preview.isClosed());
    EXPECT_EQ(preview.closeWithFullFormatting(), std::nullopt) << "a second close wrote again";
    EXPECT_EQ(preview.update(grown, timed, TranscriptionLanguage::traditionalChinese, false), std::nullopt);
}

// Nothing to write when the last text shown was formatted in full, or
// nothing was shown at all; the preview closes all the same.
TEST(SenseVoicePartialPreview, closeWithoutATailOnlyCloses) {
    SenseVoicePartialPreview fresh(nullptr);
    EXPECT_EQ(fresh.closeWithFullFormatting(), std::nullopt);
    EXPECT_TRUE(fresh.isClosed());

    SenseVoicePartialPreview formatted(nullptr);
    // One more byte stays under the limit of 25,200 and shows a tail; 5000 more make 26,000 and go
    // over it, which replaces the tail with a full formatting and leaves the close nothing to
    // write.
    const QString source = QString(21000, u'a');
    ASSERT_TRUE(formatted.update(source, QString(), TranscriptionLanguage::english, false));
    ASSERT_TRUE(formatted.update(source + u"b"_s, QString(), TranscriptionLanguage::english, false));
    ASSERT_TRUE(formatted.isShowingTail());
    // Grown past a fifth: formatted in full again.
    ASSERT_TRUE(formatted.update(source + QString(5000, u'b'), QString(), TranscriptionLanguage::english, false));
    ASSERT_FALSE(formatted.isShowingTail());
    EXPECT_EQ(formatted.closeWithFullFormatting(), std::nullopt);
    EXPECT_TRUE(formatted.isClosed());
}
