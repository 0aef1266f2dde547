#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The application a meeting runs in.
enum class MeetingApp { zoom, teams, googleMeet, other };
QString rawText(MeetingApp app);
std::optional<MeetingApp> meetingAppFromRaw(QStringView raw);

// What the detector last saw of the current meeting, shared by the detector
// (which sets and clears it) and everyone who names or targets the app. GUI
// thread.
struct MeetingAppDetectionState {
    // The name of the application behind an `other` detection.
    std::optional<QString> otherAppName;
    // The `other` detection is a video site in a browser.
    bool genericIsVideoSite = false;
    // The browser a Google Meet call was found in.
    std::optional<QString> googleMeetBrowserBundleIdentifier;
    // The application the generic microphone detection last reported.
    std::optional<QString> lastGenericBundleIdentifier;
    bool operator==(const MeetingAppDetectionState&) const = default;

    // As a recording's end leaves it: the name empty (not absent), no video
    // site, no browser, no generic application.
    void clearAfterRecording();
    // A meeting started by hand without a detected app, named `name`.
    void prepareUnnamedMeeting(const QString& name);
};

// "Zoom", "Microsoft Teams", "Google Meet"; for `other` the detected name
// when one is set (the empty text too), else "Meeting".
QString meetingAppDisplayName(MeetingApp app, const MeetingAppDetectionState& state);
// The display name as a log line may carry it: the fixed names of Zoom,
// Teams and Google Meet, and "Meeting" (or the empty name) for an `other`
// meeting without a name, in the clear; any other name of `other` (made
// from a window title or an application's name) only as its length and
// short hash.
QString meetingAppLoggableName(MeetingApp app, const MeetingAppDetectionState& state);
// The identifiers the app runs under; Google Meet's are the known browsers'
// in ascending order, `other` has none.
QStringList meetingAppBundleIdentifiers(MeetingApp app);
// The application the capture targets: Zoom's and Teams' own, the browser
// of a Google Meet call (Chrome when none was seen), empty for `other`.
QString meetingAppCaptureBundleIdentifier(MeetingApp app, const MeetingAppDetectionState& state);
