#pragma once

#include "platform/desktop/DesktopOpener.h"

// QDesktopServices, which asks the desktop portal or xdg-open.
class QtDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const QString& absolutePath) override;
    bool openWebPage(const QUrl& url) override;
};
