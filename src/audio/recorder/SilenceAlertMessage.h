#pragma once

#include "audio/recorder/AUHALReadiness.h"

#include <QString>

#include <optional>

// The text of a silence alert: the cause's sentence around the microphone's
// label, which notes when the microphone was chosen in the application's own
// setting; the generic sentence when the microphone has no name.
QString silenceAlertMessage(AUHALSilenceCause cause, const std::optional<QString>& microphoneName,
                            bool selectedInApp);
