#pragma once

#include "core/Error.h"

#include <exception>

// How one resumable transfer failed. `network` and `storage` carry the
// platform's own description, `server` the HTTP status, `identityChanged` a
// reason code that the user is not shown.
class ResumableModelDownloadError final : public Error {
public:
    enum class Kind { network, server, identityChanged, storage, cancelled };

    static ResumableModelDownloadError network(const QString& message);
    static ResumableModelDownloadError server(int statusCode);
    static ResumableModelDownloadError identityChanged(const QString& reason);
    // `underlying` is the file-system error behind it, kept so that a full
    // disk is still recognised as one.
    static ResumableModelDownloadError storage(const QString& message, std::exception_ptr underlying = {});
    static ResumableModelDownloadError cancelled();

    Kind kind() const noexcept { return m_kind; }
    // The message of `network` and `storage`, the reason code of
    // `identityChanged`; empty otherwise.
    const QString& message() const noexcept { return m_message; }
    // The HTTP status of `server`; 0 otherwise.
    int statusCode() const noexcept { return m_statusCode; }

private:
    ResumableModelDownloadError(Kind kind, QString code, QString userText, QString logDetail);

    Kind m_kind;
    QString m_message;
    int m_statusCode = 0;
};

// Whether a download's failure is a cancel: the transfer's own, or a
// `CancelledError` from the steps around it.
bool isDownloadCancellation(const std::exception_ptr& error);
