// The one executable table behind the window features' identifiers and
// meeting detection's.

#include "platform/apps/ApplicationIdentifiers.h"

#include "meeting/detection/KnownCommunicationApps.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace application_identifiers_table_test {

// One table behind both mappings: detection names processes by their
// executable's file name and counts Debian's Chromium as Chrome, while the
// window features keep their own answers.
TEST(ApplicationIdentifiers, detectionAndWindowFeaturesShareOneTable) {
    struct Case {
        QStringView executable;
        std::optional<QString> identifier;
    };
    const Case cases[] = {
        {u"zoom", u"us.zoom.xos"_s},
        {u"chrome", u"com.google.Chrome"_s},
        {u"chromium", u"com.google.Chrome"_s},
        {u"firefox-esr", u"org.mozilla.firefox"_s},
        {u"msedge", u"com.microsoft.edgemac"_s},
        {u"vivaldi-bin", u"com.vivaldi.Vivaldi"_s},
        {u"Discord", u"com.hnc.Discord"_s},
        {u"discord", std::nullopt},
        {u"Chrome", std::nullopt},
        {u"remmina", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.toString().toStdString());
        EXPECT_EQ(ApplicationIdentifiers::identifierForExecutableName(c.executable), c.identifier);
        EXPECT_EQ(KnownCommunicationApps::applicationIDForExecutable(c.executable), c.identifier);
    }
    ApplicationIdentity chromium;
    chromium.executablePath = u"/usr/lib/chromium/chromium"_s;
    EXPECT_EQ(ApplicationIdentifiers::bundleIdentifier(chromium), u"org.chromium.Chromium"_s);
    ApplicationIdentity firefox;
    firefox.executablePath = u"/usr/lib/firefox-esr/firefox-esr"_s;
    EXPECT_EQ(ApplicationIdentifiers::bundleIdentifier(firefox), u"firefox-esr"_s);
}

} // namespace application_identifiers_table_test
