#include "WindowWheelMonitor.h"

#include <QEvent>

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
    if (watched == m_window && event->type() == QEvent::Wheel)
        Q_EMIT wheelMoved();
    return false;
}
