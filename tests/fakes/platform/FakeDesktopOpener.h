#pragma once

#include "platform/desktop/DesktopOpener.h"

#include <QFile>
#include <QStringList>

// Records what was handed to the desktop, with the file's bytes at that
// moment; refuses when a test says so.
class FakeDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const QString& absolutePath) override {
        opened.append(absolutePath);
        QFile file(absolutePath);
        openedBytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return accept;
    }

    QStringList opened;
    QByteArray openedBytes;
    bool accept = true;
};
