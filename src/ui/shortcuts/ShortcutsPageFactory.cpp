#include "ui/shortcuts/ShortcutsPageFactory.h"

#include <QQmlEngine>

#include <utility>

ShortcutsPageFactory::ShortcutsPageFactory(ShortcutsContentViewModel::Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

ShortcutsContentViewModel* ShortcutsPageFactory::makePage(QObject* owner) {
    auto* page = new ShortcutsContentViewModel(m_services, owner);
    // Returned to QML, an object would be the garbage collector's; the page
    // item that owns it decides when it goes.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}
