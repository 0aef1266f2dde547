#include "app/AppInfo.h"

#include "voicetyping/AccessibilityManager.h"

#include "app/BuildConstants.h"
#include "platform/apps/ApplicationIdentifiers.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

QString AppInfo::applicationName() { return u"Murmurscribe"_s; }
QString AppInfo::dbusServiceName() { return u"app.murmurscribe.Murmurscribe"_s; }
QString AppInfo::dbusObjectPath() { return u"/app/murmurscribe/Murmurscribe"_s; }
// Also the identifier other instances of the program are known by.
QString AppInfo::desktopFileName() { return ApplicationIdentifiers::kOwn.toString(); }
QString AppInfo::shortVersion() { return QString::fromLatin1(BuildConstants::kVersion); }

QString AppInfo::stateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u"/.local/state"_s;
    return base + u'/' + applicationName();
}

QString AppInfo::runtimeFolder() {
    // Without one (a container, a plain su) the private state folder stands
    // in: never a fixed name in the shared /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || QDir::isRelativePath(runtime))
        return stateFolder();
    return runtime;
}

ApplicationBundleInfo AppInfo::bundleInfo() {
    return ApplicationBundleInfo{desktopFileName(), shortVersion(), shortVersion()};
}
