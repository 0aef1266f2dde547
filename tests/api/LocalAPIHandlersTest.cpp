/*
 * Drives the request dispatcher with whole request lines and checks the reply to each. A line is
 * first read as a request, then offered to the recording relay, then refused if the app state is
 * missing, and only then looked up by method name in the host's route table. A route's result or
 * exception becomes a reply that carries the request's id. The fixture joins the handlers to a
 * fake host and a fake relay whose public fields the tests change between requests.
 */
#include "api/LocalAPIHandlers.h"
#include "api/LocalApiHost.h"
#include "api/LocalApiRecordingRelay.h"
#include "api/LocalApiRoutes.h"
#include "api/protocol/APIEnvelope.h"
#include "api/protocol/LocalApiJson.h"

#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <coroutine>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each well-formed line carries this, since a request whose nonce is missing or null counts as
// malformed.
constexpr char kDispatchNonce[] = "3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B";

// Its fields are public, so a test can take the app state away or replace the table after the
// handlers were built.
class FakeDispatchHost final : public LocalApiHost {
public:
    bool hasAppState() const override { return appState; }
    // Returns the table itself and not a copy, so routes added or replaced later are what the next
    // lookup sees.
    const LocalApiRoutes& routes() const override { return routeTable; }

    bool appState = true;
    LocalApiRoutes routeTable;
};

// Answers the record methods it is given with a fixed line, as recording
// control would, whatever the app state.
class FakeDispatchRelay final : public LocalApiRecordingRelay {
public:
    bool handlesMethod(QStringView method) const override { return relayed.contains(method.toString()); }
    // Never suspends, so the request reference is used only while the caller still holds it. The
    // relay encodes a complete reply, id included, and the tests expect exactly that reply from
    // the dispatcher.
    QCoro::Task<QByteArray> handleRecordingMethod(const LocalApiRequest& request) override {
        ++calls;
        co_return APIEnvelope::encodeResponse(request.head.id, QJsonObject{{u"relayed"_s, request.head.method}});
    }

    // Empty at first, so nothing is relayed until a test names a method.
    QStringList relayed;
    int calls = 0;
};

// Holds the coroutine that awaits it until the test lets it go on.
struct ManualGate {
    // What a coroutine awaits; awaiters are copied on their way in.
    struct Awaiter {
        ManualGate* gate;
        // Never ready, so the awaiting coroutine is sure to suspend and hand over its handle.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiter = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    // Clears the stored handle before resuming, so that a coroutine which waits again at once can
    // store a new one. A coroutine must be waiting when this is called: an empty handle must not
    // be resumed. The gate holds one coroutine at a time.
    void open() { std::exchange(waiter, nullptr).resume(); }

    std::coroutine_handle<> waiter;
};

// Undefined means that there are no params, and Null would mean that a JSON null got through. The
// names keep the two apart so that a test can tell which one the route received.
QString paramsTypeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return u"absent"_s;
    case QJsonValue::Null:
        return u"null"_s;
    case QJsonValue::Bool:
        return u"bool"_s;
    case QJsonValue::Double:
        return u"number"_s;
    case QJsonValue::String:
        return u"string"_s;
    case QJsonValue::Array:
        return u"array"_s;
    case QJsonValue::Object:
        return u"object"_s;
    }
    return {};
}

// The rest is pasted in unchanged before the closing brace, so it has to start with a comma:
// ,"params":42 gives {"id":7,"method":"status","instanceNonce":"...","params":42}. The method name
// is not escaped either.
QByteArray methodLine(const QByteArray& method, const QByteArray& rest = {}) {
    return R"({"id":7,"method":")" + method + R"(","instanceNonce":")" + kDispatchNonce + "\"" + rest + "}";
}

// Expected replies are built as objects, so comparing them doesn't depend on the order of keys or
// on escaping. Tests that care about the bytes use replyLine instead.
QJsonObject dispatchOkReply(qint64 id, const QJsonObject& result) {
    return {{u"id"_s, id}, {u"ok"_s, true}, {u"result"_s, result}};
}

QJsonObject dispatchErrorReply(qint64 id, const QString& code, const QString& message) {
    return {{u"id"_s, id}, {u"ok"_s, false}, {u"error"_s, QJsonObject{{u"code"_s, code}, {u"message"_s, message}}}};
}

