// The yardstick of the start-up benchmark: the least a Qt Quick program does
// before its first frame (one window, one rectangle), reporting that frame
// as the application reports its own.
#include <QGuiApplication>
#include <QQuickView>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("data:text/plain,import QtQuick%0ARectangle { color: \"white\" }")));
    view.resize(960, 640);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [] {
            std::fputs("[MinimalQuickWindow] first frame drawn\n", stdout);
            std::fflush(stdout);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    view.show();
    return app.exec();
}
