/*
 * Builds one evidence value by asking the sources, one after another, for what the request names,
 * then stamps it with times from the sources' clock. The running applications are read first
 * because later steps lean on them: the conditional Zoom and on-screen checks test the gathered
 * identifiers, and browser counting uses the gathered names. Two static helpers turn raw window
 * entries into a title list and into counts. They filter by different rules, so their totals need
 * not agree.
 */
#include "meeting/detection/MeetingEvidenceSnapshot.h"

#include "core/Clock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceSources.h"
#include "platform/apps/ApplicationIdentifiers.h"

#include <QCoreApplication>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

// An injected check wins over the thread comparison. Without an application object the answer is
// false, so the snapshot then says it was gathered off the main thread.
bool captureRunsOnGuiThread(const MeetingEvidenceSources& sources) {
    if (sources.isOnGuiThread)
        return sources.isOnGuiThread();
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

bool marksZoomMeeting(const QString& name) {
    return KnownCommunicationApps::namesZoomMeetingProcess(name);
}

// An empty identifier or name says nothing, as a missing one.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

} // namespace

MeetingEvidenceSnapshot MeetingEvidenceSnapshot::capture(const MeetingEvidenceRequest& request,
                                                         const MeetingEvidenceSources& sources) {
    const double start = sources.clock.monotonicSeconds();
    MeetingEvidenceSnapshot snapshot;
    snapshot.gatheredOffMainThread = !captureRunsOnGuiThread(sources);

    // This list has to stay alive and unchanged until the browser names are read, because
    // `runningBrowsers` holds pointers into it.
    const std::vector<MeetingEvidenceApplication> applications = sources.applications.runningApplications();
    std::vector<const MeetingEvidenceApplication*> runningBrowsers;
    for (const MeetingEvidenceApplication& application : applications) {
        // An application without an identifier is left out of the set, but the Zoom search below
        // still looks at its name.
        const std::optional<QString> identifier = nonEmpty(application.bundleIdentifier);
        if (!identifier)
            continue;
        snapshot.runningBundleIDs.insert(*identifier);
        if (request.browserNames && KnownCommunicationApps::browserBundleIdentifiers().contains(*identifier))
            runningBrowsers.push_back(&application);
    }

    using ZoomProcessCheck = MeetingEvidenceRequest::ZoomProcessCheck;
    // With `ifZoomRunning` an empty `zoomBundleIDs` intersects nothing, so no search is made.
    const bool looksForZoomProcesses =
        request.zoomProcesses == ZoomProcessCheck::always ||
        (request.zoomProcesses == ZoomProcessCheck::ifZoomRunning &&
         request.zoomBundleIDs.intersects(snapshot.runningBundleIDs));
    if (looksForZoomProcesses) {
        for (const MeetingEvidenceApplication& application : applications) {
            if (application.localizedName && marksZoomMeeting(*application.localizedName))
                snapshot.zoomMeetingProcessNames.append(*application.localizedName);
        }
    }

    for (const MeetingEvidenceApplication* browser : runningBrowsers) {
        // The identifier can be dereferenced because only applications that had one were
        // collected. When two entries share an identifier, the later non-empty name replaces the
        // earlier one.
        if (const std::optional<QString> name = nonEmpty(browser->localizedName))
            snapshot.runningBrowserNamesByBundleIdentifier.insert(*browser->bundleIdentifier, *name);
    }

    if (request.frontmost) {
        if (const std::optional<MeetingEvidenceApplication> frontmost = sources.frontmost.frontmostApplication()) {
            // Set even if both identifier and name turn out empty, which keeps "an unnamed
            // application is in front" apart from "none is".
            snapshot.hasFrontmostApplication = true;
            snapshot.frontmostBundleID = nonEmpty(frontmost->bundleIdentifier);
            snapshot.frontmostLocalizedName = nonEmpty(frontmost->localizedName);
        }
    }

    const bool onScreen =
        request.onScreenWindows || request.onScreenWindowsIfRunning.intersects(snapshot.runningBundleIDs);
    // Both scopes come from one reading of the list: half the display's
    // round trips, and the on-screen windows are among all of them.
    MeetingWindowLists windowLists;
    if (onScreen && request.allWindows)
        windowLists = sources.windows.windowLists();
    else if (onScreen)
        windowLists.onScreen = sources.windows.windowList(MeetingWindowScope::onScreen);
    else if (request.allWindows)
        windowLists.all = sources.windows.windowList(MeetingWindowScope::all);

    if (onScreen) {
        snapshot.onScreenWindows = windowsFromWindowList(windowLists.onScreen);
        // Filled in even for an empty list, so a reader can tell zero windows from a list that was
        // not read.
        snapshot.onScreenWindowCounts = countWindowTitles(
            windowLists.onScreen, snapshot.runningBrowserNamesByBundleIdentifier, request.browserNames);
    }

    if (request.allWindows)
        snapshot.allWindows = windowsFromWindowList(windowLists.all);

    if (request.defaultInputInUse)
        snapshot.defaultInputInUse = sources.inputDevice.defaultInputDeviceInUse();

    if (request.screenRecordingPreflight)
        snapshot.screenRecordingPreflight = sources.windows.titlesReadable();

    // Asking for hosts without a source gives `unavailable`, not the default `notRequested`, so
    // the reader knows the question was put and went unanswered.
    if (!request.micProcessHosts.isEmpty()) {
        snapshot.micProcesses =
            sources.micProcesses
                ? sources.micProcesses(request.micProcessHosts,
                                       static_cast<qint32>(QCoreApplication::applicationPid()),
                                       ApplicationIdentifiers::kOwn.toString())
                : MicProcessEvidence::unavailable();
    }

    // A start of 100.0 and an end of 100.4 give `capturedAt` 100.4 and a duration of 0.4. Time
    // spent waiting before this function was called is not included.
    const double end = sources.clock.monotonicSeconds();
    snapshot.capturedAt = end;
    snapshot.captureDuration = end - start;
    return snapshot;
}

