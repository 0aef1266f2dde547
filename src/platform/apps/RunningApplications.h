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
    // The top-level window the application is known by when it publishes no
    // process id (Tk, some toolkits without EWMH support): processID is 0
    // then. 0 for an application known by its process.
    quint32 windowID = 0;
    bool operator==(const RunningApplication&) const = default;
};

// The application a paste or a restore is meant for: its process, or the
// window of one that publishes no process id.
struct ApplicationTarget {
    qint32 processID = 0;
    // Only when processID is 0.
    quint32 windowID = 0;

    ApplicationTarget() = default;
    // A process id stands for its application, as it always did.
    ApplicationTarget(qint32 process) : processID(process) {}
    static ApplicationTarget ofWindow(quint32 window) {
        ApplicationTarget target;
        target.windowID = window;
        return target;
    }
    static ApplicationTarget of(const RunningApplication& application) {
        return application.processID > 0 ? ApplicationTarget(application.processID)
                                         : ofWindow(application.windowID);
    }

    bool isValid() const { return processID > 0 || (processID == 0 && windowID != 0); }
    // Whether the application is this target: the same process, or for a
    // window target the same window of an application without a process.
    bool matches(const RunningApplication& application) const {
        if (processID > 0)
            return application.processID == processID;
        return processID == 0 && windowID != 0 && application.processID == 0 && application.windowID == windowID;
    }
    bool operator==(const ApplicationTarget&) const = default;
};

// The running applications with windows, the frontmost one, and bringing one
// to the front. GUI thread; each call asks the display server at once.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    // The application of the active window; none when no window is active.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The application of a process while it runs (none once it has quit),
    // or of a window without a process while it is listed.
    virtual std::optional<RunningApplication> runningApplication(const ApplicationTarget& target) const = 0;
    // Asks the window manager to activate the application's window. True
    // when the request could be sent.
    virtual bool activate(const ApplicationTarget& target) = 0;
    // Raises and focuses the application's window directly, past the window
    // manager: 0 when done, else an error number.
    virtual int setFrontmost(const ApplicationTarget& target) = 0;
    virtual qint32 currentProcessID() const = 0;
    // Running applications with this program's identifier, this one included.
    virtual int runningInstancesOfOwnIdentifier() const = 0;
};
