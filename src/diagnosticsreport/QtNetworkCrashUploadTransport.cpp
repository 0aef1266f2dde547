/*
 * Sends one crash report body as an HTTP POST and hands back the status code. An unfit address
 * ends the call before a request exists; otherwise the coroutine suspends until the reply
 * finishes, leaving the event loop free to run.
 */
#include "diagnosticsreport/QtNetworkCrashUploadTransport.h"

#include "core/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroSignal>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

QtNetworkCrashUploadTransport::QtNetworkCrashUploadTransport(std::optional<QSslConfiguration> tls)
    : m_network(std::make_unique<QNetworkAccessManager>()), m_tls(std::move(tls)) {}

QtNetworkCrashUploadTransport::~QtNetworkCrashUploadTransport() = default;

QCoro::Task<int> QtNetworkCrashUploadTransport::post(QUrl endpoint, QByteArray body, QString appVersion) {
    // A report is only ever sent encrypted, to a named host.
    if (!endpoint.isValid() || endpoint.scheme() != u"https" || endpoint.host().isEmpty()) {
        logLine(u"CrashReporter", u"upload refused: not an https address"_s);
        co_return 0;
    }
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
    request.setRawHeader("X-App-Version", appVersion.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(std::chrono::seconds(kTimeoutSeconds)).count()));
    if (m_tls)
        request.setSslConfiguration(*m_tls);
    const auto release = [](QNetworkReply* reply) { reply->deleteLater(); };
    // The coroutine can resume from inside the reply's own finished signal, so the reply is
    // released through deleteLater and not destroyed on the spot.
    const std::unique_ptr<QNetworkReply, decltype(release)> reply(m_network->post(request, body), release);
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    // With no HTTP response at all the attribute is empty and toInt gives 0, the same result as a
    // refused address; a redirect shows up as its own code, such as 302.
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
