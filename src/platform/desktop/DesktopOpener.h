#pragma once

#include <QString>

class QUrl;

// Hands a file or a web page to the desktop, which opens it with the application the user
// has chosen for its type (for a package: the software installer).
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Whether the desktop accepted the file.
    virtual bool openFile(const QString& absolutePath) = 0;
    // A web page in the user's browser; whether the desktop accepted it.
    virtual bool openWebPage(const QUrl& url) = 0;
};
