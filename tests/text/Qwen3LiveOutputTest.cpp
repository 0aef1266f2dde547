/*
 * Runs a table of raw model texts through parseQwen3LiveOutput and compares the text that is left
 * and the language reported. With the automatic setting, tags are cut out and the first tag names
 * the language; with a chosen language the raw text is only trimmed, tags included, and no
 * language comes back.
 */
#include "text/Qwen3LiveOutput.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What a live dictation's raw model text leaves as its final text and the
// language the model named.
TEST(Qwen3LiveOutput, readsTheFinalTextOfALiveDictation) {
    struct Case {
        const char* name;
        QString raw;
        TranscriptionLanguage language;
        QString text;
        std::optional<QString> detected;
    };
    // A tag cut off by the end of the session is dropped rather than shown: "One. language Fr"
    // leaves "One.". Passages are joined by one blank, so "Hallo." and " Hi." become "Hallo. Hi.",
    // and the German of the first tag wins over the later English.
    const Case cases[] = {
        {"a tagged passage, trimmed", u"\n language Japanese<asr_text>こんにちは。 \n"_s,
         TranscriptionLanguage::automatic, u"こんにちは。"_s, u"Japanese"_s},
        {"the tag alone: nothing was said after it", u"language English<asr_text>"_s,
         TranscriptionLanguage::automatic, QString(), u"English"_s},
        {"the tag alone with trailing blanks", u"language English<asr_text>  \n"_s,
         TranscriptionLanguage::automatic, QString(), u"English"_s},
        {"the session ended inside its first tag", u"language Eng"_s, TranscriptionLanguage::automatic, QString(),
         std::nullopt},
        {"the session ended inside a later tag", u"language English<asr_text>One. language Fr"_s,
         TranscriptionLanguage::automatic, u"One."_s, u"English"_s},
        {"two passages in two languages", u"language German<asr_text>Hallo.language English<asr_text> Hi."_s,
         TranscriptionLanguage::automatic, u"Hallo. Hi."_s, u"German"_s},
        {"untagged text counts as English", u"  plain words\n"_s, TranscriptionLanguage::automatic,
         u"plain words"_s, u"English"_s},
        {"a chosen language: only trimmed, no language", u" language German<asr_text>Hallo. "_s,
         TranscriptionLanguage::german, u"language German<asr_text>Hallo."_s, std::nullopt},
        {"a chosen language with nothing said", u" \n\t"_s, TranscriptionLanguage::english, QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Qwen3LanguageTagsParse parsed = parseQwen3LiveOutput(c.raw, c.language);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.language, c.detected);
    }
}
