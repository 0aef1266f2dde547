#include "ui/support/NamedKeyTexts.h"

#include <gtest/gtest.h>

// A user must never see a bare key: every snake_case or dotted key of the
// language model page's and the chat's texts carries its English text.
TEST(AIViewsTexts, everyNamedKeyHasAnEnglishText) {
    QStringList headers;
    for (const char* header : {"llm/LLMModelTexts.h", "aichat/AIChatTexts.h"})
        headers.append(QStringLiteral(MURMUR_SOURCE_DIR "/src/ui/") + QString::fromLatin1(header));
    expectEveryNamedKeyHasAnEnglishText(headers);
}
