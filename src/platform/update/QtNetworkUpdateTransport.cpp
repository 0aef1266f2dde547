#include "platform/update/QtNetworkUpdateTransport.h"

#include "platform/update/UpdateTransportError.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroSignal>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// A server that stops sending would otherwise hold the update session, and
// with it the "Check for Updates…" command, for good.
constexpr std::chrono::seconds kTransferTimeout{60};
constexpr int kHttpOk = 200;

struct ReplyDeleter {
    // Our handlers point into the awaiting coroutine's frame, which is gone
    // once the reply is released.
    void operator()(QNetworkReply* reply) const {
        if (!reply)
            return;
        QObject::disconnect(reply, &QNetworkReply::redirected, nullptr, nullptr);
        QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

int httpStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString errorName(QNetworkReply::NetworkError error) {
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// A request that follows only redirects the transport would have accepted
// as a first address.
ReplyPtr get(QNetworkAccessManager& network, const QUrl& url, bool* refusedRedirect) {
    if (!QtNetworkUpdateTransport::isAllowedUrl(url))
        throw UpdateTransportError(UpdateTransportError::Kind::insecureUrl, u"request");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kTransferTimeout).count()));
    ReplyPtr reply(network.get(request));
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, refusedRedirect](const QUrl& target) {
        if (QtNetworkUpdateTransport::isAllowedUrl(target)) {
            Q_EMIT raw->redirectAllowed();
        } else {
            *refusedRedirect = true;
            raw->abort();
        }
    });
    return reply;
}

// Throws for every outcome but a complete 200 answer.
void checkFinished(const QNetworkReply& reply, bool refusedRedirect) {
    if (refusedRedirect)
        throw UpdateTransportError(UpdateTransportError::Kind::insecureUrl, u"redirect");
    const int status = httpStatus(reply);
    if (status != 0 && status != kHttpOk)
        throw UpdateTransportError(UpdateTransportError::Kind::httpStatus, u"status=%1"_s.arg(status), status);
    if (reply.error() != QNetworkReply::NoError)
        throw UpdateTransportError(UpdateTransportError::Kind::network, errorName(reply.error()));
}

} // namespace

QtNetworkUpdateTransport::QtNetworkUpdateTransport() : m_network(std::make_unique<QNetworkAccessManager>()) {}

QtNetworkUpdateTransport::~QtNetworkUpdateTransport() = default;

bool QtNetworkUpdateTransport::isAllowedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && QHostAddress(url.host()).isLoopback();
}

QCoro::Task<QByteArray> QtNetworkUpdateTransport::fetchFeed(QUrl url) {
    bool refusedRedirect = false;
    ReplyPtr reply = get(*m_network, url, &refusedRedirect);
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    checkFinished(*reply, refusedRedirect);
    co_return reply->readAll();
}

QCoro::Task<> QtNetworkUpdateTransport::download(QUrl url, UpdateDownloadSink& sink) {
    bool refusedRedirect = false;
    ReplyPtr reply = get(*m_network, url, &refusedRedirect);
    QNetworkReply* raw = reply.get();
    bool lengthReported = false;
    bool stopped = false;
    // Only the final answer's body is the package; a redirect's or an error
    // page's bytes are never handed on.
    auto deliver = [raw, &sink, &lengthReported, &stopped] {
        if (stopped || httpStatus(*raw) != kHttpOk)
            return;
        if (!lengthReported) {
            lengthReported = true;
            bool ok = false;
            const qulonglong length = raw->header(QNetworkRequest::ContentLengthHeader).toULongLong(&ok);
            if (ok)
                sink.expectedContentLength(length);
        }
        const QByteArray chunk = raw->readAll();
        if (!chunk.isEmpty() && !sink.receive(chunk)) {
            stopped = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, deliver);
    co_await qCoro(raw, &QNetworkReply::finished);
    if (!stopped)
        deliver();
    if (stopped)
        throw UpdateTransportError(UpdateTransportError::Kind::stopped, u"receiver");
    checkFinished(*reply, refusedRedirect);
}
