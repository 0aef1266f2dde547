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
    QCoro::Task<QByteArray> fetchFeed(QUrl url) override {
        requested.append(url);
        const auto found = m_bodies.constFind(url.adjusted(QUrl::RemoveQuery));
        if (found == m_bodies.cend())
            throw UpdateTransportError(UpdateTransportError::Kind::network, u"fake: unknown address");
        co_return *found;
    }

    QCoro::Task<> download(QUrl url, UpdateDownloadSink& sink) override {
        requested.append(url);
        const auto found = m_bodies.constFind(url.adjusted(QUrl::RemoveQuery));
        if (found == m_bodies.cend())
            throw UpdateTransportError(UpdateTransportError::Kind::network, u"fake: unknown address");
        sink.expectedContentLength(static_cast<quint64>(found->size()));
        if (!sink.receive(*found))
            throw UpdateTransportError(UpdateTransportError::Kind::stopped, u"fake: receiver");
        co_return;
    }

    // Answers every request for `url`, whatever its query.
    void serve(const QUrl& url, const QByteArray& body) { m_bodies.insert(url.adjusted(QUrl::RemoveQuery), body); }

    QList<QUrl> requested;

private:
    QHash<QUrl, QByteArray> m_bodies;
};
