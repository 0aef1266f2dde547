#include "api/server/LocalApiConnection.h"

#include "LocalApiServerHarness.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString errorCode(const QJsonObject& reply) {
    return reply.value(u"error"_s).toObject().value(u"code"_s).toString();
}
QString errorMessage(const QJsonObject& reply) {
    return reply.value(u"error"_s).toObject().value(u"message"_s).toString();
}

QList<qint64> sorted(QList<qint64> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class LocalApiConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<ServerUnderTest>(m_dir.path() + u"/murmurscribe"_s, true);
        m_server->control->setRequestHandler(&m_handler);
        m_server->control->configure();
        ASSERT_TRUE(spinUntil([&] { return m_log.contains(m_server->listeningLine()); }));
    }
    void TearDown() override { m_server->control->shutdown(); }

    QByteArray request(qint64 id) const { return m_server->request(id); }
    std::unique_ptr<RawClient> connect() const { return std::make_unique<RawClient>(m_server->socketPath()); }

    TempDir m_dir;
    LogCapture m_log;
    FakeRequestHandler m_handler;
    std::unique_ptr<ServerUnderTest> m_server;
};

// Only a line feed ends a request: several may share a write, one may come
// in pieces, and an empty line is no request at all.
TEST_F(LocalApiConnectionTest, answersEachLineOnceWhenItsLineFeedArrives) {
    const auto client = connect();
    ASSERT_TRUE(client->send(request(1) + request(2)));
    EXPECT_EQ(sorted(client->idsUntil({1, 2})), (QList<qint64>{1, 2}));

    const QByteArray split = request(3);
    ASSERT_TRUE(client->send("\n\n"));
    ASSERT_TRUE(client->send(split.first(10)));
    ASSERT_TRUE(client->send(split.sliced(10, 15)));
    ASSERT_TRUE(client->send(split.sliced(25) + request(4)));
    // A piece or an empty line answered on its own would have come first.
    EXPECT_EQ(sorted(client->idsUntil({3, 4})), (QList<qint64>{3, 4}));
    EXPECT_EQ(m_handler.seenIds, (QList<qint64>{1, 2, 3, 4}));
}

// A line that is no request for this instance is answered on the server's
// thread and reaches no handler; the connection then serves the next line.
TEST_F(LocalApiConnectionTest, answersLinesThatAreNoRequestForThisInstanceAndStaysUsable) {
    struct Case {
        QByteArray line;
        qint64 id;
        QString code;
        QString message;
    };
    const QString stale = u"Serving instance changed; refresh discovery and retry"_s;
    const Case cases[] = {
        {"not json\n", 0, u"bad_request"_s, u"Malformed request"_s},
        {"[1,2]\n", 0, u"bad_request"_s, u"Malformed request"_s},
        {R"({"id":5,"method":"status"})" "\n", 0, u"bad_request"_s, u"Malformed request"_s},
        {R"({"id":"5","method":"status","instanceNonce":"x"})" "\n", 0, u"bad_request"_s, u"Malformed request"_s},
        {requestLine(9, u"7C1D4C8E-0000-4000-8000-000000000000"_s), 9, u"not_ready"_s, stale},
        {requestLine(8, m_server->instance.instanceNonce.toLower()), 8, u"not_ready"_s, stale},
        {requestLine(7, QString()), 7, u"not_ready"_s, stale},
    };
    const auto client = connect();
    qint64 next = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ASSERT_TRUE(client->send(c.line));
        const std::optional<QJsonObject> reply = client->nextReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value(u"id"_s).toInteger(-1), c.id);
        EXPECT_FALSE(reply->value(u"ok"_s).toBool(true));
        EXPECT_EQ(errorCode(*reply), c.code);
        EXPECT_EQ(errorMessage(*reply), c.message);
        ASSERT_TRUE(client->send(request(next)));
        EXPECT_EQ(client->idsUntil({next}), (QList<qint64>{next}));
        ++next;
    }
    EXPECT_EQ(m_handler.seenIds, (QList<qint64>{100, 101, 102, 103, 104, 105, 106}));
}

TEST_F(LocalApiConnectionTest, answersShuttingDownWhileNoHandlerIsSet) {
    m_server->control->setRequestHandler(nullptr);
    const auto client = connect();
    ASSERT_TRUE(client->send(request(42)));
    const std::optional<QJsonObject> reply = client->nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value(u"id"_s).toInteger(), 42);
    EXPECT_EQ(errorCode(*reply), u"internal"_s);
    EXPECT_EQ(errorMessage(*reply), u"App is shutting down"_s);
    EXPECT_TRUE(m_handler.seenIds.isEmpty());
}

