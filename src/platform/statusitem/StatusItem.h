#pragma once

#include "platform/statusitem/StatusItemImage.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// One row of the status item's menu, as a value: the menu is described
// whole and handed over again each time it opens.
struct StatusMenuEntry {
    enum class Kind { item, separator };

    Kind kind = Kind::item;
    QString title;
    // Shown beside the title only: it never becomes a shortcut of the
    // application or of a window.
    QKeySequence keySequence;
    bool enabled = true;
    // A check mark before the title.
    bool checked = false;
    // Non-empty: the row opens this submenu and has no action of its own.
    std::vector<StatusMenuEntry> submenu;
    // Runs on the GUI thread when the row is chosen; may replace the menu.
    std::function<void()> action;

    static StatusMenuEntry separator() {
        StatusMenuEntry entry;
        entry.kind = Kind::separator;
        return entry;
    }
};

// The application's item in the desktop's status area (the tray) with its
// menu. GUI thread only.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StatusItem() override = default;

    // Whether the desktop shows the item. Without one the menu is still kept,
    // it just never opens.
    virtual bool isAvailable() const = 0;
    virtual void setImage(const StatusItemImage& image) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Replaces the whole menu. Called from menuAboutToOpen(), the new rows
    // are the ones that open.
    virtual void setMenu(std::vector<StatusMenuEntry> entries) = 0;

Q_SIGNALS:
    // Just before the menu opens (not its submenus, which open from rows
    // already set); connect directly, the rows set in the handler are the
    // ones shown.
    void menuAboutToOpen();
};
