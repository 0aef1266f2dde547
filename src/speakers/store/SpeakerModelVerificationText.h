#pragma once

#include "core/LocalizedText.h"

// The text every refusal of a speaker model's files shows, under the
// download's own context and key, so that one translation serves them all.
inline constexpr LocalizedText kSpeakerModelVerificationFailedText{
    "ResumableModelDownload", "llm.error.verification_failed", "Localized model verification failure",
    "The model on the server has changed. Try the download again."};
