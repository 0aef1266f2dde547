/*
 * Builds the errors a patch download can end in. Each factory pairs an untranslated code and log
 * detail with a translated sentence for the user; the private constructor hands these to the base
 * class and keeps the kind and status itself.
 */
#include "recognition/parakeet/patch/ParakeetPatchDownloadError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

ParakeetPatchDownloadError::ParakeetPatchDownloadError(Kind kind, QString code, QString userText, QString logDetail,
                                                       int statusCode)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind), m_statusCode(statusCode) {
    // The base class takes the kind as a plain number, so the enum's order decides it:
    // badServerResponse is 0, network 1, timedOut 2.
    setKindIndex(static_cast<int>(kind));
}

ParakeetPatchDownloadError ParakeetPatchDownloadError::badServerResponse(int statusCode) {
    // A status of 0 is not special here: the user's text then reads "HTTP status 0".
    return {Kind::badServerResponse, u"bad_server_response"_s,
            QCoreApplication::translate("ParakeetPatchDownloadError",
                                        "The model server sent a bad response (HTTP status %1).")
                .arg(statusCode),
            u"bad_server_response status=%1"_s.arg(statusCode), statusCode};
}

// Qt's description names the host at most, never a local path.
ParakeetPatchDownloadError ParakeetPatchDownloadError::network(const QString& message) {
    return {Kind::network, u"network"_s,
            QCoreApplication::translate("ParakeetPatchDownloadError", "The model repair download failed: %1")
                .arg(message),
            u"network message="_s + message};
}

ParakeetPatchDownloadError ParakeetPatchDownloadError::timedOut() {
    return {Kind::timedOut, u"timed_out"_s,
            QCoreApplication::translate("ParakeetPatchDownloadError", "The request timed out."), u"timed_out"_s};
}
