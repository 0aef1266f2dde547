#include "platform/desktop/QtDesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool QtDesktopOpener::openFile(const QString& absolutePath) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

bool QtDesktopOpener::openWebPage(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
