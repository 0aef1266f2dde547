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
    TempDir noticesRoot;
    int noticeLookups = 0;
    LicenseNotices licenseNotices{[this] {
        ++noticeLookups;
        return noticesRoot.file(QStringLiteral("ThirdPartyNotices"));
    }};
};
