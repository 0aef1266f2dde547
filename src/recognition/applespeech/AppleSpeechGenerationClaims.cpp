#include "recognition/applespeech/AppleSpeechGenerationClaims.h"

void AppleSpeechGenerationClaims::abandon(const QUuid& generation) {
    if (abandoned.contains(generation))
        return;
    if (abandoned.size() >= kLimit)
        abandoned.remove(0, abandoned.size() - kLimit + 1);
    abandoned.append(generation);
}

bool AppleSpeechGenerationClaims::consume(const QUuid& generation) {
    return abandoned.removeOne(generation);
}
