/*
 * Drives LoopbackHttpServer from a blocking or event-loop client and compares what arrives with
 * what the server was told to send. Tests put content up first, then ask for it in one of two
 * ways: LoopbackTestClient goes through QNetworkAccessManager and reports what a real client
 * library makes of the answer, while loopbackTestExchange writes raw bytes to a socket and keeps
 * the answer as it came off the wire. Bodies come from a repeatable generator, so an expected
 * slice can be cut from the same array the server was given. The server's own counters and request
 * log are then checked against what the client saw. Tests share no server; each builds its own,
 * and clients and replies are declared after it so that they go first.
 */
#include "support/LoopbackHttpServer.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using Fault = LoopbackHttpServer::Fault;
using Resource = LoopbackHttpServer::Resource;
using Scheme = LoopbackHttpServer::Scheme;

namespace {

using LoopbackTestHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The double quotes are part of the entity tag, so this value can be used unchanged as the ETag
// served, as an If-Range header and as the expected header.
const QByteArray kLoopbackTestEtag = "\"v1\"";
const QByteArray kLoopbackTestLastModified = "Tue, 01 Jul 2025 10:00:00 GMT";

// Bytes that differ at every offset within a cycle far longer than any chunk,
// so a slice from the wrong place cannot pass for the right one.
QByteArray loopbackTestBytes(qsizetype size) {
    // Left uninitialized because the loop below writes every byte; a size of 0 gives an empty
    // array.
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift generator with a fixed start, so equal sizes give equal bytes in every run and a
    // shorter result is a prefix of a longer one. The start must not be 0: shifts and XORs of 0
    // stay 0, and every byte would be the same.
    quint32 x = 2463534242u;
    for (char& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Keeps the low eight bits of the 32-bit state; the full state carries on to the next
        // byte.
        byte = static_cast<char>(x);
    }
    // Callers keep this array as the expectation and cut ranges from it with mid() and left().
    return bytes;
}

::testing::AssertionResult loopbackSameBytes(const QByteArray& actual, const QByteArray& expected) {
    // Compared here rather than with EXPECT_EQ so that a mismatch in a body of megabytes prints
    // two sizes and an offset, not the contents.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // Stops at the end of the shorter array, so when one is a prefix of the other the offset is
    // the shorter length: 100 correct bytes of an expected 1000 report a first difference at 100.
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at " << at;
}

// A finished reply copied into plain values, which stay usable after the QNetworkReply is gone. A
// status of 0 means that no HTTP answer was received, as when the TLS handshake fails.
struct LoopbackTestReply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers;
};

// Call once per finished reply: readAll() takes the body out, so a second call would collect an
// empty one. Names are lower-cased for lookup.
LoopbackTestReply loopbackTestCollect(QNetworkReply& reply) {
    LoopbackTestReply collected;
    collected.error = reply.error();
    collected.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    collected.body = reply.readAll();
    for (const auto& [name, value] : reply.rawHeaderPairs())
        collected.headers.insert(name.toLower(), value);
    return collected;
}

// A QNetworkAccessManager client on the test thread. Given authorities, it
// trusts only those; without, it has the system's trust store.
class LoopbackTestClient {
public:
    // An empty list is not the same as no list: it replaces the default authorities with none, so
    // no certificate would be trusted, while std::nullopt leaves the default configuration as it
    // is.
    explicit LoopbackTestClient(std::optional<QList<QSslCertificate>> authorities) {
        m_tls = QSslConfiguration::defaultConfiguration();
        if (authorities)
            m_tls.setCaCertificates(*authorities);
    }

    // Returns at once with the request under way; it advances only while the test thread runs its
    // event loop, for example in spinUntil. The manager is the reply's parent, so the reply must
    // be destroyed before this client, or it would be deleted twice. Declaring the client first
    // ensures that.
    std::unique_ptr<QNetworkReply> start(const QUrl& url, const LoopbackTestHeaders& headers = {}) {
        QNetworkRequest request(url);
        request.setSslConfiguration(m_tls);
        // A redirect is handed back as the answer itself instead of being followed to another
        // host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        return std::unique_ptr<QNetworkReply>(m_manager.get(request));
    }

