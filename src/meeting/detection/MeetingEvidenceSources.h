#pragma once

#include "meeting/detection/MicProcessEvidence.h"

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class Clock;

// What an evidence capture reads of the machine, one narrow source per kind
// of evidence. The capture runs on the evidence collector's thread, so every
// source answers from any thread; none may prompt the user.

// A running application as the process watcher lists it.
struct MeetingEvidenceApplication {
    qint32 processID = 0;
    // The identifier the application tables use; none when it maps to none.
    std::optional<QString> bundleIdentifier;
    // The desktop entry's name, else the executable's; none when unknown.
    std::optional<QString> localizedName;
    bool operator==(const MeetingEvidenceApplication&) const = default;
};

class MeetingApplicationSource {
public:
    virtual ~MeetingApplicationSource() = default;
    // In the watcher's order. The processes the Zoom table names (a meeting
    // helper such as "CptHost") are applications of their own here.
    virtual std::vector<MeetingEvidenceApplication> runningApplications() const = 0;
};

class MeetingFrontmostSource {
public:
    virtual ~MeetingFrontmostSource() = default;
    // The application of the active window; none when no window is active.
    virtual std::optional<MeetingEvidenceApplication> frontmostApplication() const = 0;
};

// One window of another application as the window list shows it; a part
// that could not be read is none.
struct MeetingWindowListEntry {
    // The localized name of the application that owns the window.
    std::optional<QString> ownerName;
    std::optional<QString> title;
    // 0 for a normal application window.
    std::optional<int> layer;
    bool operator==(const MeetingWindowListEntry&) const = default;
};

enum class MeetingWindowScope {
    // Windows the user can see now.
    onScreen,
    // Every window, on screen or not.
    all,
};

// Both scopes of the window list, read at one moment.
struct MeetingWindowLists {
    std::vector<MeetingWindowListEntry> onScreen;
    std::vector<MeetingWindowListEntry> all;
};

class MeetingWindowSource {
public:
    virtual ~MeetingWindowSource() = default;
    // Desktop elements (the desktop, docks, panels) left out in both scopes;
    // an unreadable list is empty.
    virtual std::vector<MeetingWindowListEntry> windowList(MeetingWindowScope scope) const = 0;
    // Both scopes from one reading, for a capture that asks for both: the
    // two lists agree, and the capture pays for one reading.
    virtual MeetingWindowLists windowLists() const = 0;
    // Whether other applications' window titles can be read at all.
    virtual bool titlesReadable() const = 0;
};

class MeetingInputDeviceSource {
public:
    virtual ~MeetingInputDeviceSource() = default;
    // Whether the default input device is recording for anyone; none when
    // that cannot be told.
    virtual std::optional<bool> defaultInputDeviceInUse() const = 0;
};

// Which of the hosts hold the microphone, leaving out this process and this
// application's own identifier.
using MicProcessEvidenceSource = std::function<MicProcessEvidence(
    const QSet<QString>& hosts, qint32 ignoredProcessID, const QString& ignoredBundleIdentifier)>;

struct MeetingEvidenceSources {
    const MeetingApplicationSource& applications;
    const MeetingFrontmostSource& frontmost;
    const MeetingWindowSource& windows;
    const MeetingInputDeviceSource& inputDevice;
    // Unset: the microphone processes cannot be listed.
    MicProcessEvidenceSource micProcesses;
    // Its monotonic seconds time the capture.
    const Clock& clock;
    // Unset: the calling thread is compared with the application's.
    std::function<bool()> isOnGuiThread;
};
