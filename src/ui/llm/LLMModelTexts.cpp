/*
 * Finds a text by comparing the key with two known entries in turn.
 */
#include "ui/llm/LLMModelTexts.h"

QString LLMModelTexts::textForKey(const QString& key) {
    for (const LocalizedText& text : {kGemma4E4BDescription, kRecommended16GB}) {
        if (key == QString::fromUtf8(text.key))
            return text.text();
    }
    return {};
}
