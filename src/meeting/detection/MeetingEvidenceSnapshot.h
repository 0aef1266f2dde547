#pragma once

#include "meeting/detection/MicProcessEvidence.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct MeetingEvidenceSources;
struct MeetingWindowListEntry;

// What one evidence capture gathers. A request with every flag off, every
// set empty and no Zoom check gathers the running applications only.
struct MeetingEvidenceRequest {
    enum class ZoomProcessCheck {
        none,
        // Only while one of `zoomBundleIDs` runs.
        ifZoomRunning,
        always,
    };

    ZoomProcessCheck zoomProcesses = ZoomProcessCheck::none;
    QSet<QString> zoomBundleIDs;
    // The names of running browsers, and browser windows in the counts.
    bool browserNames = false;
    bool frontmost = false;
    bool onScreenWindows = false;
    // The on-screen windows also while any of these runs.
    QSet<QString> onScreenWindowsIfRunning;
    bool allWindows = false;
    bool defaultInputInUse = false;
    // Asks which of these hosts hold the microphone when not empty.
    QSet<QString> micProcessHosts;
    // Whether window titles are readable, asked without prompting.
    bool screenRecordingPreflight = false;
    bool operator==(const MeetingEvidenceRequest&) const = default;
};

// One capture's evidence, an immutable value to everyone who reads it.
// Times are monotonic seconds. Design notes: docs/design/meeting-detection.md.
struct MeetingEvidenceSnapshot {
    struct Window {
        QString ownerName;
        // Never empty.
        QString title;
        bool operator==(const Window&) const = default;
    };

    // Of the on-screen windows of layer 0.
    struct WindowTitleCounts {
        int windows = 0;
        int untitledWindows = 0;
        // Present, possibly 0, only when browsers were counted.
        std::optional<int> browserWindows;
        std::optional<int> untitledBrowserWindows;
        bool operator==(const WindowTitleCounts&) const = default;
    };

    // When the capture ended.
    double capturedAt = 0.0;
    double captureDuration = 0.0;
    bool gatheredOffMainThread = false;
    QSet<QString> runningBundleIDs;
    // The names of running applications that mark a Zoom meeting, in the
    // running applications' order; empty when not looked for.
    QStringList zoomMeetingProcessNames;
    // Running known browsers, by bundle identifier, to their names; empty
    // unless browser names were asked for.
    QHash<QString, QString> runningBrowserNamesByBundleIdentifier;
    bool hasFrontmostApplication = false;
    std::optional<QString> frontmostBundleID;
    std::optional<QString> frontmostLocalizedName;
    std::vector<Window> onScreenWindows;
    std::vector<Window> allWindows;
    // None when the on-screen list was not read.
    std::optional<WindowTitleCounts> onScreenWindowCounts;
    // None when not asked or unknown.
    std::optional<bool> defaultInputInUse;
    MicProcessEvidence micProcesses = MicProcessEvidence::notRequested();
    // None when not asked.
    std::optional<bool> screenRecordingPreflight;
    bool operator==(const MeetingEvidenceSnapshot&) const = default;

    // Reads what the request asks for and nothing else. Never fails: what
    // cannot be read keeps its default.
    static MeetingEvidenceSnapshot capture(const MeetingEvidenceRequest& request,
                                           const MeetingEvidenceSources& sources);
    // The entries with an owner name and a non-empty title, in order, of
    // any layer.
    static std::vector<Window> windowsFromWindowList(const std::vector<MeetingWindowListEntry>& entries);
    // `runningBrowserNames` as in `runningBrowserNamesByBundleIdentifier`.
    static WindowTitleCounts countWindowTitles(const std::vector<MeetingWindowListEntry>& entries,
                                               const QHash<QString, QString>& runningBrowserNames,
                                               bool countBrowsers);
};
