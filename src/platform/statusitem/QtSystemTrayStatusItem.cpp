#include "platform/statusitem/QtSystemTrayStatusItem.h"

#include "platform/appearance/DesktopAppearance.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// Titles (device names among them) are shown as they are, with no
// mnemonic. QAction reads "&" as the mark of one. Over dbusmenu "_" is that
// mark, and Qt 6.4 passes it on unescaped (turning only the first "&" into
// "_"), so there an underscore is doubled as dbusmenu escapes it.
QString actionText(const QString& title, bool dbusMenu) {
    QString text = title;
    text.replace(u'&', QStringLiteral("&&"));
    if (dbusMenu)
        text.replace(u'_', QStringLiteral("__"));
    return text;
}

} // namespace

QtSystemTrayStatusItem::QtSystemTrayStatusItem(DesktopAppearance& appearance, QObject* parent)
    : StatusItem(parent), m_appearance(appearance), m_menu(std::make_unique<QMenu>()),
      m_tray(std::make_unique<QSystemTrayIcon>()) {
    // Qt's dbusmenu adaptor turns the host's AboutToShow into this signal
    // and answers the GetLayout that follows with the rows as they are then,
    // so a direct connection is what puts the rebuilt rows in that layout.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItem::menuAboutToOpen, Qt::DirectConnection);
    // The menu must be attached before the icon is shown: Qt gives it (and
    // the submenus it has then) a dbusmenu only at this point.
    m_tray->setContextMenu(m_menu.get());
    m_dbusMenu = m_menu->platformMenu() != nullptr;
    // Asked once: with a StatusNotifierWatcher Qt asks the bus each time,
    // and its choice of protocol is fixed at the first tray icon anyway.
    m_available = QSystemTrayIcon::isSystemTrayAvailable();
    connect(&m_appearance, &DesktopAppearance::appearanceChanged, this, &QtSystemTrayStatusItem::applyImage);
}

QtSystemTrayStatusItem::~QtSystemTrayStatusItem() {
    m_tray->hide();
    m_tray->setContextMenu(nullptr);
}

QColor QtSystemTrayStatusItem::imageColour(bool darkScheme) {
    return darkScheme ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1F, 0x1F, 0x1F);
}

void QtSystemTrayStatusItem::setImage(const StatusItemImage& image) {
    m_image = image;
    applyImage();
}

void QtSystemTrayStatusItem::applyImage() {
    if (m_image.isNull())
        return;
    const QColor colour = imageColour(m_appearance.prefersDark());
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(StatusItemImage::tinted(m_image.small, colour)));
    icon.addPixmap(QPixmap::fromImage(StatusItemImage::tinted(m_image.large, colour)));
    m_tray->setIcon(icon);
    // Shown once it has an image: Qt refuses an icon without one, and a
    // StatusNotifierItem registers with the watcher only when shown.
    if (m_available && !m_tray->isVisible())
        m_tray->show();
}

void QtSystemTrayStatusItem::setToolTip(const QString& text) {
    m_tray->setToolTip(text);
}

void QtSystemTrayStatusItem::setMenu(std::vector<StatusMenuEntry> entries) {
    clearMenu(*m_menu);
    fillMenu(*m_menu, entries);
}

void QtSystemTrayStatusItem::clearMenu(QMenu& menu) {
    // Later, not now: the action being triggered (or the menu whose
    // aboutToShow is running) may be among them when a row replaces the menu.
    const QList<QAction*> actions = menu.actions();
    for (QAction* action : actions) {
        menu.removeAction(action);
        // A submenu's row is the submenu's own action and goes with it.
        if (QMenu* submenu = action->menu())
            submenu->deleteLater();
        else
            action->deleteLater();
    }
}

void QtSystemTrayStatusItem::fillMenu(QMenu& menu, const std::vector<StatusMenuEntry>& entries) {
    for (const StatusMenuEntry& entry : entries) {
        if (entry.kind == StatusMenuEntry::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!entry.submenu.empty()) {
            auto* submenu = new QMenu(actionText(entry.title, m_dbusMenu), &menu);
            fillMenu(*submenu, entry.submenu);
            action = menu.addMenu(submenu);
        } else {
            action = new QAction(actionText(entry.title, m_dbusMenu), &menu);
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // Display only: an action inside a menu that belongs to no window
            // never matches Qt's shortcut contexts, so this is drawn, not
            // bound. Shown even where the desktop hides shortcuts in context
            // menus, since the tray menu is one.
            action->setShortcut(entry.keySequence);
            action->setShortcutVisibleInContextMenu(true);
            if (entry.action) {
                connect(action, &QAction::triggered, this, [run = entry.action] { run(); });
            }
            menu.addAction(action);
        }
        action->setEnabled(entry.enabled);
    }
}
