#pragma once

#include "recognition/virevid/VirevidVocabularyPromptFit.h"

#include <QString>

class VirevidRuntime;
struct VirevidCppContext;

// The vocabulary prompt fit that the Virevid engine object runs on its own
// thread before a transcription and for the settings page's probe. It keeps
// the last terms, the end the library keeps when it shortens a long prompt
// itself, but cuts between terms rather than inside one: terms are never
// split or reordered, and the earliest are the ones dropped.
//
// Blocking calls into the library; one thread at a time per context.
struct VirevidPromptFit {
    // The library keeps at most half of this many prompt tokens.
    static constexpr int kMaxTextContext = 16'384;
    // Every tokenisation gets a fresh buffer of this many tokens.
    static constexpr int kTokenBufferSize = 4'096;

    // The cleaned prompt, as many of its last terms as fit the context's
    // budget, and the figures. Tokenises the whole prompt once and then
    // about log2(terms) candidate suffixes. Cannot fail.
    static VirevidVocabularyPromptFit promptFit(VirevidRuntime& runtime, VirevidCppContext* context,
                                                const QString& prompt);

    // The text's number of library tokens, 0 for an empty text; texts
    // longer than the buffer are counted too.
    static int tokenCount(VirevidRuntime& runtime, VirevidCppContext* context, const QString& text);

    // Line feeds and carriage returns become spaces, runs of spaces one
    // space, and white space is trimmed at both ends.
    static QString cleanedPrompt(const QString& prompt);

    // One less than the prompt tokens the library keeps of a context of
    // `textContext` tokens (223 for the Virevid models' 448); 0 below 2.
    static int tokenBudget(int textContext);
};
