#pragma once

#include "meeting/detection/MeetingEvidenceSources.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcessEnvironment;
class XcbClientWindows;

// How meeting evidence names the process behind a window. Each function
// answers from any thread; an unset function, or none, falls back as below.
struct MeetingProcessNaming {
    // The identifier the application tables use. Unset: this application's
    // own identifier for this process, else the executable's mapping.
    std::function<std::optional<QString>(qint32 processID)> bundleIdentifier;
    // The application's name as the user knows it (a desktop entry's Name).
    // Unset or none: the executable's file name.
    std::function<std::optional<QString>(qint32 processID)> localizedName;
};

// The window lists, their titles and the frontmost application of an X11
// display for an evidence capture, over a connection of its own, so that the
// collector's thread reads them while the GUI thread goes on; no Qt GUI
// call. A window's owner is the name of its _NET_WM_PID's application, else
// its WM_CLASS; layer 0 is a normal window; desktops and docks are in no
// list. Titles are readable where a client list can be read and the
// session is not Wayland's, whose X server shows only some applications.
class XcbMeetingWindowSource final : public MeetingWindowSource, public MeetingFrontmostSource {
public:
    // An empty display name means $DISPLAY.
    XcbMeetingWindowSource(const QString& displayName, bool waylandSession, MeetingProcessNaming naming = {});
    ~XcbMeetingWindowSource() override;
    XcbMeetingWindowSource(const XcbMeetingWindowSource&) = delete;
    XcbMeetingWindowSource& operator=(const XcbMeetingWindowSource&) = delete;

    // Topmost first where the window manager keeps a stacking order.
    std::vector<MeetingWindowListEntry> windowList(MeetingWindowScope scope) const override;
    // One reading of the client windows for both scopes.
    MeetingWindowLists windowLists() const override;
    bool titlesReadable() const override;
    // The application of the active window, named as window owners are, so
    // that its name finds its windows; this application's own windows
    // included.
    std::optional<MeetingEvidenceApplication> frontmostApplication() const override;

    // XDG_SESSION_TYPE "wayland", or WAYLAND_DISPLAY set.
    static bool isWaylandSession(const QProcessEnvironment& environment);

private:
    std::optional<QString> bundleIdentifierOf(qint32 processID) const;
    std::optional<QString> applicationNameOf(qint32 processID) const;
    // The listed windows of both scopes, or of the on-screen one alone.
    MeetingWindowLists readWindowLists(bool withAll) const;

    std::unique_ptr<XcbClientWindows> m_windows;
    bool m_waylandSession = false;
    MeetingProcessNaming m_naming;
};