TEST_F(LocalApiConnectionTest, closesAtEndOfInputAndDropsTheReplyStillBeingMade) {
    m_handler.holdReplies = true;
    const auto client = connect();
    ASSERT_TRUE(client->send(request(1)));
    client->shutdownWriting();
    ASSERT_TRUE(spinUntil([&] { return m_handler.heldCount() == 1; }));
    ASSERT_TRUE(client->waitForEnd());
    EXPECT_EQ(client->bytesRead(), 0);
    ASSERT_TRUE(m_handler.release(1));

    m_handler.holdReplies = false;
    const auto other = connect();
    ASSERT_TRUE(other->send(request(2)));
    EXPECT_EQ(other->idsUntil({2}), (QList<qint64>{2}));
}

TEST_F(LocalApiConnectionTest, writesRepliesInTheOrderTheirHandlingEnds) {
    m_handler.holdReplies = true;
    const auto client = connect();
    ASSERT_TRUE(client->send(request(1) + request(2) + request(3)));
    ASSERT_TRUE(spinUntil([&] { return m_handler.heldCount() == 3; }));
    QList<qint64> arrived;
    for (const qint64 id : {2, 3, 1}) {
        ASSERT_TRUE(m_handler.release(id));
        arrived += client->idsUntil({id});
    }
    EXPECT_EQ(arrived, (QList<qint64>{2, 3, 1}));
}

TEST_F(LocalApiConnectionTest, servesSixteenClientsAtOnceEachWithItsOwnReplies) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 16; ++i)
        clients.push_back(connect());
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(clients[i]->send(request(i * 100 + 1) + request(i * 100 + 2)));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sorted(clients[i]->idsUntil({i * 100 + 1, i * 100 + 2})), (QList<qint64>{i * 100 + 1, i * 100 + 2}));
    }
    EXPECT_EQ(m_handler.seenIds.size(), 32);
}

// A client cannot make the program hold more of its requests than the
// limit: the line after it waits in the buffer, unread, until a reply
// comes back.
TEST_F(LocalApiConnectionTest, readsNoFurtherLineWhileThirtyTwoOfItsRequestsAreHandled) {
    m_handler.holdReplies = true;
    const int limit = LocalApiConnection::kMaximumInFlight;
    QByteArray lines;
    for (int id = 1; id <= limit + 1; ++id)
        lines += request(id);
    // Answered at once if it were read.
    lines += "not json\n";
    const auto client = connect();
    ASSERT_TRUE(client->send(lines));
    ASSERT_TRUE(spinUntil([&] { return m_handler.heldCount() == limit; }));

    ASSERT_TRUE(client->waitUntilAllRead());
    ASSERT_TRUE(client->send("more"));

    // Two requests of another connection, each sent once the one before
    // was handled: the second is read after everything the server did with
    // the first connection's bytes.
    const auto other = connect();
    for (const qint64 id : {1000, 1001}) {
        ASSERT_TRUE(other->send(request(id)));
        ASSERT_TRUE(spinUntil([&] { return m_handler.seenIds.contains(id); }));
    }
    EXPECT_EQ(m_handler.heldCount(), limit + 2);
    EXPECT_FALSE(m_handler.seenIds.contains(limit + 1));
    EXPECT_FALSE(client->hasBytesWaiting());
    EXPECT_TRUE(client->hasUnreadOutput());

    m_handler.holdReplies = false;
    ASSERT_TRUE(m_handler.release(5));
    const std::optional<QJsonObject> first = client->nextReply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value(u"id"_s).toInteger(), 5);
    // The held line and the one behind it now follow.
    QList<qint64> rest = client->idsUntil({limit + 1, 0});
    EXPECT_EQ(sorted(rest), (QList<qint64>{0, limit + 1}));
}

