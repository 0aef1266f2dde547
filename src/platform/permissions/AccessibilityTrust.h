#pragma once

// Whether this process may watch the keyboard of the session and post key
// events into other applications. On X11 that is granted while the display
// offers XInput 2.2 and XTEST; there is no prompt to show.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    // The live answer; `prompt` asks the system to show its grant prompt
    // where one exists (logged as not applicable here).
    virtual bool isProcessTrusted(bool prompt) = 0;
};
