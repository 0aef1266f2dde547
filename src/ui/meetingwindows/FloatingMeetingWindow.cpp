#include "ui/meetingwindows/FloatingMeetingWindow.h"

#include "platform/windows/FloatingPanelWindow.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

void prepareMeetingFloatingWindow(QQuickWindow& window) {
    makeFloatingPanel(window);
    makeWindowLayerTransparent(window);
    window.setFlag(Qt::WindowDoesNotAcceptFocus, false);
    // Qt's X11 backend maps a window that carries this with a user time of
    // 0, which tells the window manager not to give it the focus.
    window.setProperty("_q_showWithoutActivating", true);
}

QSize floatingContentSize(QQuickItem& content) {
    content.ensurePolished();
    for (QQuickItem* item : content.findChildren<QQuickItem*>())
        item->ensurePolished();
    return QSize(qCeil(content.implicitWidth()), qCeil(content.implicitHeight())).expandedTo(QSize(1, 1));
}
