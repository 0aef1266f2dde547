#include "app/AppInfo.h"

#include "voicetyping/AccessibilityManager.h"

#include "app/BuildConstants.h"
#include "core/UserFolders.h"
#include "diagnosticsreport/ProgramVersion.h"
#include "platform/apps/ApplicationIdentifiers.h"

using namespace Qt::Literals::StringLiterals;

QString AppInfo::applicationName() { return u"Murmurscribe"_s; }
QString AppInfo::dbusServiceName() { return u"app.murmurscribe.Murmurscribe"_s; }
QString AppInfo::dbusObjectPath() { return u"/app/murmurscribe/Murmurscribe"_s; }
// Also the identifier other instances of the program are known by.
QString AppInfo::desktopFileName() { return ApplicationIdentifiers::kOwn.toString(); }
QString AppInfo::shortVersion() { return QString::fromLatin1(BuildConstants::kVersion); }

ProgramVersion AppInfo::programVersion() { return ProgramVersion{shortVersion(), shortVersion()}; }

QString AppInfo::stateFolder() { return UserFolders::stateFolder(applicationName()); }

QString AppInfo::runtimeFolder() { return UserFolders::runtimeFolder(applicationName()); }

ApplicationBundleInfo AppInfo::bundleInfo() {
    return ApplicationBundleInfo{desktopFileName(), shortVersion(), shortVersion()};
}
