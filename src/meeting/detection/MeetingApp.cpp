#include "meeting/detection/MeetingApp.h"

#include "core/Redaction.h"

#include <algorithm>

QString rawText(MeetingApp app) {
    switch (app) {
    case MeetingApp::zoom:
        return QStringLiteral("zoom");
    case MeetingApp::teams:
        return QStringLiteral("teams");
    case MeetingApp::googleMeet:
        return QStringLiteral("googleMeet");
    case MeetingApp::other:
        return QStringLiteral("other");
    }
    return {};
}

std::optional<MeetingApp> meetingAppFromRaw(QStringView raw) {
    for (MeetingApp app : {MeetingApp::zoom, MeetingApp::teams, MeetingApp::googleMeet, MeetingApp::other}) {
        if (raw == rawText(app))
            return app;
    }
    return std::nullopt;
}

void MeetingAppDetectionState::clearAfterRecording() {
    otherAppName = QString();
    genericIsVideoSite = false;
    googleMeetBrowserBundleIdentifier.reset();
    lastGenericBundleIdentifier.reset();
}

void MeetingAppDetectionState::prepareUnnamedMeeting(const QString& name) {
    otherAppName = name;
    genericIsVideoSite = false;
    lastGenericBundleIdentifier.reset();
}

QString meetingAppDisplayName(MeetingApp app, const MeetingAppDetectionState& state) {
    switch (app) {
    case MeetingApp::zoom:
        return QStringLiteral("Zoom");
    case MeetingApp::teams:
        return QStringLiteral("Microsoft Teams");
    case MeetingApp::googleMeet:
        return QStringLiteral("Google Meet");
    case MeetingApp::other:
        return state.otherAppName ? *state.otherAppName : QStringLiteral("Meeting");
    }
    return {};
}

QString meetingAppLoggableName(MeetingApp app, const MeetingAppDetectionState& state) {
    if (app == MeetingApp::other && state.otherAppName && !state.otherAppName->isEmpty())
        return textLengthAndHash(*state.otherAppName);
    return meetingAppDisplayName(app, state);
}

QStringList meetingAppBundleIdentifiers(MeetingApp app) {
    switch (app) {
    case MeetingApp::zoom:
        return {QStringLiteral("us.zoom.xos"), QStringLiteral("us.zoom.videomeeting")};
    case MeetingApp::teams:
        return {QStringLiteral("com.microsoft.teams2"), QStringLiteral("com.microsoft.teams")};
    case MeetingApp::googleMeet: {
        QStringList browsers = {
            QStringLiteral("com.apple.Safari"),        QStringLiteral("com.google.Chrome"),
            QStringLiteral("org.mozilla.firefox"),     QStringLiteral("com.microsoft.edgemac"),
            QStringLiteral("company.thebrowser.Browser"), QStringLiteral("com.brave.Browser"),
            QStringLiteral("com.operasoftware.Opera"), QStringLiteral("net.imput.helium"),
            QStringLiteral("com.vivaldi.Vivaldi"),
        };
        std::sort(browsers.begin(), browsers.end());
        return browsers;
    }
    case MeetingApp::other:
        return {};
    }
    return {};
}

QString meetingAppCaptureBundleIdentifier(MeetingApp app, const MeetingAppDetectionState& state) {
    switch (app) {
    case MeetingApp::zoom:
        return QStringLiteral("us.zoom.xos");
    case MeetingApp::teams:
        return QStringLiteral("com.microsoft.teams2");
    case MeetingApp::googleMeet:
        return state.googleMeetBrowserBundleIdentifier ? *state.googleMeetBrowserBundleIdentifier
                                                       : QStringLiteral("com.google.Chrome");
    case MeetingApp::other:
        return QString();
    }
    return {};
}