class LocalAPIDispatch : public ::testing::Test {
protected:
    LocalAPIDispatch() {
        // "status" tells what params it was handed; "history.get" counts its calls.
        host.routeTable.add(APIMethod::status, [](const LocalApiRequest& request) -> QCoro::Task<QJsonObject> {
            co_return QJsonObject{{u"params"_s, paramsTypeName(request.params())}};
        });
        // Captures the fixture for its counter, which shows whether a request really reached this
        // route.
        host.routeTable.add(APIMethod::historyGet, [this](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
            ++historyGetCalls;
            co_return QJsonObject{};
        });
    }

    QByteArray replyLine(const QByteArray& line) { return runTask(handlers.handle(QByteArrayView(line))); }
    QJsonObject reply(const QByteArray& line) {
        const QByteArray bytes = replyLine(line);
        // A reply has to be a single line without a newline of its own.
        EXPECT_FALSE(bytes.contains('\n')) << bytes.constData();
        const std::optional<QJsonObject> object = LocalApiJson::parseObject(bytes);
        EXPECT_TRUE(object) << bytes.constData();
        // An unreadable reply becomes an empty object, so the caller's comparison fails too and no
        // empty optional is dereferenced.
        return object.value_or(QJsonObject{});
    }

    void addRoute(APIMethod method, LocalApiRoute route) { host.routeTable.add(method, std::move(route)); }

    FakeDispatchHost host;
    FakeDispatchRelay relay;
    // Declared after the host and the relay because it is built from both, and so it is also
    // destroyed before them.
    LocalAPIHandlers handlers{host, relay};
    int historyGetCalls = 0;
};

} // namespace

TEST_F(LocalAPIDispatch, answersALineThatIsNoRequestMalformedWithIdZero) {
    const QByteArray nonce = kDispatchNonce;
    // The reply has id 0 even where a usable id 7 was sent, as in the lines without a nonce or a
    // method. 9223372036854775808 is one more than a qint64 can hold. The \xff byte makes the line
    // invalid UTF-8. It stands in a literal of its own because a raw string would not interpret
    // the escape, and because the "a" after it is a hex digit that the escape would swallow.
    const QByteArray cases[] = {
        "not json",
        "",
        R"([{"id":7,"method":"status","instanceNonce":")" + nonce + "\"}]",
        "{}",
        R"({"id":7.5,"method":"status","instanceNonce":")" + nonce + "\"}",
        R"({"id":1e300,"method":"status","instanceNonce":")" + nonce + "\"}",
        R"({"id":9223372036854775808,"method":"status","instanceNonce":")" + nonce + "\"}",
        R"({"id":"7","method":"status","instanceNonce":")" + nonce + "\"}",
        R"({"id":7,"method":"status"})",
        R"({"id":7,"method":"status","instanceNonce":null})",
        R"({"id":7,"instanceNonce":")" + nonce + "\"}",
        R"({"id":7,"method":"st)" "\xff" R"(atus","instanceNonce":")" + nonce + "\"}",
        methodLine("status") + " trailing",
    };
    for (const QByteArray& line : cases) {
        EXPECT_EQ(replyLine(line), QByteArray(R"({"error":{"code":"bad_request","message":"Malformed request"},"id":0,"ok":false})"))
            << line.constData();
    }
    EXPECT_EQ(relay.calls, 0);
}

TEST_F(LocalAPIDispatch, echoesEveryWholeIdTheRequestCarries) {
    struct Case {
        // Kept as text, so that 7.0 and the largest id reach the parser exactly as spelled.
        QByteArray id;
        qint64 echoed;
    };
    // 7.0 is a whole number and is echoed as 7. A double can't hold 9223372036854775807, as the
    // nearest one is a step higher and out of range, so this id has to be carried as an integer.
    const Case cases[] = {
        {"7", 7},
        {"7.0", 7},
        {"0", 0},
        {"-12", -12},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
    };
    for (const Case& c : cases) {
        const QByteArray line = "{\"id\":" + c.id + R"(,"method":"status","instanceNonce":")" + kDispatchNonce + "\"}";
        EXPECT_EQ(reply(line), dispatchOkReply(c.echoed, {{u"params"_s, u"absent"_s}})) << c.id.constData();
    }
}

