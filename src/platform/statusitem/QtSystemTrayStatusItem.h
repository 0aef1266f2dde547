#pragma once

#include "platform/statusitem/StatusItem.h"

#include <memory>

class DesktopAppearance;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The status item over QSystemTrayIcon and a QMenu. Qt picks the protocol
// when the first tray icon of the process is made: a StatusNotifierItem with
// its menu over dbusmenu when a StatusNotifierWatcher with a registered host
// is on the session bus, else an XEmbed icon when an X tray owns its
// selection, else nothing (isAvailable() false). The image is drawn light on
// a dark scheme and dark on a light one, and redrawn when the scheme changes.
class QtSystemTrayStatusItem final : public StatusItem {
    Q_OBJECT
public:
    // Needs a QApplication; shows the item at once where there is a tray.
    explicit QtSystemTrayStatusItem(DesktopAppearance& appearance, QObject* parent = nullptr);
    ~QtSystemTrayStatusItem() override;

    bool isAvailable() const override { return m_available; }
    void setImage(const StatusItemImage& image) override;
    void setToolTip(const QString& text) override;
    void setMenu(std::vector<StatusMenuEntry> entries) override;

    // The tray icon and menu as Qt holds them, for tests that read what a
    // desktop would show.
    const QSystemTrayIcon& trayIcon() const { return *m_tray; }
    QMenu& menu() const { return *m_menu; }

    // The colour the image is drawn in on each scheme.
    static QColor imageColour(bool darkScheme);

private:
    void applyImage();
    void fillMenu(QMenu& menu, const std::vector<StatusMenuEntry>& entries);
    void clearMenu(QMenu& menu);

    DesktopAppearance& m_appearance;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    StatusItemImage m_image;
    bool m_available = false;
    // The menu reaches the desktop over dbusmenu (a StatusNotifierItem's),
    // not as a window of ours.
    bool m_dbusMenu = false;
};
