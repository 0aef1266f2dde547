/*
 * Checks how the paste target is read from the settings and converted to and from its raw text.
 * Reading falls back to the dictation-start application, whereas decoding a raw text reports an
 * unknown one as no value.
 */
#include "voicetyping/VoiceTypingPasteTarget.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Only the exact text chooses the frontmost application; everything else,
// the other raw text included, keeps the default.
TEST(VoiceTypingPasteTarget, readsFrontmostAppOnlyFromItsExactText) {
    struct Case {
        const char* name;
        QVariant stored;
        VoiceTypingPasteTarget expected;
    };
    // A QVariant converts a list of one string to that string, but not a list of two, so the last
    // row has no usable text.
    const Case cases[] = {
        {"absent", QVariant(), VoiceTypingPasteTarget::dictationStartApp},
        {"frontmostApp", u"frontmostApp"_s, VoiceTypingPasteTarget::frontmostApp},
        {"dictationStartApp", u"dictationStartApp"_s, VoiceTypingPasteTarget::dictationStartApp},
        {"capitalised", u"FrontmostApp"_s, VoiceTypingPasteTarget::dictationStartApp},
        {"padded", u"frontmostApp "_s, VoiceTypingPasteTarget::dictationStartApp},
        {"a number", 1, VoiceTypingPasteTarget::dictationStartApp},
        {"a list", QStringList{u"frontmostApp"_s, u"x"_s}, VoiceTypingPasteTarget::dictationStartApp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        // An invalid variant stands for a missing key, so nothing is stored for it.
        if (c.stored.isValid())
            settings.seed(u"voiceTypingPasteTarget"_s, c.stored);
        EXPECT_EQ(readVoiceTypingPasteTarget(settings), c.expected);
    }
}

TEST(VoiceTypingPasteTarget, decodesOnlyItsRawTexts) {
    for (const VoiceTypingPasteTarget target :
         {VoiceTypingPasteTarget::dictationStartApp, VoiceTypingPasteTarget::frontmostApp})
        EXPECT_EQ(voiceTypingPasteTargetFromRaw(rawText(target)), target);
    // The round trip above would still pass if a raw text were renamed; this pins the stored
    // spelling.
    EXPECT_EQ(rawText(VoiceTypingPasteTarget::frontmostApp), u"frontmostApp"_s);
    EXPECT_EQ(voiceTypingPasteTargetFromRaw(u"frontmost_app"), std::nullopt);
}
