#pragma once

// Whether this process may capture the screen and system audio, the request
// for that access and the way to the system's settings for it. On Linux no
// grant exists: the answer is "allowed" whenever the capture service is
// there, the request asks nobody and there is no settings page to open.
// GUI thread.
class ScreenCaptureAccess {
public:
    virtual ~ScreenCaptureAccess() = default;
    // Never shows a prompt.
    virtual bool preflight() const = 0;
    // Asks for access where the system has a prompt; the answer as preflight
    // gives it afterwards.
    virtual bool request() const = 0;
    // Opens the system's settings page of the permission; false when there
    // is none to open (the panels' texts then tell the user what to do).
    virtual bool openSettings() const = 0;
};
