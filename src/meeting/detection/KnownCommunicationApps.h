#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The fixed tables of browsers, call applications, web-meeting markers and
// video sites that meeting detection reads, and how a window's owner name is
// matched against the browsers. The tables are built once on first use and
// are immutable afterwards, so any thread may read them.
namespace KnownCommunicationApps {

struct Browser {
    QString bundleIdentifier;
    // Lower case, already in normalized form.
    QStringList ownerNameFragments;
    bool operator==(const Browser&) const = default;
};

struct VideoSite {
    // A title suffix ("- youtube") or the site's host name, lower case.
    QString fragment;
    QString siteName;
    bool operator==(const VideoSite&) const = default;
};

// In table order, which decides ties in the fragment searches.
const std::vector<Browser>& browsers();
const QSet<QString>& browserBundleIdentifiers();
// Call applications other than Zoom, Teams and the browsers, by bundle
// identifier, to their display names.
const QHash<QString, QString>& callAppNames();
// Fragments of a browser window title that mark a web meeting, in order.
const QStringList& webMeetingMarkers();
const std::vector<VideoSite>& videoSites();

// A name as the fragments are looked for in it: trimmed, lower case,
// diacritics and width variants folded away.
QString normalizedName(const QString& name);

// Whether the normalized owner name contains a fragment of that browser;
// false for an identifier the browser table does not hold.
bool ownerNameMatchesBrowser(const QString& ownerName, const QString& bundleIdentifier);
bool ownerNameMatchesAnyBrowser(const QString& ownerName);

// The browser that owns a window: first a running browser (bundle identifier
// to application name) whose normalized name equals, contains or is
// contained in the normalized owner name, visited in browser table order;
// then the first browser in table order whose fragment the owner name
// contains. An owner name that normalizes to nothing belongs to no browser.
std::optional<QString> browserBundleIdentifier(const QString& ownerName,
                                               const QHash<QString, QString>& runningApplications);

// Whether an application of that name marks a running Zoom meeting: its name
// contains "Aomhost" or "CptHost" (plain, case-sensitive substrings).
bool namesZoomMeetingProcess(QStringView name);

// The identifier the tables use for a process running the executable of that
// file name (exact, case-sensitive): "chrome" and Debian's "chromium" are
// "com.google.Chrome". None for an executable the tables know no Linux build
// of; the caller then falls back to the desktop entry's id.
std::optional<QString> applicationIDForExecutable(QStringView executableName);

} // namespace KnownCommunicationApps
