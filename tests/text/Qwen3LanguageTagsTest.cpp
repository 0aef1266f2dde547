/*
 * Checks parseQwen3LanguageTags, which splits raw recognizer output into plain text and a detected
 * language. With automatic language it takes out the "language X<asr_text>" tags, joins what is
 * left and reports a name; with a fixed language it just trims the ends and reports none.
 */
#include "text/Qwen3LanguageTags.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What the automatic-language output of Qwen3-ASR leaves once its tags are
// read; a fixed language leaves the text as it came, trimmed.
TEST(Qwen3LanguageTags, removesTheTagsAndKeepsTheFirstLanguageNamed) {
    struct Case {
        const char* name;
        QString raw;
        TranscriptionLanguage language;
        QString text;
        // nullopt means that no language was reported, which differs from the "English" assumed
        // for text without a tag.
        std::optional<QString> detected;
    };
    // The end of the text is treated as possibly cut off: "language Ger" after "Hello" goes, and
    // so does a bare "lang", leaving no text and no language. "languages are fun" merely begins
    // like a tag and is kept. A tag with a blank name is still removed, but English is not assumed
    // in its place. Line feeds, tabs and the ideographic space all become one plain space.
    const Case cases[] = {
        {"one tag before a Chinese sentence", u"language Chinese<asr_text>你好世界。"_s,
         TranscriptionLanguage::automatic, u"你好世界。"_s, u"Chinese"_s},
        {"a fixed language keeps the tag", u"  language Chinese<asr_text>你好世界。\n"_s,
         TranscriptionLanguage::simplifiedChinese, u"language Chinese<asr_text>你好世界。"_s, std::nullopt},
        {"two tags: the first language, passages joined by one space",
         u"language English<asr_text>Hello there.\nlanguage German<asr_text>Guten Tag."_s,
         TranscriptionLanguage::automatic, u"Hello there. Guten Tag."_s, u"English"_s},
        {"an unfinished tag at the end is dropped", u"language English<asr_text>Hello language Ger"_s,
         TranscriptionLanguage::automatic, u"Hello"_s, u"English"_s},
        {"runs of white space become one space", u"language English<asr_text>Hello\n\n \t world"_s,
         TranscriptionLanguage::automatic, u"Hello world"_s, u"English"_s},
        {"an ideographic space between passages", u"language Chinese<asr_text>你好\u3000世界"_s,
         TranscriptionLanguage::automatic, u"你好 世界"_s, u"Chinese"_s},
        {"a blank language name is not kept", u"language  <asr_text>Hi"_s, TranscriptionLanguage::automatic,
         u"Hi"_s, std::nullopt},
        {"only the start of a tag", u"language Chin"_s, TranscriptionLanguage::automatic, QString(), std::nullopt},
        {"the word alone", u" language "_s, TranscriptionLanguage::automatic, QString(), std::nullopt},
        {"a beginning of the word", u"lang"_s, TranscriptionLanguage::automatic, QString(), std::nullopt},
        {"nothing", u" \n "_s, TranscriptionLanguage::automatic, QString(), std::nullopt},
        {"no tag counts as English", u" Hello world "_s, TranscriptionLanguage::automatic, u"Hello world"_s,
         u"English"_s},
        {"a word that only starts like the tag", u"languages are fun"_s, TranscriptionLanguage::automatic,
         u"languages are fun"_s, u"English"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Qwen3LanguageTagsParse parsed = parseQwen3LanguageTags(c.raw, c.language);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.language, c.detected);
    }
}