// 32 MiB of unterminated input are still one possible line; one byte more
// closes the connection without an answer.
TEST_F(LocalApiConnectionTest, closesOnlyWhenMoreThanThirtyTwoMebibytesComeWithoutALineFeed) {
    struct Case {
        qsizetype bytes;
        bool closes;
    };
    const Case cases[] = {
        {LocalApiConnection::kMaximumUnterminatedBytes, false},
        {LocalApiConnection::kMaximumUnterminatedBytes + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto client = connect();
        ASSERT_TRUE(client->send(QByteArray(c.bytes, 'x')));
        if (c.closes) {
            EXPECT_TRUE(client->waitForEnd());
            EXPECT_EQ(client->bytesRead(), 0);
            continue;
        }
        // All of it in the server's buffer before the line feed comes.
        ASSERT_TRUE(client->waitUntilAllRead());
        ASSERT_TRUE(client->send("\n"));
        const std::optional<QJsonObject> reply = client->nextReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(errorMessage(*reply), u"Malformed request"_s);
        EXPECT_FALSE(client->peerHasClosed());
    }
}

// Every connection's unterminated input counts against one budget for the
// whole server: the connection whose bytes would pass it is told so and
// closed, the ones within it keep their lines, and a line that completes
// gives its bytes back to the budget.
TEST_F(LocalApiConnectionTest, refusesTheConnectionThatWouldPassTheInputBudgetOfAllConnections) {
    constexpr qsizetype kEach = LocalApiConnection::kMaximumUnterminatedBytes;
    static_assert(LocalApiConnection::kMaximumInputBytesOfAllConnections == 2 * kEach);
    const QByteArray filler(kEach, 'x');
    const auto first = connect();
    const auto second = connect();
    for (RawClient* client : {first.get(), second.get()}) {
        ASSERT_TRUE(client->send(filler));
        ASSERT_TRUE(client->waitUntilAllRead());
    }

    const auto third = connect();
    ASSERT_TRUE(third->send("x"));
    const std::optional<QJsonObject> refusal = third->nextReply();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->value(u"id"_s).toInteger(-1), 0);
    EXPECT_EQ(errorCode(*refusal), u"not_ready"_s);
    EXPECT_EQ(errorMessage(*refusal), u"The local API holds too much unfinished input; try again later"_s);
    EXPECT_TRUE(third->waitForEnd());

    for (RawClient* client : {first.get(), second.get()}) {
        EXPECT_FALSE(client->peerHasClosed());
        ASSERT_TRUE(client->send("\n"));
        const std::optional<QJsonObject> reply = client->nextReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(errorMessage(*reply), u"Malformed request"_s);
    }
    ASSERT_TRUE(first->send(request(1)));
    EXPECT_EQ(first->idsUntil({1}), (QList<qint64>{1}));
    const auto later = connect();
    ASSERT_TRUE(later->send(filler));
    ASSERT_TRUE(later->waitUntilAllRead());
    ASSERT_TRUE(later->send("\n" + request(2)));
    EXPECT_EQ(later->idsUntil({2}), (QList<qint64>{0, 2}));
}

// A client that never reads is closed once more than 64 MiB of its replies
// wait to be written; another client is served all the while.
TEST_F(LocalApiConnectionTest, closesAClientThatLeavesMoreThanSixtyFourMebibytesUnread) {
    constexpr qsizetype kReplyBytes = 1 << 20;
    m_handler.result = [](const LocalApiRequest&) {
        return QJsonObject{{u"pad"_s, QString(kReplyBytes - 64, u'p')}};
    };
    const qsizetype fitting = LocalApiConnection::kMaximumPendingBytes / kReplyBytes - 1;
    const auto reader = connect();
    const auto idle = connect();
    QByteArray lines;
    for (qint64 id = 1; id <= fitting; ++id)
        lines += request(id);
    ASSERT_TRUE(idle->send(lines));
    ASSERT_TRUE(spinUntil([&] { return m_handler.seenIds.size() == fitting; }));
    // The reader's request and reply come after all of the idle client's
    // replies were queued.
    ASSERT_TRUE(reader->send(request(1000)));
    EXPECT_EQ(reader->idsUntil({1000}), (QList<qint64>{1000}));
    EXPECT_FALSE(idle->peerHasClosed());

    ASSERT_TRUE(idle->send(request(fitting + 1) + request(fitting + 2) + request(fitting + 3)));
    ASSERT_TRUE(spinUntil([&] { return idle->peerHasClosed(); }));
    ASSERT_TRUE(reader->send(request(1001)));
    EXPECT_EQ(reader->idsUntil({1001}), (QList<qint64>{1001}));
    EXPECT_TRUE(idle->waitForEnd());
}
