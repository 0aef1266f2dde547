/*
 * Drives QtNetworkUpdateTransport against an HTTP server on the loopback interface and checks
 * which addresses it accepts, how it follows redirects, how it hands a body to a sink and which
 * error it raises. The tests that fetch register their paths on the server first and then run the
 * transport's coroutine to its end with runTask, which gives the result or lets the
 * UpdateTransportError out. Where the number of requests matters, the server's own record is
 * compared too.
 */
#include "platform/update/QtNetworkUpdateTransport.h"

#include "platform/update/UpdateTransportError.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps what a download hands over and can refuse after a set amount, so that a test sees whether
// the transport obeys.
class RecordingSink final : public UpdateDownloadSink {
public:
    void expectedContentLength(quint64 length) override { announced = length; }
    bool receive(QByteArrayView chunk) override {
        // Looked at before refused is worked out anew, so the chunk that brings the refusal is not
        // counted, only those after it.
        if (refused)
            ++chunksAfterRefusal;
        received += chunk.toByteArray();
        // The chunk that crosses the limit is kept as well. With stopAfter = 1 a first chunk of
        // one byte is accepted, and one more byte makes the size 2 and refuses.
        refused = static_cast<quint64>(received.size()) > stopAfter;
        return !refused;
    }

    // Stays empty until a length is announced, which tells "no length" from a length of zero.
    std::optional<quint64> announced;
    QByteArray received;
    quint64 stopAfter = std::numeric_limits<quint64>::max();
    bool refused = false;
    int chunksAfterRefusal = 0;
};

// Turns the expected UpdateTransportError into its kind, so that one expectation can compare it. A
// task that succeeds ends in std::runtime_error, which fails the calling test; exceptions of other
// types pass through.
UpdateTransportError::Kind failureOf(QCoro::Task<QByteArray> task) {
    try {
        runTask(std::move(task));
    } catch (const UpdateTransportError& error) {
        return error.kind();
    }
    throw std::runtime_error("the request did not fail");
}

} // namespace

TEST(QtNetworkUpdateTransport, allowsOnlyHttpsOrPlainHttpToLoopback) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://updates.example.com/appcast.xml", true},
        {"http://127.0.0.1:8080/appcast.xml", true},
        {"http://127.8.9.10/appcast.xml", true},
        {"http://[::1]:8080/appcast.xml", true},
        {"http://updates.example.com/appcast.xml", false},
        // A name may resolve anywhere; only a loopback address is known to stay here.
        {"http://localhost/appcast.xml", false},
        {"http://192.0.2.1/appcast.xml", false},
        {"ftp://updates.example.com/appcast.xml", false},
        {"file:///tmp/appcast.xml", false},
        {"https:///appcast.xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(QtNetworkUpdateTransport::isAllowedUrl(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
}

TEST(QtNetworkUpdateTransport, fetchesTheFeedAndReportsHttpErrorsWithoutTheAddress) {
    LoopbackHttpServer server;
    server.serve(u"/appcast.xml"_s, QByteArray("<rss/>"));
    QtNetworkUpdateTransport transport;

    QUrl url = server.url(u"/appcast.xml?t=SECRET-DEVICE-ID&m=0&s=0"_s);
    EXPECT_EQ(runTask(transport.fetchFeed(url)), QByteArray("<rss/>"));
    // The query reaches the server as it was given; only the texts of an error have to leave it
    // out, as checked below.
    EXPECT_EQ(server.requests(), QStringList{u"/appcast.xml?t=SECRET-DEVICE-ID&m=0&s=0"_s});

    url = server.url(u"/missing.xml?t=SECRET-DEVICE-ID"_s);
    try {
        runTask(transport.fetchFeed(url));
        ADD_FAILURE() << "a 404 was accepted";
    } catch (const UpdateTransportError& error) {
        EXPECT_EQ(error.kind(), UpdateTransportError::Kind::httpStatus);
        EXPECT_EQ(error.httpStatus(), 404);
        EXPECT_FALSE(error.userText().contains(u"SECRET"_s));
        EXPECT_FALSE(error.logDetail().contains(u"SECRET"_s));
    }
}

