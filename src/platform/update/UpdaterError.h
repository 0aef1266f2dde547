#pragma once

#include "core/Error.h"

// What stopped an update check, download or install, other than the network.
class UpdaterError final : public Error {
public:
    enum class Kind {
        // This build has no usable key to check packages with.
        noSigningKey,
        // The feed is not an appcast.
        feedUnreadable,
        // The feed's item lacks a length, a SHA-256 digest or a signature.
        notSigned,
        wrongLength,
        digestMismatch,
        badSignature,
        // The package could not be written to or kept in the update folder.
        storageFailed,
        // The desktop did not take the package.
        handoffFailed,
    };

    UpdaterError(Kind kind, QString logDetail);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
