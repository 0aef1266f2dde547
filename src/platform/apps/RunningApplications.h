#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// An application as the window list shows it.
struct RunningApplication {
    qint32 processID = 0;
    // The identifier the application tables use ("com.google.Chrome"),
    // mapped from the executable, WM_CLASS or desktop-file id; empty when
    // the process maps to none.
    QString bundleIdentifier;
    // The folder of the executable, where application markers are probed;
    // empty when unknown.
    QString bundlePath;
    bool operator==(const RunningApplication&) const = default;
};

// The running applications with windows, the frontmost one, and bringing one
// to the front. GUI thread; each call asks the display server at once.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    // The application of the active window; none when no window is active.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The application of a process while it runs; none once it has quit.
    virtual std::optional<RunningApplication> runningApplication(qint32 processID) const = 0;
    // Asks the window manager to activate the application's window. True
    // when the request could be sent.
    virtual bool activate(qint32 processID) = 0;
    // Raises and focuses the application's window directly, past the window
    // manager: 0 when done, else an error number.
    virtual int setFrontmost(qint32 processID) = 0;
    virtual qint32 currentProcessID() const = 0;
    // Running applications with this program's identifier, this one included.
    virtual int runningInstancesOfOwnIdentifier() const = 0;
};
