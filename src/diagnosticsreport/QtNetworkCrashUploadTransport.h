#pragma once

#include "diagnosticsreport/CrashUploadTransport.h"

#include <QSslConfiguration>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The crash upload over Qt Network: HTTPS only (any other address is refused
// without a request), no redirects followed, 30 s without progress ends the
// request. A TLS configuration may be handed in, so that a test trusts its
// own authority. GUI thread.
class QtNetworkCrashUploadTransport final : public CrashUploadTransport {
public:
    explicit QtNetworkCrashUploadTransport(std::optional<QSslConfiguration> tls = std::nullopt);
    ~QtNetworkCrashUploadTransport() override;

    QCoro::Task<int> post(QUrl endpoint, QByteArray body, QString appVersion) override;

    static constexpr int kTimeoutSeconds = 30;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<QSslConfiguration> m_tls;
};
