#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Sees every scroll-wheel event of `window` and reports it, passing it on
// untouched: the page learns that the user scrolls whatever item the
// pointer is over. Watches while it exists and has a window. GUI thread.
class WindowWheelMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
public:
    explicit WindowWheelMonitor(QObject* parent = nullptr);
    ~WindowWheelMonitor() override;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

Q_SIGNALS:
    void windowChanged();
    // The vertical scroll in pixels (negative moves the content up), and
    // where the pointer is in the window.
    void wheelMoved(double deltaY, QPointF position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
};
