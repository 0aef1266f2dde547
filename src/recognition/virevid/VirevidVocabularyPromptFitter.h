#pragma once

#include "recognition/virevid/VirevidVocabularyPromptFit.h"

#include <QCoro/QCoroTask>
#include <QString>

// What the settings page's probe needs of a loaded Virevid engine object:
// the vocabulary prompt fit, run in the engine's turn (so a probe waits for
// a running transcription). The engine object implements it.
class VirevidVocabularyPromptFitter {
public:
    virtual ~VirevidVocabularyPromptFitter() = default;
    virtual QCoro::Task<VirevidVocabularyPromptFit> promptFit(QString prompt) = 0;
};
