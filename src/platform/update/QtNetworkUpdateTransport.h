#pragma once

#include "platform/update/UpdateTransport.h"

#include <memory>

class QNetworkAccessManager;

// The updater's requests over Qt Network. Only HTTPS (with Qt's certificate
// checks), or plain HTTP to a loopback address, is used; redirects are held
// to the same rule. GUI thread only.
class QtNetworkUpdateTransport final : public UpdateTransport {
public:
    QtNetworkUpdateTransport();
    ~QtNetworkUpdateTransport() override;

    QCoro::Task<QByteArray> fetchFeed(QUrl url) override;
    QCoro::Task<> download(QUrl url, UpdateDownloadSink& sink) override;

    static bool isAllowedUrl(const QUrl& url);

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};
