#pragma once

#include "platform/workspace/Workspace.h"

// The user's file manager, reached through the desktop's URL handler.
class DesktopWorkspace final : public Workspace {
public:
    void openFolder(const QString& path) override;
};
