#pragma once

#include <QString>

// Hands a file to the desktop, which opens it with the application the user
// has chosen for its type (for a package: the software installer).
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Whether the desktop accepted the file.
    virtual bool openFile(const QString& absolutePath) = 0;
};
