#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"

#include "support/PrintTo.h"

#include <QSet>

#include <gtest/gtest.h>

using Reason = AppleSpeechCapabilityReason;

// Checking and ready explain nothing, so a ready backend shows no load
// error; every other reason has a text of its own, never a bare key.
TEST(AppleSpeechCapabilityReasonMessage, explainsEveryReasonButCheckingAndReady) {
    EXPECT_EQ(appleSpeechCapabilityReasonMessage(Reason::checking), std::nullopt);
    EXPECT_EQ(appleSpeechCapabilityReasonMessage(Reason::ready), std::nullopt);

    const Reason explained[] = {Reason::rolloutDisabled,   Reason::unsupportedOS, Reason::unsupportedHardware,
                                Reason::unsupportedLocale, Reason::assetRequired, Reason::downloading,
                                Reason::failed};
    QSet<QString> texts;
    for (const Reason reason : explained) {
        SCOPED_TRACE(appleSpeechCapabilityReasonRawText(reason).toStdString());
        const std::optional<QString> text = appleSpeechCapabilityReasonMessage(reason);
        ASSERT_TRUE(text);
        EXPECT_FALSE(text->isEmpty());
        EXPECT_FALSE(text->startsWith(QStringLiteral("apple_speech_")));
        texts.insert(*text);
    }
    EXPECT_EQ(texts.size(), static_cast<qsizetype>(std::size(explained)));
}
