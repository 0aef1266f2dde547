#pragma once

// Whether the user asked the system to save power, which work that can wait
// (the meeting's live preview) pauses for. Answered from what the layer last
// heard, so it is cheap to ask before every round. GUI thread.
class LowPowerMode {
public:
    virtual ~LowPowerMode() = default;
    virtual bool isLowPowerModeEnabled() const = 0;
};
