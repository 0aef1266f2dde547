#include "export/SpeakerExportLayout.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(SpeakerExportLayout, decodesOnlyExactRawTextsInPopUpOrder) {
    EXPECT_EQ(allSpeakerExportLayouts(),
              (QList<SpeakerExportLayout>{SpeakerExportLayout::nameAbove, SpeakerExportLayout::conversationWithTimes,
                                          SpeakerExportLayout::conversation}));
    struct Case {
        QString raw;
        std::optional<SpeakerExportLayout> expected;
    };
    const Case cases[] = {
        {u"nameAbove"_s, SpeakerExportLayout::nameAbove},
        {u"conversationWithTimes"_s, SpeakerExportLayout::conversationWithTimes},
        {u"conversation"_s, SpeakerExportLayout::conversation},
        {u"Conversation"_s, std::nullopt},
        {u"conversation "_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(speakerExportLayoutFromRaw(c.raw), c.expected);
        if (c.expected) {
            EXPECT_EQ(speakerExportLayoutRawText(*c.expected), c.raw);
        }
    }
}

TEST(SpeakerExportLayout, remembersWordAndTextLayoutsApart) {
    struct Case {
        const char* name;
        QMap<QString, QVariant> stored;
        SpeakerExportLayout word;
        SpeakerExportLayout text;
    };
    const Case cases[] = {
        {"nothing stored", {}, SpeakerExportLayout::conversationWithTimes, SpeakerExportLayout::nameAbove},
        {"a text layout", {{u"exportSpeakerLayoutTXT"_s, u"conversation"_s}},
         SpeakerExportLayout::conversationWithTimes, SpeakerExportLayout::conversation},
        {"a Word layout", {{u"exportSpeakerLayoutDOCX"_s, u"nameAbove"_s}}, SpeakerExportLayout::nameAbove,
         SpeakerExportLayout::nameAbove},
        {"another letter case counts as nothing",
         {{u"exportSpeakerLayoutTXT"_s, u"Conversation"_s}, {u"exportSpeakerLayoutDOCX"_s, u"NAMEABOVE"_s}},
         SpeakerExportLayout::conversationWithTimes, SpeakerExportLayout::nameAbove},
        {"not a text", {{u"exportSpeakerLayoutTXT"_s, 3}}, SpeakerExportLayout::conversationWithTimes,
         SpeakerExportLayout::nameAbove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeSettingsStore settings(c.stored);
        EXPECT_EQ(storedSpeakerExportLayout(TranscriptExportFormat::word, settings), c.word);
        // Every format but Word shares the text layout.
        for (const TranscriptExportFormat format :
             {TranscriptExportFormat::text, TranscriptExportFormat::markdown, TranscriptExportFormat::srt}) {
            EXPECT_EQ(storedSpeakerExportLayout(format, settings), c.text);
        }
    }
}

TEST(SpeakerExportLayout, storesTheRawTextUnderTheFormatsKey) {
    FakeSettingsStore settings;
    storeSpeakerExportLayout(SpeakerExportLayout::conversation, TranscriptExportFormat::text, settings);
    EXPECT_EQ(settings.stringValue(u"exportSpeakerLayoutTXT"_s), u"conversation"_s);
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutDOCX"_s));
    EXPECT_EQ(storedSpeakerExportLayout(TranscriptExportFormat::word, settings),
              SpeakerExportLayout::conversationWithTimes);

    storeSpeakerExportLayout(SpeakerExportLayout::nameAbove, TranscriptExportFormat::word, settings);
    EXPECT_EQ(settings.stringValue(u"exportSpeakerLayoutDOCX"_s), u"nameAbove"_s);
    EXPECT_EQ(storedSpeakerExportLayout(TranscriptExportFormat::word, settings), SpeakerExportLayout::nameAbove);
    EXPECT_EQ(storedSpeakerExportLayout(TranscriptExportFormat::text, settings), SpeakerExportLayout::conversation);
}

TEST(SpeakerExportLayout, everyLayoutAndTheLabelHaveAnEnglishText) {
    QStringList titles;
    for (const SpeakerExportLayout layout : allSpeakerExportLayouts()) {
        const QString title = speakerExportLayoutTitle(layout);
        EXPECT_FALSE(title.isEmpty());
        EXPECT_FALSE(title.startsWith(u"export_"_s)) << title.toStdString();
        EXPECT_FALSE(titles.contains(title));
        titles.append(title);
    }
    EXPECT_FALSE(speakerExportLayoutLabel().isEmpty());
    EXPECT_FALSE(speakerExportLayoutLabel().startsWith(u"export_"_s));
}
