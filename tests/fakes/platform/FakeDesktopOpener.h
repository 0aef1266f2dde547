#pragma once

#include "platform/desktop/DesktopOpener.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

// Records what was handed to the desktop, with a file's bytes at that
// moment, and the web pages; refuses when a test says so.
class FakeDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const QString& absolutePath) override {
        opened.append(absolutePath);
        QFile file(absolutePath);
        openedBytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return accept;
    }

    bool openWebPage(const QUrl& url) override {
        openedPages.append(url);
        return accept;
    }

    QStringList opened;
    QList<QUrl> openedPages;
    QByteArray openedBytes;
    bool accept = true;
};
