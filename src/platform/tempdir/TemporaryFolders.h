#pragma once

#include "core/Error.h"

#include <QString>

// The user's private temporary folder: this user's alone (mode 0700, never a
// fixed name in the shared /tmp), and checked again on every use, so a
// folder swapped for a link or opened to others is refused.
class TemporaryFolders {
public:
    virtual ~TemporaryFolders() = default;
    // The subfolder `name` of the private folder, created on demand (mode
    // 0700) and checked. Throws TemporaryFolderError.
    virtual QString folder(const QString& name) = 0;
};

class TemporaryFolderError final : public Error {
public:
    enum class Kind {
        // The folder could not be created or inspected.
        unavailable,
        // It is a link, not a folder, another user's, or open to others.
        untrusted,
    };
    TemporaryFolderError(Kind kind, int errorNumber, const QString& path);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
