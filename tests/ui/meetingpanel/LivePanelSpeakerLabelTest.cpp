#include "ui/meetingpanel/LivePanelSpeakerLabel.h"

#include "support/PrintTo.h"
#include "ui/design/SpeakerPalette.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(LivePanelSpeakerLabel, hashesEachUnicodeScalarModulo65536) {
    struct Case {
        QString text;
        quint16 seed;
        quint16 expected;
    };
    const Case cases[] = {
        {u"abc"_s, 0, 30818},
        {QString(), 7, 7},
        // 65535 * 31 + 97 wraps.
        {u"a"_s, 65535, 66},
        // One scalar above the 16-bit range, not its two UTF-16 units.
        {u"\U0001F600"_s, 0, 62976},
        // An unpaired surrogate counts as the replacement character.
        {QString(QChar(0xD800)), 0, 65533},
        {u"Bo"_s, 0, 2157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(speakerNameHash(c.text, c.seed), c.expected);
    }
}

TEST(LivePanelSpeakerLabel, coloursTheLocalUserInTheAccentAndANamelessRemoteInTheSecondaryText) {
    struct Case {
        const char* name;
        SpeakerLabel speaker;
        AdaptiveColor expected;
    };
    const Case cases[] = {
        {"me", SpeakerLabel::me(), colorToken(ColorToken::accent)},
        {"remote without a name", SpeakerLabel::remote(), colorToken(ColorToken::secondaryText)},
        {"remote with an empty name", SpeakerLabel::remote(QString()), colorToken(ColorToken::secondaryText)},
        // 30818 mod 10 is 8, the palette order's eighth entry is colour 1:
        // the same on every launch, since nothing here is seeded per process.
        {"remote named abc", SpeakerLabel::remote(u"abc"_s), speakerPaletteColor(1)},
        {"remote named Bo", SpeakerLabel::remote(u"Bo"_s), speakerPaletteColor(kSpeakerPaletteOrder[7])},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LivePanelSpeakerLabel::dotColor(c.speaker), c.expected);
    }
    EXPECT_EQ(LivePanelSpeakerLabel{SpeakerLabel::remote(u"Bo"_s)}.dotColor(),
              LivePanelSpeakerLabel::dotColor(SpeakerLabel::remote(u"Bo"_s)));
}

// What the chip view resolves in its window: the tone, and for a named
// remote speaker the palette entry of the name.
TEST(LivePanelSpeakerLabel, namesTheToneOfEachSpeakersDot) {
    using Tone = LivePanelSpeakerDot::Tone;
    EXPECT_EQ(LivePanelSpeakerLabel::dot(SpeakerLabel::me()), (LivePanelSpeakerDot{Tone::accent, -1}));
    EXPECT_EQ(LivePanelSpeakerLabel::dot(SpeakerLabel::remote()), (LivePanelSpeakerDot{Tone::secondaryText, -1}));
    EXPECT_EQ(LivePanelSpeakerLabel::dot(SpeakerLabel::remote(QString())),
              (LivePanelSpeakerDot{Tone::secondaryText, -1}));
    EXPECT_EQ(LivePanelSpeakerLabel::dot(SpeakerLabel::remote(u"abc"_s)), (LivePanelSpeakerDot{Tone::palette, 1}));
}

TEST(LivePanelSpeakerLabel, showsTheDisplayNameAsItIs) {
    EXPECT_EQ(LivePanelSpeakerLabel{SpeakerLabel::me()}.text(), u"Me"_s);
    EXPECT_EQ(LivePanelSpeakerLabel{SpeakerLabel::remote()}.text(), u"Others"_s);
    // Markup in a name is a name, not markup.
    EXPECT_EQ(LivePanelSpeakerLabel{SpeakerLabel::remote(u"<b>Bo</b>"_s)}.text(), u"<b>Bo</b>"_s);
}
