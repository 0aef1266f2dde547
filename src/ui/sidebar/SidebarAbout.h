#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the sidebar's header and version link show of the build: the short
// version and the build number (the link is left out unless both are
// there), the changelog's address, the application icon's file, and the
// desktop's way of opening a web page.
struct SidebarAbout {
    QString shortVersion = {};
    QString buildNumber = {};
    QString changelogAddress = {};
    // Empty: the header shows the waveform symbol in the icon's place.
    QString appIconPath = {};
    std::function<void(const QUrl&)> openWebPage = {};
};
