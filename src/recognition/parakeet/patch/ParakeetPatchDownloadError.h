#pragma once

#include "core/Error.h"

// Why the joint-decision patch archive could not be fetched: the server's
// answer was not a plain 200, or the request itself failed.
class ParakeetPatchDownloadError final : public Error {
public:
    enum class Kind { badServerResponse, network, timedOut };

    // `statusCode` is 0 when the answer was not an HTTP response at all.
    static ParakeetPatchDownloadError badServerResponse(int statusCode);
    // `message` is Qt Network's own description.
    static ParakeetPatchDownloadError network(const QString& message);
    static ParakeetPatchDownloadError timedOut();

    Kind kind() const noexcept { return m_kind; }
    // The HTTP status of badServerResponse; 0 otherwise.
    int statusCode() const noexcept { return m_statusCode; }

private:
    ParakeetPatchDownloadError(Kind kind, QString code, QString userText, QString logDetail, int statusCode = 0);

    Kind m_kind;
    int m_statusCode;
};
