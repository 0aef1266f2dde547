#pragma once

#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"

#include <QString>

#include <optional>

// Why the system speech backend cannot serve its locale, in the user's
// words: shown as the load error of an active system speech backend and in
// its refusals. None while it is still checking and when it is ready.
std::optional<QString> appleSpeechCapabilityReasonMessage(AppleSpeechCapabilityReason reason);
