/*
 * Runs the crash upload transport against a loopback server and checks both what arrives there and
 * what number comes back. The server is given its answer for a path first, then runTask drives the
 * posted task to its result: the HTTP status if the server answered, 500 included, or 0 if there
 * was no answer or the URL was refused.
 */
#include "diagnosticsreport/QtNetworkCrashUploadTransport.h"

#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Replaces the default authorities with the server's own, so the TLS handshake accepts the test
// certificate; the system-wide default configuration stays untouched.
QSslConfiguration trusting(const LoopbackHttpServer& server) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(server.certificateAuthorities());
    return tls;
}

} // namespace

TEST(QtNetworkCrashUploadTransport, postsTheReportWithItsHeadersAndAnswersTheStatus) {
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::https);
    server.serve(u"/report"_s, LoopbackHttpServer::Response{200, "ok", true, {}});
    QtNetworkCrashUploadTransport transport(trusting(server));
    const QByteArray body = "{\n\"pid\": 42,\n\"frames\": []\n}\n";

    EXPECT_EQ(runTask(transport.post(server.url(u"/report"_s), body, u"2.1 (45)"_s)), 200);
    const QList<LoopbackHttpServer::ReceivedRequest> received = server.receivedRequests();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].method, QByteArray("POST"));
    EXPECT_EQ(received[0].target, u"/report"_s);
    // The body is sent as plain bytes, not as JSON, and must arrive unchanged, newlines included.
    EXPECT_EQ(received[0].headers.value("content-type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(received[0].headers.value("x-app-version"), QByteArray("2.1 (45)"));
    EXPECT_EQ(received[0].body, body);
}

TEST(QtNetworkCrashUploadTransport, answersAServerErrorWithItsStatus) {
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::https);
    server.serve(u"/report"_s, LoopbackHttpServer::Response{500, "busy", true, {}});
    QtNetworkCrashUploadTransport transport(trusting(server));
    EXPECT_EQ(runTask(transport.post(server.url(u"/report"_s), "{}", u"2.1 (45)"_s)), 500);
}

// Without the test's authority the certificate is not trusted: no answer.
TEST(QtNetworkCrashUploadTransport, anUntrustedServerGivesNoAnswer) {
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::https);
    server.serve(u"/report"_s, LoopbackHttpServer::Response{200, "ok", true, {}});
    QtNetworkCrashUploadTransport transport;
    EXPECT_EQ(runTask(transport.post(server.url(u"/report"_s), "{}", u"2.1 (45)"_s)), 0);
}

TEST(QtNetworkCrashUploadTransport, refusesAnythingButHttpsWithoutARequest) {
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::http);
    server.serve(u"/report"_s, LoopbackHttpServer::Response{200, "ok", true, {}});
    QtNetworkCrashUploadTransport transport;
    EXPECT_EQ(runTask(transport.post(server.url(u"/report"_s), "{}", u"2.1 (45)"_s)), 0);
    // The scheme is right but the host is empty, which is refused too.
    EXPECT_EQ(runTask(transport.post(QUrl(u"https:///report"_s), "{}", u"2.1 (45)"_s)), 0);
    // A result of 0 could also come from a failed exchange; the zero count shows that no request
    // reached the server.
    EXPECT_EQ(server.requestCount(u"/report"_s), 0);
}
