#pragma once

#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "text/TranscriptionLanguage.h"

#include <QString>

// Another model that suits the user's own language better than the one in
// use. The main window remembers a dismissed recommendation by its id.
struct LanguageRecommendation {
    ASRLanguageBenchmarkModel currentModel = ASRLanguageBenchmarkModel::parakeet;
    TranscriptionLanguage language = TranscriptionLanguage::automatic;
    ASRLanguageBenchmarkModel recommendedModel = ASRLanguageBenchmarkModel::parakeet;
    bool operator==(const LanguageRecommendation&) const = default;

    // A fixed 64-digit prefix, then ":current:language:recommended" with the
    // models' raw texts and the language code. The prefix never changes, so
    // dismissals of earlier builds stay valid.
    QString id() const;
};
