#pragma once

#include "meeting/detection/MicProcessEvidence.h"

#include <QList>

#include <optional>

// What the sound server tells about input use, read once per evidence
// capture: whether any input device runs, and its audio clients with whether
// each records. Called on the evidence capture's thread.
class AudioInputProcessSource {
public:
    virtual ~AudioInputProcessSource() = default;
    // True when some input device runs, false when none does (or none has
    // input), none when no device could be asked.
    virtual std::optional<bool> anyInputDeviceRunning() = 0;
    // The audio clients in the server's order; none when the list could not
    // be read or is empty. A client's identifiers are read only when it runs
    // input.
    virtual std::optional<QList<AudioProcessRecord>> processes() = 0;
};
