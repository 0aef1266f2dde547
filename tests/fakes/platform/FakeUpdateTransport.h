#pragma once

#include "platform/update/UpdateTransport.h"
#include "platform/update/UpdateTransportError.h"

#include <QHash>
#include <QList>
#include <QUrl>

// Serves the feed and packages from memory and records every address asked
// for; an address it does not know fails as a network error.
class FakeUpdateTransport final : public UpdateTransport {
public:
    QCoro::Task<QByteArray> fetchFeed(QUrl url) override;

    QCoro::Task<> download(QUrl url, UpdateDownloadSink& sink) override;

    // Answers every request for `url`, whatever its query.
    void serve(const QUrl& url, const QByteArray& body) { m_bodies.insert(url.adjusted(QUrl::RemoveQuery), body); }

    QList<QUrl> requested;

private:
    QHash<QUrl, QByteArray> m_bodies;
};
