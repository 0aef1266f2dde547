#pragma once

#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeDesktopOpener.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "support/TempDir.h"
#include "ui/settings/LicenseNotices.h"
#include "ui/sidebar/FooterFakes.h"

#include <QStringList>

// What the Feedback & Support section and the acknowledgements work with:
// recorded copies, pages and writes, and a notices folder of the test's own,
// empty until a test writes into it.
struct SupportSectionFakes {
    FakePasteboard pasteboard;
    FakeSupportDiagnostics diagnostics;
    FakeDesktopOpener desktop;
    FaultInjectingFileOps fileOps;
    QStringList preferredLanguages{QStringLiteral("en-US")};
    // The maker's addresses as the build gives them; a build from source has none.
    QString supportEmail = QStringLiteral("support@example.com");
    QString communityChatAddress = QStringLiteral("https://chat.example.com/invite");
    QString communityForumAddress = QStringLiteral("https://forum.example.com/r/Murmurscribe");
    QString websiteAddress = QStringLiteral("https://www.example.com");
    TempDir noticesRoot;
    int noticeLookups = 0;
    LicenseNotices licenseNotices{[this] {
        ++noticeLookups;
        return noticesRoot.file(QStringLiteral("ThirdPartyNotices"));
    }};
};