std::vector<MeetingEvidenceSnapshot::Window>
MeetingEvidenceSnapshot::windowsFromWindowList(const std::vector<MeetingWindowListEntry>& entries) {
    std::vector<Window> windows;
    for (const MeetingWindowListEntry& entry : entries) {
        // A missing owner name drops the entry, whereas an empty one is kept.
        if (entry.ownerName && entry.title && !entry.title->isEmpty())
            windows.push_back(Window{*entry.ownerName, *entry.title});
    }
    return windows;
}

MeetingEvidenceSnapshot::WindowTitleCounts
MeetingEvidenceSnapshot::countWindowTitles(const std::vector<MeetingWindowListEntry>& entries,
                                           const QHash<QString, QString>& runningBrowserNames, bool countBrowsers) {
    WindowTitleCounts counts;
    if (countBrowsers) {
        // Both start at 0 so that the increments below have a value to work on; when browsers are
        // not counted they stay none.
        counts.browserWindows = 0;
        counts.untitledBrowserWindows = 0;
    }
    for (const MeetingWindowListEntry& entry : entries) {
        // An unknown layer counts as a normal window. Take three entries: layer 0 titled "Inbox",
        // no layer and no title, and layer 3 with a title. They give 2 windows, 1 of them
        // untitled.
        if (entry.layer && *entry.layer != 0)
            continue;
        ++counts.windows;
        const bool untitled = !entry.title || entry.title->isEmpty();
        if (untitled)
            ++counts.untitledWindows;
        if (countBrowsers && entry.ownerName &&
            KnownCommunicationApps::browserBundleIdentifier(*entry.ownerName, runningBrowserNames)) {
            ++*counts.browserWindows;
            if (untitled)
                ++*counts.untitledBrowserWindows;
        }
    }
    return counts;
}
