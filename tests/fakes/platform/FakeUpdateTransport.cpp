/*
 * Both calls log the full address first and then look the body up without its query, the form
 * serve() stores it under, so a request that fails is recorded too.
 */
#include "fakes/platform/FakeUpdateTransport.h"

QCoro::Task<QByteArray> FakeUpdateTransport::fetchFeed(QUrl url) {
    requested.append(url);
    const auto found = m_bodies.constFind(url.adjusted(QUrl::RemoveQuery));
    if (found == m_bodies.cend())
        throw UpdateTransportError(UpdateTransportError::Kind::network, u"fake: unknown address");
    co_return *found;
}

QCoro::Task<> FakeUpdateTransport::download(QUrl url, UpdateDownloadSink& sink) {
    requested.append(url);
    const auto found = m_bodies.constFind(url.adjusted(QUrl::RemoveQuery));
    if (found == m_bodies.cend())
        throw UpdateTransportError(UpdateTransportError::Kind::network, u"fake: unknown address");
    // The size is announced before the single chunk that carries the whole body; a sink that
    // refuses the chunk ends the download as stopped.
    sink.expectedContentLength(static_cast<quint64>(found->size()));
    if (!sink.receive(*found))
        throw UpdateTransportError(UpdateTransportError::Kind::stopped, u"fake: receiver");
    co_return;
}
