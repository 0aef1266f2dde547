#pragma once

#include <QString>

// The desktop's file manager as the program asks it to show things.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens a file manager window on the folder, with nothing selected.
    virtual void openFolder(const QString& path) = 0;
};
