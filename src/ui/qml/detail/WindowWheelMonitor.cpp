#include "WindowWheelMonitor.h"

#include <QEvent>
#include <QWheelEvent>

WindowWheelMonitor::WindowWheelMonitor(QObject* parent) : QObject(parent) {}

WindowWheelMonitor::~WindowWheelMonitor() {
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowWheelMonitor::setWindow(QQuickWindow* window) {
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    Q_EMIT windowChanged();
}

bool WindowWheelMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // A mouse wheel reports angles only: a notch of 15 degrees counts
        // as 15 pixels, far past the half pixel a hand scroll needs.
        const double deltaY = !wheel->pixelDelta().isNull() ? double(wheel->pixelDelta().y())
                                                            : wheel->angleDelta().y() / 8.0;
        Q_EMIT wheelMoved(deltaY, wheel->position());
    }
    return false;
}
