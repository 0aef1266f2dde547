#include "platform/update/QtNetworkUpdateTransport.h"

#include "platform/update/UpdateTransportError.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroSignal>

#include <chrono>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A server that stops sending would otherwise hold the update session, and
// with it the "Check for Updates…" command, for good.
constexpr std::chrono::seconds kTransferTimeout{60};
constexpr int kHttpOk = 200;
// A feed or package moved a few times at most; a longer chain is a loop.
constexpr int kMaxRedirects = 10;

struct ReplyDeleter {
    // Our handlers point into the awaiting coroutine's frame, which is gone
    // once the reply is released.
    void operator()(QNetworkReply* reply) const {
        if (!reply)
            return;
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

// One request; Qt follows no redirect. Qt 6.4's own following of a verified
// redirect can send a hop twice on servers that close their connections and
// then report a stale status for the final answer, so the transport follows
// each redirect itself.
ReplyPtr get(QNetworkAccessManager& network, const QUrl& url) {
    if (!QtNetworkUpdateTransport::isAllowedUrl(url))
        throw UpdateTransportError(UpdateTransportError::Kind::insecureUrl, u"request");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kTransferTimeout).count()));
    return ReplyPtr(network.get(request));
}

bool isRedirect(const QNetworkReply& reply) {
    switch (httpStatus(reply)) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return reply.hasRawHeader("Location");
    default:
        return false;
    }
}

// The next address when a finished answer is a redirect; nothing for any
// other answer. Only an address the transport would have accepted as a first
// one is followed, and only so many in a row.
std::optional<QUrl> redirectTarget(const QNetworkReply& reply, int& followed) {
    if (reply.error() != QNetworkReply::NoError || !isRedirect(reply))
        return std::nullopt;
    const QUrl target = reply.url().resolved(QUrl::fromEncoded(reply.rawHeader("Location")));
    if (!QtNetworkUpdateTransport::isAllowedUrl(target))
        throw UpdateTransportError(UpdateTransportError::Kind::insecureUrl, u"redirect");
    if (++followed > kMaxRedirects)
        throw UpdateTransportError(UpdateTransportError::Kind::network, u"TooManyRedirectsError"_s);
    return target;
}

// Throws for every outcome but a complete 200 answer.
void checkFinished(const QNetworkReply& reply) {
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
    int followed = 0;
    for (;;) {
        ReplyPtr reply = get(*m_network, url);
        co_await qCoro(reply.get(), &QNetworkReply::finished);
        if (const std::optional<QUrl> next = redirectTarget(*reply, followed)) {
            url = *next;
            continue;
        }
        checkFinished(*reply);
        co_return reply->readAll();
    }
}

QCoro::Task<> QtNetworkUpdateTransport::download(QUrl url, UpdateDownloadSink& sink) {
    bool lengthReported = false;
    bool stopped = false;
    // Only the final answer's body is the package; a redirect's or an error
    // page's bytes are never handed on.
    auto deliver = [&sink, &lengthReported, &stopped](QNetworkReply* raw) {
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
    int followed = 0;
    for (;;) {
        ReplyPtr reply = get(*m_network, url);
        QNetworkReply* raw = reply.get();
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &deliver] { deliver(raw); });
        co_await qCoro(raw, &QNetworkReply::finished);
        if (!stopped)
            deliver(raw);
        if (stopped)
            throw UpdateTransportError(UpdateTransportError::Kind::stopped, u"receiver");
        if (const std::optional<QUrl> next = redirectTarget(*reply, followed)) {
            url = *next;
            continue;
        }
        checkFinished(*reply);
        co_return;
    }
}