TEST(QtNetworkUpdateTransport, refusesInsecureAddressesAndRedirectsToThem) {
    LoopbackHttpServer server;
    server.serve(u"/feed"_s, QByteArray("feed"));
    server.serve(u"/moved"_s, {302, {}, true, {{"Location", server.url(u"/feed"_s).toEncoded()}}});
    server.serve(u"/away"_s, {302, {}, true, {{"Location", "http://updates.example.com/feed"}}});
    QtNetworkUpdateTransport transport;

    // The kind is insecureUrl and not network, so the address itself was judged, not a failed
    // attempt to connect.
    EXPECT_EQ(failureOf(transport.fetchFeed(QUrl(u"http://192.0.2.1/appcast.xml"_s))),
              UpdateTransportError::Kind::insecureUrl);
    EXPECT_EQ(runTask(transport.fetchFeed(server.url(u"/moved"_s))), QByteArray("feed"));
    EXPECT_EQ(failureOf(transport.fetchFeed(server.url(u"/away"_s))), UpdateTransportError::Kind::insecureUrl);
    EXPECT_EQ(server.requestCount(u"/feed"_s), 1);

    // A relative address is followed from where it was given; a loop ends
    // after ten hops, each asked for once.
    server.serve(u"/relative"_s, {302, {}, true, {{"Location", "feed"}}});
    // The first request and ten followed redirects make the eleven requests counted below; the
    // redirect after those ends the fetch as a network error.
    server.serve(u"/loop"_s, {302, {}, true, {{"Location", "/loop"}}});
    EXPECT_EQ(runTask(transport.fetchFeed(server.url(u"/relative"_s))), QByteArray("feed"));
    EXPECT_EQ(failureOf(transport.fetchFeed(server.url(u"/loop"_s))), UpdateTransportError::Kind::network);
    EXPECT_EQ(server.requestCount(u"/loop"_s), 11);
}

TEST(QtNetworkUpdateTransport, streamsADownloadWithOrWithoutAnAnnouncedLength) {
    LoopbackHttpServer server;
    const QByteArray package(300 * 1024, 'p');
    server.serve(u"/with-length.deb"_s, package);
    // The false makes the server leave out the length, which the nullopt expectation below relies
    // on.
    server.serve(u"/without-length.deb"_s, {200, package, false, {}});
    QtNetworkUpdateTransport transport;

    RecordingSink withLength;
    runTask(transport.download(server.url(u"/with-length.deb"_s), withLength));
    EXPECT_EQ(withLength.announced, std::optional<quint64>(package.size()));
    EXPECT_EQ(withLength.received, package);

    RecordingSink withoutLength;
    runTask(transport.download(server.url(u"/without-length.deb"_s), withoutLength));
    EXPECT_EQ(withoutLength.announced, std::nullopt);
    EXPECT_EQ(withoutLength.received, package);
}

TEST(QtNetworkUpdateTransport, stopsWhenTheReceiverSaysSoAndNeverHandsOnAnErrorPage) {
    LoopbackHttpServer server;
    server.serve(u"/big.deb"_s, {200, QByteArray(2 * 1024 * 1024, 'b'), false, {}});
    server.serve(u"/gone.deb"_s, {410, QByteArray("gone for good"), true, {}});
    QtNetworkUpdateTransport transport;

    RecordingSink stopping;
    // A first chunk of two bytes or more already passes this limit and is refused.
    stopping.stopAfter = 1;
    try {
        runTask(transport.download(server.url(u"/big.deb"_s), stopping));
        ADD_FAILURE() << "the download went on";
    } catch (const UpdateTransportError& error) {
        EXPECT_EQ(error.kind(), UpdateTransportError::Kind::stopped);
    }
    // Loopback may hand over the whole body in one chunk; what matters is
    // that nothing more is read once the receiver refused.
    EXPECT_TRUE(stopping.refused);
    EXPECT_EQ(stopping.chunksAfterRefusal, 0);

    RecordingSink gone;
    try {
        runTask(transport.download(server.url(u"/gone.deb"_s), gone));
        ADD_FAILURE() << "a 410 was accepted";
    } catch (const UpdateTransportError& error) {
        EXPECT_EQ(error.httpStatus(), 410);
    }
    // This sink has no limit of its own, so an empty record means that the status was checked
    // before any of the body was handed on.
    EXPECT_TRUE(gone.received.isEmpty());
}
