#include "ui/settings/SettingsPageFactory.h"

#include <QQmlEngine>

SettingsPageFactory::SettingsPageFactory(const SettingsPageServices& services, RecycleBinViewModel& recycleBin,
                                         QObject* parent)
    : QObject(parent), m_services(services), m_recycleBin(recycleBin) {}

SettingsContentViewModel* SettingsPageFactory::makePage(QObject* owner, bool isStandalone) {
    auto* page = new SettingsContentViewModel(m_services, m_recycleBin, isStandalone, owner);
    // Returned to QML, an object would be the garbage collector's; the
    // page's place decides when it goes.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}