TEST_F(LocalAPIDispatch, handsTheRouteItsParamsAsSentAndNullAsAbsent) {
    struct Case {
        QByteArray rest;
        QString seen;
    };
    // The dispatcher doesn't judge the params: a number, a string or a limit of "ten" reaches the
    // route as sent, and the route decides what to make of it. Unknown keys beside them do no
    // harm.
    const Case cases[] = {
        {"", u"absent"_s},
        {R"(,"params":null)", u"absent"_s},
        {R"(,"params":42)", u"number"_s},
        {R"(,"params":"x")", u"string"_s},
        {R"(,"params":{})", u"object"_s},
        {R"(,"params":{"limit":"ten","extra":1})", u"object"_s},
        {R"(,"extra":{"a":[1,2]},"params":[1])", u"array"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reply(methodLine("status", c.rest)), dispatchOkReply(7, {{u"params"_s, c.seen}})) << c.rest.constData();
}

TEST_F(LocalAPIDispatch, answersAMethodItDoesNotKnowOrHasNoRouteForByItsNameAsSent) {
    // Names match exactly, so another case or a trailing space makes them unknown. An empty name
    // is still a request and is answered with its id, unlike a missing one, which is malformed.
    // "models.list" has no route in this fixture, and "record.start" is not relayed because the
    // relay's list is empty.
    const QByteArray cases[] = {"Status", "status ", "STATUS", "history.lists", "", "models.list", "record.start"};
    for (const QByteArray& method : cases) {
        EXPECT_EQ(reply(methodLine(method)),
                  dispatchErrorReply(7, u"bad_request"_s, u"Unknown method: "_s + QString::fromUtf8(method)))
            << method.constData();
    }
}

TEST_F(LocalAPIDispatch, turnsWhatARouteThrowsIntoItsErrorReply) {
    struct Case {
        APIMethod method;
        QByteArray name;
        LocalApiRoute route;
        QJsonObject expected;
    };
    // An APIErrorPayload keeps its own code and message, while other exceptions become "internal"
    // with their what() text read as UTF-8. The co_return after a throw is never reached, but it
    // makes the lambda a coroutine, so the exception is stored in the task and comes out when that
    // is awaited.
    const Case cases[] = {
        {APIMethod::historySearch, "history.search",
         [](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
             throw APIErrorPayload(APIErrorCode::badRequest, u"Missing query"_s);
             co_return QJsonObject{};
         },
         dispatchErrorReply(7, u"bad_request"_s, u"Missing query"_s)},
        {APIMethod::modelsSelect, "models.select",
         [](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
             throw APIErrorPayload(APIErrorCode::modelNotInstalled, u"Parakeet is not downloaded"_s);
             co_return QJsonObject{};
         },
         dispatchErrorReply(7, u"model_not_installed"_s, u"Parakeet is not downloaded"_s)},
        {APIMethod::transcribe, "transcribe",
         [](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
             // The literal is split because "b" and "e" are hex digits, which the \xbc escape
             // would otherwise take in.
             throw std::runtime_error("Datei \xc3\xbc" "ber 2 GB");
             co_return QJsonObject{};
         },
         dispatchErrorReply(7, u"internal"_s, u"Datei über 2 GB"_s)},
        // A route that fails before it makes its task at all.
        {APIMethod::languageList, "language.list",
         [](const LocalApiRequest&) -> QCoro::Task<QJsonObject> { throw std::logic_error("no languages"); },
         dispatchErrorReply(7, u"internal"_s, u"no languages"_s)},
        {APIMethod::historyList, "history.list",
         [](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
             // JSON has no NaN, and Qt's own writer would put null in its place. The reply has to
             // be an error instead of a silently changed result.
             co_return QJsonObject{{u"score"_s, std::numeric_limits<double>::quiet_NaN()}};
         },
         dispatchErrorReply(7, u"internal"_s, u"Encoding failed"_s)},
        {APIMethod::languageSelect, "language.select",
         [](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
             // The infinity sits in an array inside the result, so looking at the top-level values
             // alone would miss it.
             co_return QJsonObject{{u"nested"_s, QJsonArray{1.0, std::numeric_limits<double>::infinity()}}};
         },
         dispatchErrorReply(7, u"internal"_s, u"Encoding failed"_s)},
    };
    for (const Case& c : cases) {
        addRoute(c.method, c.route);
        EXPECT_EQ(reply(methodLine(c.name)), c.expected) << c.name.constData();
    }
}

TEST_F(LocalAPIDispatch, answersAResultAsItsRecordWithSolidiEscaped) {
    addRoute(APIMethod::transcribe, [](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
        co_return QJsonObject{{u"path"_s, u"/tmp/a b.wav"_s}, {u"n"_s, 3}};
    });
    // Compares the bytes, because parsing would hide the escaping. The keys come out sorted, so
    // "n" precedes "path" although it was added second.
    EXPECT_EQ(replyLine(methodLine("transcribe")),
              QByteArray(R"({"id":7,"ok":true,"result":{"n":3,"path":"\/tmp\/a b.wav"}})"));
}

TEST_F(LocalAPIDispatch, withoutTheAppStateRefusesEveryMethodButTheRelayedOnes) {
    // Only this method is relayed. It must still be answered without the app state, so the relay
    // has to be asked before the state is looked at.
    relay.relayed = {u"record.start"_s};
    host.appState = false;
    EXPECT_EQ(reply(methodLine("status")), dispatchErrorReply(7, u"internal"_s, u"App state unavailable"_s));
    EXPECT_EQ(reply(methodLine("history.get")), dispatchErrorReply(7, u"internal"_s, u"App state unavailable"_s));
    // The state is looked at before the method's name.
    EXPECT_EQ(reply(methodLine("Status")), dispatchErrorReply(7, u"internal"_s, u"App state unavailable"_s));
    EXPECT_EQ(historyGetCalls, 0);
    EXPECT_EQ(reply(methodLine("record.start")), dispatchOkReply(7, {{u"relayed"_s, u"record.start"_s}}));
    EXPECT_EQ(relay.calls, 1);
}

TEST_F(LocalAPIDispatch, offersARequestToTheRelayBeforeItsOwnRoutes) {
    // The fixture also has a route for this method. The untouched counter proves that the relay's
    // answer replaced the route and did not merely precede it.
    relay.relayed = {u"history.get"_s};
    EXPECT_EQ(reply(methodLine("history.get")), dispatchOkReply(7, {{u"relayed"_s, u"history.get"_s}}));
    EXPECT_EQ(historyGetCalls, 0);
    // The relay is asked anew for each request, so the same method falls back to its route as soon
    // as the relay no longer claims it.
    relay.relayed.clear();
    EXPECT_EQ(reply(methodLine("history.get")), dispatchOkReply(7, {}));
    EXPECT_EQ(historyGetCalls, 1);
}

TEST_F(LocalAPIDispatch, readsARequestAlreadyParsedAsTheLineItCameFrom) {
    const std::optional<LocalApiRequest> request = APIEnvelope::readRequest(methodLine("status", R"(,"params":7)"));
    ASSERT_TRUE(request);
    // The overload for a parsed request must give the same reply as the line would, with the
    // params intact.
    EXPECT_EQ(LocalApiJson::parseObject(runTask(handlers.handle(*request))), dispatchOkReply(7, {{u"params"_s, u"number"_s}}));
}

TEST_F(LocalAPIDispatch, keepsASuspendedRouteAliveWhenItsGroupReplacesIt) {
    ManualGate gate;
    const auto name = std::make_shared<QString>(u"virevid-small"_s);
    // Watches the name without counting as an owner, so the use count below covers real holders
    // only.
    const std::weak_ptr<QString> captured = name;
    // A lambda's captures live in the lambda object and not in the coroutine's frame. Reading the
    // name after the wait is therefore valid only while something keeps the route itself alive.
    addRoute(APIMethod::modelsList, [&gate, name](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
        co_await gate.wait();
        co_return QJsonObject{{u"id"_s, *name}};
    });
    // The request line is a temporary that is gone after this statement, while the request still
    // waits at the gate. The id 7 in the final reply must come from what the request kept for
    // itself.
    RunningTask<QByteArray> running(handlers.handle(QByteArrayView(methodLine("models.list"))));
    ASSERT_FALSE(running.done());
    ASSERT_TRUE(gate.waiter);
    // Destroys the table's own route and its captures while a call of that route is suspended. The
    // count of 2 that follows is the local name plus the copy held for the running request.
    host.routeTable = LocalApiRoutes();
    // Only the request under way still holds the route's captures.
    ASSERT_EQ(captured.use_count(), 2);
    // Resumes the route on the spot, and it runs to its end within this call, so the task is done
    // without an event loop having to turn.
    gate.open();
    ASSERT_TRUE(running.done());
    EXPECT_EQ(LocalApiJson::parseObject(running.result()), dispatchOkReply(7, {{u"id"_s, u"virevid-small"_s}}));
}
