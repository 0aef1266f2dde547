#include "VideoFullScreenPresenter.h"

#include "core/Log.h"
#include "ui/players/FullScreenVideoPlayerViewModel.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <memory>

using namespace Qt::Literals::StringLiterals;

VideoFullScreenPresenter::VideoFullScreenPresenter(QQmlEngine& engine, const AccessibilityDisplaySettings& display,
                                                   QObject* parent)
    : VideoFullScreenPresenting(parent), m_engine(engine), m_display(display) {}

VideoFullScreenPresenter::~VideoFullScreenPresenter() {
    if (m_window) {
        m_window->disconnect(this);
        delete m_window.data();
    }
}

void VideoFullScreenPresenter::present(std::unique_ptr<FullScreenVideoPlayerViewModel> content,
                                       const QString& title) {
    if (m_window) {
        m_window->raise();
        m_window->requestActivate();
        return;
    }
    if (!content)
        return;
    QScreen* screen = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->screen()
                                                     : QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->availableGeometry() : QRect(0, 0, kFallbackWidth, kFallbackHeight);

    QQmlComponent component(&m_engine, QUrl(u"qrc:/Murmurscribe/Ui/players/FullScreenVideoWindow.qml"_s));
    QObject* made = component.createWithInitialProperties({{u"viewModel"_s, QVariant::fromValue(content.get())}});
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        delete made;
        logLine(u"VideoFullScreenPresenter"_s, u"The full-screen window could not be made: "_s + component.errorString());
        return;
    }
    // The content goes with its window, after it, as a view model must.
    FullScreenVideoPlayerViewModel* owned = content.release();
    connect(window, &QObject::destroyed, owned, &QObject::deleteLater);
    WindowAppearance::installDark(*window, m_display);
    window->setTitle(title);
    window->setColor(Qt::black);
    if (screen)
        window->setScreen(screen);
    window->setGeometry(frame);
    connect(window, &QWindow::visibilityChanged, this, &VideoFullScreenPresenter::visibilityChanged);
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            windowClosed();
    });

    m_window = window;
    m_wasFullScreen = false;
    setPresented(true);
    window->show();
    window->raise();
    window->requestActivate();
    // Full screen a turn after the window is up on the screen: asked for
    // while the window manager still takes the new window on, the request
    // is lost (Openbox maps it unstated), which would read as leaving full
    // screen. The first drawn frame tells that it is mapped.
    // The frame comes from the render thread; its signal reaches this
    // thread queued, maybe more than once before the first is handled.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = connect(window, &QQuickWindow::frameSwapped, this, [this, window, firstFrame] {
        if (!*firstFrame)
            return;
        disconnect(*firstFrame);
        *firstFrame = {};
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<VideoFullScreenPresenter>(this), shown = QPointer<QQuickWindow>(window)] {
                if (!self || !shown || self->m_window != shown)
                    return;
                shown->showFullScreen();
            },
            Qt::QueuedConnection);
    });
}

void VideoFullScreenPresenter::exitFullScreen() {
    exitFullScreenVideo(this);
}

void VideoFullScreenPresenter::dismiss() {
    if (!m_window)
        return;
    setPresented(false);
    m_window->close();
}

void VideoFullScreenPresenter::visibilityChanged(QWindow::Visibility visibility) {
    if (visibility == QWindow::FullScreen) {
        m_wasFullScreen = true;
        return;
    }
    // Leaving full screen, by our exit or by the window manager, closes
    // the window.
    if (m_wasFullScreen && visibility != QWindow::Hidden && m_window)
        m_window->close();
}

void VideoFullScreenPresenter::windowClosed() {
    if (!m_window)
        return;
    QQuickWindow* window = m_window;
    window->disconnect(this);
    m_window.clear();
    m_wasFullScreen = false;
    setPresented(false);
    window->deleteLater();
}

void VideoFullScreenPresenter::setPresented(bool presented) {
    if (presented == m_isPresented)
        return;
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

void exitFullScreenVideo(const QPointer<VideoFullScreenPresenter>& presenter) {
    if (!presenter || !presenter->window())
        return;
    QQuickWindow* window = presenter->window();
    if (window->visibility() == QWindow::FullScreen)
        window->showNormal();
    else
        window->close();
}
