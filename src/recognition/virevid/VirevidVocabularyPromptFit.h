#pragma once

#include <QString>

// How much of the user's vocabulary prompt fits the library's prompt budget:
// the prompt to give it and the figures the settings page shows.
struct VirevidVocabularyPromptFit {
    // Empty for none.
    QString prompt;
    // Terms (the pieces between ", ") in `prompt`, and in the cleaned input.
    int keptTermCount = 0;
    int totalTermCount = 0;
    // Library tokens of `prompt`; above the budget only when one last term
    // alone is too long, which the library then shortens from its front.
    int tokenCount = 0;
    int tokenBudget = 0;

    bool operator==(const VirevidVocabularyPromptFit&) const = default;
};
