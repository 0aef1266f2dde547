#include "models/transfer/ResumableModelDownloadError.h"

#include "core/CancelledError.h"
#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "ResumableModelDownload";

constexpr LocalizedText kDownloadFailedText{kContext, "llm.error.download_failed",
                                            "A model download stopped; the argument is the reason",
                                            "The model download failed: %1"};
constexpr LocalizedText kVerificationFailedText{kContext, "llm.error.verification_failed",
                                                "The server's copy of a model is not the one the download expects",
                                                "The model on the server has changed. Try the download again."};
constexpr LocalizedText kCancelledText{kContext, "cancelled", "A model download was cancelled"};

} // namespace

ResumableModelDownloadError::ResumableModelDownloadError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    setKindIndex(static_cast<int>(kind));
}

ResumableModelDownloadError ResumableModelDownloadError::network(const QString& message) {
    ResumableModelDownloadError error(Kind::network, u"network"_s, kDownloadFailedText.text().arg(message),
                                      u"kind=network message="_s + message);
    error.m_message = message;
    return error;
}

ResumableModelDownloadError ResumableModelDownloadError::server(int statusCode) {
    ResumableModelDownloadError error(Kind::server, u"server"_s,
                                      kDownloadFailedText.text().arg(u"HTTP "_s + QString::number(statusCode)),
                                      u"kind=server status=%1"_s.arg(statusCode));
    error.m_statusCode = statusCode;
    return error;
}

ResumableModelDownloadError ResumableModelDownloadError::identityChanged(const QString& reason) {
    ResumableModelDownloadError error(Kind::identityChanged, u"identity_changed"_s, kVerificationFailedText.text(),
                                      u"kind=identityChanged reason="_s + reason);
    error.m_message = reason;
    return error;
}

ResumableModelDownloadError ResumableModelDownloadError::storage(const QString& message, std::exception_ptr underlying) {
    ResumableModelDownloadError error(Kind::storage, u"storage"_s, kDownloadFailedText.text().arg(message),
                                      u"kind=storage message="_s + message);
    error.m_message = message;
    error.setUnderlyingError(std::move(underlying));
    return error;
}

ResumableModelDownloadError ResumableModelDownloadError::cancelled() {
    return ResumableModelDownloadError(Kind::cancelled, u"cancelled"_s, kCancelledText.text(), u"kind=cancelled"_s);
}

bool isDownloadCancellation(const std::exception_ptr& error) {
    bool cancelled = false;
    visitError(error, [&](const std::exception& held) {
        if (dynamic_cast<const CancelledError*>(&held))
            cancelled = true;
        else if (const auto* transfer = dynamic_cast<const ResumableModelDownloadError*>(&held))
            cancelled = transfer->kind() == ResumableModelDownloadError::Kind::cancelled;
    });
    return cancelled;
}