    // Runs the event loop until the reply finishes, whether well or badly. HTTP and TLS errors are
    // returned in the result for the test to judge; only a request that does not finish throws,
    // and the test framework reports that as a failure.
    LoopbackTestReply fetch(const QUrl& url, const LoopbackTestHeaders& headers = {}) {
        const std::unique_ptr<QNetworkReply> reply = start(url, headers);
        if (!spinUntil([&] { return reply->isFinished(); }))
            throw std::runtime_error("the request did not finish");
        return loopbackTestCollect(*reply);
    }

private:
    QNetworkAccessManager m_manager;
    QSslConfiguration m_tls;
};

// An answer as it was on the wire. The body is whatever followed the head, regardless of
// Content-Length, which lets a test see a body that is shorter or longer than declared.
struct LoopbackTestWire {
    QByteArray statusLine;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Sends `pieces` one write at a time over a blocking socket on the test
// thread and reads the answer off the wire until the server closes. Blocking
// here works only because the server runs on its own thread.
LoopbackTestWire loopbackTestExchange(const LoopbackHttpServer& server, const QList<QByteArray>& pieces) {
    std::unique_ptr<QTcpSocket> socket;
    // The server's own URL decides between TLS and plain TCP, so callers need not say which one
    // they test.
    if (server.url().scheme() == u"https"_s) {
        auto tls = std::make_unique<QSslSocket>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Must be set before connecting, since the handshake checks the certificate against this
        // configuration.
        configuration.setCaCertificates(server.certificateAuthorities());
        tls->setSslConfiguration(configuration);
        tls->connectToHostEncrypted(u"127.0.0.1"_s, server.url().port());
        if (!tls->waitForEncrypted(10'000))
            throw std::runtime_error("no TLS session with the server: " + tls->errorString().toStdString());
        socket = std::move(tls);
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(u"127.0.0.1"_s, server.url().port());
        if (!socket->waitForConnected(10'000))
            throw std::runtime_error("cannot connect to the server");
    }
    for (const QByteArray& piece : pieces) {
        socket->write(piece);
        // Empties the socket's write buffer before the next piece goes in, so that pieces are not
        // merged there into one write.
        while (socket->bytesToWrite() > 0)
            if (!socket->waitForBytesWritten(10'000))
                throw std::runtime_error("cannot send the request");
    }
    QByteArray received;
    // The wait fails once the server has closed the connection, or after ten seconds without new
    // data, and that ends the loop. There is no length to stop at, because the declared one may be
    // wrong on purpose.
    while (socket->waitForReadyRead(10'000))
        received += socket->readAll();
    // Picks up bytes that are still buffered when the last wait returns false.
    received += socket->readAll();

    LoopbackTestWire wire;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        throw std::runtime_error("the answer has no complete head");
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes
    // from the status line and from each value.
    const QList<QByteArray> lines = received.left(end).split('\n');
    wire.statusLine = lines.first().trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        wire.headers.insert(lines.at(i).left(colon).toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // Skips the four bytes of the blank-line separator; everything after them counts as body.
    wire.body = received.mid(end + 4);
    return wire;
}

LoopbackTestWire loopbackTestGet(const LoopbackHttpServer& server, const QByteArray& target,
                                 const QByteArray& extraHeaders = {}) {
    // Each line in `extraHeaders` must bring its own "\r\n", as in "Range: bytes=500-\r\n"; the
    // last "\r\n" here is the blank line that ends the head.
    return loopbackTestExchange(server, {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n"});
}

// A resource served from a file of `data` in `dir`.
Resource loopbackTestFileResource(const TempDir& dir, const QByteArray& data) {
    // The server reads this file while it answers, so `dir` has to outlive the server: tests
    // declare the TempDir first. The name is fixed, so a second call with the same directory
    // overwrites the first file.
    QFile file(dir.file(u"model.bin"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw std::runtime_error("cannot write the served file");
    Resource resource;
    // With `file` set, the resource's `data` stays empty and unused. No lastModified is given, so
    // the ETag is the only validator.
    resource.file = file.fileName();
    resource.etag = kLoopbackTestEtag;
    return resource;
}

// An in-memory resource with both validators, to which tests then add a fault or another tag.
Resource loopbackTestResource(const QByteArray& data) {
    Resource resource;
    resource.data = data;
    resource.etag = kLoopbackTestEtag;
    resource.lastModified = kLoopbackTestLastModified;
    return resource;
}

} // namespace

TEST(LoopbackHttpServer, servesTlsOnlyToAClientThatTrustsItsCertificate) {
    LoopbackHttpServer server(Scheme::https);
    const QByteArray data = loopbackTestBytes(70'000);
    server.serveResource(u"/model.bin"_s, loopbackTestResource(data));
    ASSERT_EQ(server.url(u"/model.bin"_s), QUrl(u"https://127.0.0.1:%1/model.bin"_s.arg(server.url().port())));
    // The client trusts exactly this one certificate, so success below cannot come from the
    // system's trust store.
    ASSERT_EQ(server.certificateAuthorities().size(), 1);

    LoopbackTestClient trusting(server.certificateAuthorities());
    const LoopbackTestReply trusted = trusting.fetch(server.url(u"/model.bin"_s));
    EXPECT_EQ(trusted.error, QNetworkReply::NoError);
    EXPECT_EQ(trusted.status, 200);
    EXPECT_TRUE(loopbackSameBytes(trusted.body, data));

    // Without authorities the client falls back on the default trust, which does not include the
    // test certificate.
    LoopbackTestClient stranger(std::nullopt);
    EXPECT_EQ(stranger.fetch(server.url(u"/model.bin"_s)).error, QNetworkReply::SslHandshakeFailedError);
    // Still 1, from the trusting client: the refused handshake ended before a request could be
    // sent and recorded.
    EXPECT_EQ(server.requestCount(u"/model.bin"_s), 1);

    QFile pem(server.certificatePath());
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    // The file and the in-memory list must hold the same certificate, since a child process can
    // only be given the file.
    EXPECT_EQ(QSslCertificate::fromData(pem.readAll(), QSsl::Pem), server.certificateAuthorities());
}

// A child process trusts the PEM file; the test thread blocks on it the
// whole time, which the server must not notice.
TEST(LoopbackHttpServer, servesAChildProcessThatTrustsTheCertificateFile) {
    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl.isEmpty()) {
        // On a developer's machine a missing curl skips the test; with CI set it fails, so that
        // the check cannot silently drop out there.
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "curl is not installed";
        GTEST_SKIP() << "curl is not installed";
    }
    LoopbackHttpServer server(Scheme::https);
    const QByteArray data = loopbackTestBytes(600'000);
    server.serveResource(u"/model.bin"_s, loopbackTestResource(data));

    QProcess process;
    // --fail turns an HTTP error status into a non-zero exit code, and --noproxy with "*" keeps
    // proxy settings in the environment from diverting the loopback request.
    process.start(curl, {u"--silent"_s, u"--show-error"_s, u"--fail"_s, u"--noproxy"_s, u"*"_s, u"--cacert"_s,
                         server.certificatePath(), server.url(u"/model.bin"_s).toString()});
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(loopbackSameBytes(process.readAllStandardOutput(), data));
}

TEST(LoopbackHttpServer, answersRangesAsTheValidatorsAllow) {
    const QByteArray data = loopbackTestBytes(1000);
    // `from` and `length` name the slice of `data` expected as the body. They are written out by
    // hand instead of being worked out from the Range header, which would repeat the logic under
    // test.
    struct Case {
        const char* name;
        QByteArray etag;
        LoopbackTestHeaders request;
        int status;
        std::optional<QByteArray> contentRange;
        qsizetype from;
        qsizetype length;
    };
    // Against 1000 bytes the last valid offset is 999. "bytes=990-5000" is therefore cut to
    // 990-999, ten bytes, and "bytes=999-" still yields one byte, while "bytes=1000-" has nothing
    // left and gets 416. A range that is not understood, or whose If-Range does not match, gets
    // the full 200 instead of an error. The weak tag fails even though both sides carry identical
    // text, because a partial body needs a strong match.
    const Case cases[] = {
        {"no range", kLoopbackTestEtag, {}, 200, std::nullopt, 0, 1000},
        {"open-ended", kLoopbackTestEtag, {{"Range", "bytes=400-"}}, 206, "bytes 400-999/1000", 400, 600},
        {"bounded", kLoopbackTestEtag, {{"Range", "bytes=400-499"}}, 206, "bytes 400-499/1000", 400, 100},
        {"past the end clamped", kLoopbackTestEtag, {{"Range", "bytes=990-5000"}}, 206, "bytes 990-999/1000", 990,
         10},
        {"last byte", kLoopbackTestEtag, {{"Range", "bytes=999-"}}, 206, "bytes 999-999/1000", 999, 1},
        {"If-Range etag matches", kLoopbackTestEtag, {{"Range", "bytes=400-"}, {"If-Range", kLoopbackTestEtag}},
         206, "bytes 400-999/1000", 400, 600},
        {"If-Range date matches", kLoopbackTestEtag,
         {{"Range", "bytes=400-"}, {"If-Range", kLoopbackTestLastModified}}, 206, "bytes 400-999/1000", 400, 600},
        {"If-Range etag differs", kLoopbackTestEtag, {{"Range", "bytes=400-"}, {"If-Range", "\"v0\""}}, 200,
         std::nullopt, 0, 1000},
        {"If-Range weak etag never matches", "W/\"v1\"", {{"Range", "bytes=400-"}, {"If-Range", "W/\"v1\""}}, 200,
         std::nullopt, 0, 1000},
        {"at the end", kLoopbackTestEtag, {{"Range", "bytes=1000-"}}, 416, "bytes */1000", 0, 0},
        {"beyond the end", kLoopbackTestEtag, {{"Range", "bytes=5000-"}, {"If-Range", kLoopbackTestEtag}}, 416,
         "bytes */1000", 0, 0},
        {"suffix form ignored", kLoopbackTestEtag, {{"Range", "bytes=-100"}}, 200, std::nullopt, 0, 1000},
        {"backwards ignored", kLoopbackTestEtag, {{"Range", "bytes=500-400"}}, 200, std::nullopt, 0, 1000},
        {"other unit ignored", kLoopbackTestEtag, {{"Range", "items=400-"}}, 200, std::nullopt, 0, 1000},
    };
    LoopbackHttpServer server(Scheme::https);
    LoopbackTestClient client(server.certificateAuthorities());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resource resource = loopbackTestResource(data);
        resource.etag = c.etag;
        // Replaces the previous case's resource on the same path, so one server and one
        // certificate serve the whole table.
        server.serveResource(u"/model.bin"_s, resource);

        const LoopbackTestReply reply = client.fetch(server.url(u"/model.bin"_s), c.request);
        EXPECT_EQ(reply.status, c.status);
        // A missing header and an expected std::nullopt both become an empty array here, so a full
        // answer passes only without a Content-Range value.
        EXPECT_EQ(reply.headers.value("content-range"), c.contentRange.value_or(QByteArray()));
        EXPECT_EQ(reply.headers.value("content-length"), QByteArray::number(c.length));
        // The validators are expected with every status in the table, 416 included.
        EXPECT_EQ(reply.headers.value("etag"), c.etag);
        EXPECT_EQ(reply.headers.value("last-modified"), kLoopbackTestLastModified);
        // For the 416 cases the slice is mid(0, 0), so the body must be empty.
        EXPECT_TRUE(loopbackSameBytes(reply.body, data.mid(c.from, c.length)));
    }
}

TEST(LoopbackHttpServer, streamsAFileBodyAndServesWhatWasPutUpLast) {
    TempDir dir;
    // Not a whole number of read chunks, so the last short read counts.
    const QByteArray data = loopbackTestBytes(3 * 1024 * 1024 + 12'345);
    LoopbackHttpServer server(Scheme::https);
    // The file's 3,158,073 bytes are streamed from disk, unlike the in-memory bodies used in most
    // other tests.
    server.serveResource(u"/model.bin"_s, loopbackTestFileResource(dir, data));
    LoopbackTestClient client(server.certificateAuthorities());

    const LoopbackTestReply whole = client.fetch(server.url(u"/model.bin"_s));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(loopbackSameBytes(whole.body, data));
    // Counts body bytes alone; the head and the TLS overhead would make it larger than the file.
    EXPECT_EQ(server.bodyBytesSent(u"/model.bin"_s), data.size());

    // Starts at an odd offset well inside the file, so the server must seek there and send the
    // remaining 2,158,072 bytes.
    const LoopbackTestReply tail =
        client.fetch(server.url(u"/model.bin"_s), {{"Range", "bytes=1000001-"}, {"If-Range", kLoopbackTestEtag}});
    EXPECT_EQ(tail.status, 206);
    EXPECT_TRUE(loopbackSameBytes(tail.body, data.mid(1'000'001)));

    // The new resource has no file set, so the answer switches from disk to memory; a leftover of
    // the old one would show up as the wrong body.
    server.serveResource(u"/model.bin"_s, loopbackTestResource("replaced"));
    EXPECT_EQ(client.fetch(server.url(u"/model.bin"_s)).body, QByteArray("replaced"));
}

// A body after the head of a HEAD answer would be read as the next answer
// by a client that keeps the connection.
TEST(LoopbackHttpServer, answersHeadWithTheHeadOfAGetAndNoBody) {
    TempDir dir;
    const QByteArray data = loopbackTestBytes(300'000);
    LoopbackHttpServer server(Scheme::https);
    server.serveResource(u"/model.bin"_s, loopbackTestFileResource(dir, data));
    // Has neither data nor file: the fault's status and body make up the whole answer.
    Resource redirect;
    redirect.fault.status = 302;
    redirect.fault.body = "Found.";
    redirect.fault.headers = {{"Location", "https://elsewhere.example/model.bin"}, {"X-Linked-Size", "300000"}};
    server.serveResource(u"/moved.bin"_s, redirect);

    // Covers both sources of a head, served content and a faulted status with a body of its own.
    for (const char* target : {"/model.bin", "/moved.bin"}) {
        SCOPED_TRACE(target);
        const LoopbackTestWire get = loopbackTestGet(server, target);
        const LoopbackTestWire head = loopbackTestExchange(
            server, {"HEAD " + QByteArray(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
        EXPECT_EQ(head.statusLine, get.statusLine);
        // Compares the complete header sets, so the HEAD answer must declare the length of the
        // body it leaves out, 300000 for the file.
        EXPECT_EQ(head.headers, get.headers);
        // Guards the comparison: if GET had no body either, an empty HEAD body would prove
        // nothing.
        EXPECT_FALSE(get.body.isEmpty());
        EXPECT_TRUE(head.body.isEmpty()) << head.body.size() << " body bytes";
    }
    // Requests are logged in the order GET, HEAD for each target, so index 1 is the HEAD of the
    // first one.
    EXPECT_EQ(server.receivedRequests().at(1).method, QByteArray("HEAD"));
}

// Read off the wire, where a client library would hide what was sent.
TEST(LoopbackHttpServer, shapesAnAnswerAsItsFaultSays) {
    const QByteArray data = loopbackTestBytes(1000);
    // One fault, the request it meets and the exact answer expected. Headers that are not listed
    // are not checked, apart from Connection.
    struct Case {
        const char* name;
        Fault fault;
        QByteArray requestHeaders;
        QByteArray statusLine;
        // Absent values are headers that must not be sent.
        QList<std::pair<QByteArray, std::optional<QByteArray>>> headers;
        // Used twice: for the bytes received, and its size for the server's own count.
        QByteArray body;
    };
    // A cut or overrun body keeps its honest declared length: "truncated range" announces 500
    // bytes and sends 10, "overrun" announces 1000 and sends 1050. A status fault replaces the
    // content, so the Range request in the 412 case gets no Content-Range and a length of 7, that
    // of "changed". Overriding one header leaves the others alone: declaring 2000 does not alter
    // "bytes 900-999/1000". The slow case sends 300, 300, 300 and 100 bytes, and must still arrive
    // whole.
    const Case cases[] = {
        {"truncated", {.closeAfterBodyBytes = 100}, {}, "HTTP/1.1 200 OK", {{"content-length", "1000"}},
         data.left(100)},
        {"truncated range",
         {.closeAfterBodyBytes = 10},
         "Range: bytes=500-\r\n",
         "HTTP/1.1 206 Partial Content",
         {{"content-length", "500"}, {"content-range", "bytes 500-999/1000"}},
         data.mid(500, 10)},
        {"overrun", {.extraBodyBytes = 50}, {}, "HTTP/1.1 200 OK", {{"content-length", "1000"}},
         data + QByteArray(50, '#')},
        {"precondition failed keeps the validators",
         {.status = 412, .body = "changed"},
         "Range: bytes=500-\r\n",
         "HTTP/1.1 412 Precondition Failed",
         {{"content-length", "7"},
          {"content-range", std::nullopt},
          {"etag", kLoopbackTestEtag},
          {"last-modified", kLoopbackTestLastModified}},
         "changed"},
        {"server error without an etag",
         {.status = 500, .etag = LoopbackHttpServer::omitted},
         {},
         "HTTP/1.1 500 Internal Server Error",
         {{"content-length", "0"}, {"etag", std::nullopt}, {"last-modified", kLoopbackTestLastModified}},
         {}},
        {"rewritten head",
         {.statusLine = "HTTP/1.1 200 Fine",
          .contentLength = LoopbackHttpServer::omitted,
          .contentRange = "bytes 0-9/20",
          .etag = "\"other\"",
          .lastModified = LoopbackHttpServer::omitted,
          .headers = {{"Location", "https://127.0.0.1/elsewhere"}}},
         {},
         "HTTP/1.1 200 Fine",
         {{"content-length", std::nullopt},
          {"content-range", "bytes 0-9/20"},
          {"etag", "\"other\""},
          {"last-modified", std::nullopt},
          {"location", "https://127.0.0.1/elsewhere"}},
         data},
        {"declared longer than sent",
         {.contentLength = 2000},
         "Range: bytes=900-\r\n",
         "HTTP/1.1 206 Partial Content",
         {{"content-length", "2000"}, {"content-range", "bytes 900-999/1000"}},
         data.mid(900)},
        {"slow", {.chunkDelay = std::chrono::milliseconds(2), .chunkBytes = 300}, {}, "HTTP/1.1 200 OK",
         {{"content-length", "1000"}}, data},
    };
    // Faults act on the connection itself, so the full table runs over plain TCP and again over
    // TLS.
    for (const Scheme scheme : {Scheme::http, Scheme::https}) {
        LoopbackHttpServer server(scheme);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scheme == Scheme::https ? " over TLS" : ""));
            Resource resource = loopbackTestResource(data);
            resource.fault = c.fault;
            server.serveResource(u"/model.bin"_s, resource);

            const LoopbackTestWire wire = loopbackTestGet(server, "/model.bin", c.requestHeaders);
            EXPECT_EQ(wire.statusLine, c.statusLine);
            for (const auto& [name, value] : c.headers) {
                SCOPED_TRACE(name.toStdString());
                // Checks presence in both directions: a header marked std::nullopt fails the test
                // if it is sent, even with an empty value.
                EXPECT_EQ(wire.headers.contains(name), value.has_value());
                if (value) {
                    EXPECT_EQ(wire.headers.value(name), *value);
                }
            }
            EXPECT_EQ(wire.headers.value("connection"), QByteArray("close"));
            EXPECT_TRUE(loopbackSameBytes(wire.body, c.body));
            // The count follows what was really sent, not what was declared: 100 for "truncated",
            // and 1050 for "overrun", whose extra bytes are included.
            EXPECT_EQ(server.bodyBytesSent(u"/model.bin"_s), c.body.size());
        }
    }
}

TEST(LoopbackHttpServer, scriptedFaultsMeetTheNextRequestsInOrder) {
    LoopbackHttpServer server;
    const QByteArray data = loopbackTestBytes(1000);
    Resource resource = loopbackTestResource(data);
    // Marks answers that use the resource's own fault: they end in five '#' bytes.
    resource.fault.extraBodyBytes = 5;
    server.serveResource(u"/model.bin"_s, resource);
    // Scripted faults queue up per path, so the one for /missing.bin is not used up by requests
    // for /model.bin.
    server.scriptNext(u"/model.bin"_s, {.status = 503});
    server.scriptNext(u"/model.bin"_s, {.closeAfterBodyBytes = 10});
    server.scriptNext(u"/missing.bin"_s, {.closeAfterBodyBytes = 3});

    // The differing queries do not matter for the match: all three requests meet the script and
    // the resource of "/model.bin".
    EXPECT_EQ(loopbackTestGet(server, "/model.bin?attempt=1").statusLine,
              QByteArray("HTTP/1.1 503 Service Unavailable"));
    // Ten bytes and no "#####": a scripted fault takes the place of the resource's fault, and the
    // two are not combined.
    EXPECT_TRUE(loopbackSameBytes(loopbackTestGet(server, "/model.bin?attempt=2").body, data.left(10)));
    // The resource's own fault is back once the script has run out.
    EXPECT_TRUE(loopbackSameBytes(loopbackTestGet(server, "/model.bin?attempt=3").body, data + "#####"));

    // Nothing is served here, yet the scripted fault still shapes the 404 answer and cuts its body
    // "not found" after three bytes.
    const LoopbackTestWire missing = loopbackTestGet(server, "/missing.bin");
    EXPECT_EQ(missing.statusLine, QByteArray("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(missing.body, QByteArray("not"));
    EXPECT_EQ(loopbackTestGet(server, "/missing.bin").body, QByteArray("not found"));
}

TEST(LoopbackHttpServer, holdsAStalledBodyUntilReleased) {
    LoopbackHttpServer server(Scheme::https);
    const QByteArray data = loopbackTestBytes(2 * 1024 * 1024);
    Resource resource = loopbackTestResource(data);
    resource.fault.stallAfterBodyBytes = 300'000;
    server.serveResource(u"/model.bin"_s, resource);
    LoopbackTestClient client(server.certificateAuthorities());

    const std::unique_ptr<QNetworkReply> reply = client.start(server.url(u"/model.bin"_s));
    // Returns once the client holds the bytes up to the stall; the exact comparison that follows
    // shows that nothing beyond it was sent.
    ASSERT_TRUE(spinUntil([&] { return reply->bytesAvailable() >= 300'000; }));
    EXPECT_EQ(reply->bytesAvailable(), 300'000);
    EXPECT_EQ(server.bodyBytesSent(u"/model.bin"_s), 300'000);
    EXPECT_FALSE(reply->isFinished());
    EXPECT_EQ(server.openConnectionCount(), 1);

    // Called while the body is known to be held, so the rest can only arrive because of this call.
    server.releaseStalls();
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    const LoopbackTestReply released = loopbackTestCollect(*reply);
    EXPECT_EQ(released.error, QNetworkReply::NoError);
    EXPECT_TRUE(loopbackSameBytes(released.body, data));
    // Waits instead of checking once, because the server closes the connection on its own thread
    // and the client may finish first.
    EXPECT_TRUE(spinUntil([&] { return server.openConnectionCount() == 0; }));

    // Released once, the resource's stall still holds the next request.
    const std::unique_ptr<QNetworkReply> again = client.start(server.url(u"/model.bin"_s));
    // The finished first answer left this count at the full 2,097,152 bytes, so a value of 300'000
    // must belong to the second request.
    ASSERT_TRUE(spinUntil([&] { return server.bodyBytesSent(u"/model.bin"_s) == 300'000; }));
    EXPECT_FALSE(again->isFinished());
}

TEST(LoopbackHttpServer, letsGoOfConnectionsTheClientAbandonsAndClosesTheRestWhenDestroyed) {
    // Held by pointer so that the test can destroy the server while a client is still connected.
    auto server = std::make_unique<LoopbackHttpServer>(Scheme::https);
    // Large enough that socket buffers cannot swallow the whole body once the client stops
    // reading.
    const QByteArray data = loopbackTestBytes(32 * 1024 * 1024);
    server->serveResource(u"/streaming.bin"_s, loopbackTestResource(data));
    Resource stalling = loopbackTestResource(data);
    stalling.fault.stallAfterBodyBytes = 1000;
    server->serveResource(u"/stalling.bin"_s, stalling);
    LoopbackTestClient client(server->certificateAuthorities());

    for (const QString& path : {u"/streaming.bin"_s, u"/stalling.bin"_s}) {
        SCOPED_TRACE(path.toStdString());
        const std::unique_ptr<QNetworkReply> reply = client.start(server->url(path));
        // A client that stops reading, so the server is mid-body when it leaves.
        reply->setReadBufferSize(64 * 1024);
        // Waits until the body has started, so that abort() hits a connection in use and not one
        // still being set up.
        ASSERT_TRUE(spinUntil([&] { return reply->bytesAvailable() >= 1000; }));
        reply->abort();
        // One path is blocked by a full socket and the other by a stall; in both states the server
        // must notice that the client has gone.
        EXPECT_TRUE(spinUntil([&] { return server->openConnectionCount() == 0; }));
        // Shows that the connection was dropped midway and not because the whole body had been
        // sent.
        EXPECT_LT(server->bodyBytesSent(path), data.size());
    }

    const std::unique_ptr<QNetworkReply> held = client.start(server->url(u"/stalling.bin"_s));
    ASSERT_TRUE(spinUntil([&] { return held->bytesAvailable() >= 1000; }));
    // The destructor joins the server's thread, so it must close the stalled connection itself;
    // waiting for the stall to end would hang the test here.
    server.reset();
    ASSERT_TRUE(spinUntil([&] { return held->isFinished(); }));
    // The client was promised 32 MiB and got 1000 bytes, so the close has to surface as an error
    // and not as a complete download.
    EXPECT_NE(held->error(), QNetworkReply::NoError);
}

TEST(LoopbackHttpServer, recordsRequestsWithLowerCasedHeaderNames) {
    LoopbackHttpServer server;
    ASSERT_EQ(server.url(u"/a"_s).scheme(), u"http"_s);
    server.serve(u"/a"_s, QByteArray("a"));

    // The head arrives in pieces that split a name and the final blank line.
    const LoopbackTestWire wire =
        loopbackTestExchange(server, {"GET /a?x=1 HTTP/1.1\r\nHo", "st: 127.0.0.1\r\nX-Probe: One\r\nX-PROBE: two\r",
                                      "\n\r", "\n"});
    // The blank line came as "\r", "\n\r" and "\n" in three writes, so an answer shows that the
    // server joins the pieces before it looks for the end of the head.
    EXPECT_EQ(wire.body, QByteArray("a"));
    LoopbackTestClient client(std::nullopt);
    // A path with nothing behind it is answered with 404 but still recorded, as the next checks
    // rely on.
    EXPECT_EQ(client.fetch(server.url(u"/b"_s), {{"X-Client", "murmur"}}).status, 404);

    const QList<LoopbackHttpServer::ReceivedRequest> received = server.receivedRequests();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.at(0).method, QByteArray("GET"));
    EXPECT_EQ(received.at(0).target, u"/a?x=1"_s);
    EXPECT_EQ(received.at(0).headers.value("host"), QByteArray("127.0.0.1"));
    // The two spellings count as one field, with the values joined in the order sent and their
    // case kept.
    EXPECT_EQ(received.at(0).headers.value("x-probe"), QByteArray("One, two"));
    EXPECT_EQ(received.at(1).headers.value("x-client"), QByteArray("murmur"));
    // The log keeps the query, while requestCount below takes the bare path: "/a?x=1" counts as a
    // request of "/a".
    EXPECT_EQ(server.requests(), (QStringList{u"/a?x=1"_s, u"/b"_s}));
    EXPECT_EQ(server.requestCount(u"/a"_s), 1);
}
