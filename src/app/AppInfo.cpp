#include "app/AppInfo.h"

#include "app/BuildConstants.h"

using namespace Qt::Literals::StringLiterals;

QString AppInfo::applicationName() { return u"Murmurscribe"_s; }
QString AppInfo::dbusServiceName() { return u"app.murmurscribe.Murmurscribe"_s; }
QString AppInfo::dbusObjectPath() { return u"/app/murmurscribe/Murmurscribe"_s; }
QString AppInfo::desktopFileName() { return u"app.murmurscribe.Murmurscribe"_s; }
QString AppInfo::shortVersion() { return QString::fromLatin1(BuildConstants::kVersion); }
