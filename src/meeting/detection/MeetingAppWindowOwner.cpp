#include "meeting/detection/MeetingAppWindowOwner.h"

#include <QChar>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct KnownBrowser {
    QStringView bundleIdentifier;
    std::array<QStringView, 2> fragments;
};

// In the order ties are decided; an empty fragment is no fragment.
constexpr KnownBrowser kBrowsers[] = {
    {u"com.apple.Safari", {u"safari", u""}},
    {u"com.google.Chrome", {u"google chrome", u"chrome"}},
    {u"org.mozilla.firefox", {u"firefox", u""}},
    {u"com.microsoft.edgemac", {u"microsoft edge", u"edge"}},
    {u"company.thebrowser.Browser", {u"arc", u""}},
    {u"com.brave.Browser", {u"brave browser", u"brave"}},
    {u"com.operasoftware.Opera", {u"opera", u""}},
    {u"net.imput.helium", {u"helium", u""}},
    {u"com.vivaldi.Vivaldi", {u"vivaldi", u""}},
};

bool containsFragmentOf(const QString& normalized, const KnownBrowser& browser) {
    for (QStringView fragment : browser.fragments) {
        if (!fragment.isEmpty() && normalized.contains(fragment))
            return true;
    }
    return false;
}

bool ownerNameMatchesBrowser(const QString& ownerName, const QString& bundleIdentifier) {
    const QString normalized = normalizedWindowOwnerName(ownerName);
    for (const KnownBrowser& browser : kBrowsers) {
        if (browser.bundleIdentifier == bundleIdentifier)
            return containsFragmentOf(normalized, browser);
    }
    return false;
}

bool ownerNameMatchesAnyBrowser(const QString& ownerName) {
    const QString normalized = normalizedWindowOwnerName(ownerName);
    for (const KnownBrowser& browser : kBrowsers) {
        if (containsFragmentOf(normalized, browser))
            return true;
    }
    return false;
}

} // namespace

QString normalizedWindowOwnerName(const QString& ownerName) {
    // Compatibility decomposition folds full-width forms into their plain
    // letters and splits accents off, which are then dropped.
    const QString decomposed = ownerName.trimmed().toLower().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining &&
            c.category() != QChar::Mark_Enclosing)
            folded.append(c);
    }
    return folded.toLower();
}

bool meetingAppMatchesWindowTitle(MeetingApp app, const QString& ownerName, const MeetingAppDetectionState& detection) {
    const QString lower = ownerName.toLower();
    switch (app) {
    case MeetingApp::zoom:
        return lower.contains(u"zoom"_s);
    case MeetingApp::teams:
        return lower.contains(u"teams"_s);
    case MeetingApp::googleMeet:
        if (detection.googleMeetBrowserBundleIdentifier)
            return ownerNameMatchesBrowser(ownerName, *detection.googleMeetBrowserBundleIdentifier);
        return ownerNameMatchesAnyBrowser(ownerName);
    case MeetingApp::other: {
        const QString name = detection.otherAppName.value_or(QString()).toLower();
        return !name.isEmpty() && lower.contains(name);
    }
    }
    return false;
}
