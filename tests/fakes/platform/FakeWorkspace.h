#pragma once

#include "platform/workspace/Workspace.h"

#include <QStringList>

// Remembers the folders it was asked to show.
class FakeWorkspace final : public Workspace {
public:
    void openFolder(const QString& path) override { openedFolders.append(path); }

    QStringList openedFolders;
};
