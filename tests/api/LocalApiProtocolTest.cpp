/*
 * Pins the wire format of the local API without opening a socket: request lines are parsed,
 * replies are compared byte for byte, and error codes, method names, discovery data and socket
 * paths are mapped to and from their text. The tests call the protocol functions directly with
 * literal input and share only a nonce and a line builder. Expected JSON is written out with its
 * keys in alphabetical order, because QJsonObject keeps them sorted, so a changed key, type or
 * escape fails here.
 */
#include "api/protocol/APIEnvelope.h"
#include "api/protocol/APIMethod.h"
#include "api/protocol/DiscoveryInfo.h"
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/LocalApiPaths.h"

#include "support/PrintTo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Hex digits with hyphens, as in a UUID; the socket name test depends on where the hyphens fall.
constexpr char kNonce[] = "3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B";

// The id goes in unquoted, so a case can supply any JSON token: 7 gives a number, "7" with its
// quotes a string. The rest of the line is valid, so a refusal can only come from the id.
QByteArray requestLine(const QByteArray& idText) {
    return "{\"id\":" + idText + R"(,"method":"status","instanceNonce":")" + kNonce + "\"}";
}

} // namespace

TEST(LocalApiRequestLine, readsTheHeadOfAWellFormedLine) {
    const std::optional<LocalApiRequest> request =
        APIEnvelope::readRequest(R"({"id":7,"method":"language.select","instanceNonce":"N","params":{"code":"en"},"extra":1})");
    // Stops the test here on failure, since the next lines dereference the optional.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->head, (APIRequestHead{7, u"language.select"_s, u"N"_s}));
    // Params are not part of the head; they are read separately and keep their JSON form.
    EXPECT_EQ(request->params().toObject().value(u"code"_s).toString(), u"en"_s);
}

TEST(LocalApiRequestLine, acceptsOnlyWholeSixtyFourBitIds) {
    struct Case {
        QByteArray id;
        // The id expected in the head, or nullopt when the whole line must be refused.
        std::optional<qint64> read;
    };
    // The limits show that an id must not pass through a double alone: 9223372036854775807 is 2^63
    // - 1, which a double rounds to 2^63. One more must be refused, not wrapped or clamped. 7.0
    // counts as 7 because its value is whole, while 7.5 is refused and not rounded.
    const Case cases[] = {
        {"7", 7},
        {"7.0", 7},
        {"-3", -3},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"7.5", std::nullopt},
        {"1e300", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"\"7\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<LocalApiRequest> request = APIEnvelope::readRequest(requestLine(c.id));
        // Folds a refused line into nullopt, so acceptance and value are checked in one
        // comparison.
        EXPECT_EQ(request ? std::optional<qint64>(request->head.id) : std::nullopt, c.read) << c.id.constData();
    }
}

TEST(LocalApiRequestLine, refusesWhatIsNotOneObjectWithAHead) {
    // Besides input that is no object, these lines lack or mistype a head field, carry a second
    // object after the first, or hold invalid UTF-8. The bad bytes are joined from ordinary
    // literals, because inside a raw string \xff would be four plain characters.
    const QByteArray lines[] = {
        "",
        "not json",
        "[]",
        "{}",
        "7",
        R"({"id":1,"method":"status"})",
        R"({"id":1,"instanceNonce":"N"})",
        R"({"method":"status","instanceNonce":"N"})",
        R"({"id":1,"method":7,"instanceNonce":"N"})",
        R"({"id":1,"method":"status","instanceNonce":null})",
        R"({"id":1,"method":"status","instanceNonce":"N"} {})",
        // A method name that is not UTF-8.
        QByteArray(R"({"id":1,"method":"st)") + "\xff\xfe" + R"(","instanceNonce":"N"})",
        // An overlong encoding of "/".
        QByteArray(R"({"id":1,"method":"a)") + "\xc0\xaf" + R"(","instanceNonce":"N"})",
    };
    for (const QByteArray& line : lines)
        EXPECT_FALSE(APIEnvelope::readRequest(line)) << line.constData();
}

TEST(LocalApiRequestLine, treatsNullParamsAsAbsent) {
    const auto withNull = APIEnvelope::readRequest(R"({"id":1,"method":"m","instanceNonce":"N","params":null})");
    const auto without = APIEnvelope::readRequest(R"({"id":1,"method":"m","instanceNonce":"N"})");
    // Params of an unexpected type do not spoil the line. The number is handed on as it is, and
    // refusing it is left to whoever reads the params.
    const auto number = APIEnvelope::readRequest(R"({"id":1,"method":"m","instanceNonce":"N","params":3})");
    ASSERT_TRUE(withNull && without && number);
    EXPECT_TRUE(withNull->params().isUndefined());
    EXPECT_TRUE(without->params().isUndefined());
    EXPECT_EQ(number->params().toInt(), 3);
}

TEST(LocalApiReply, writesSuccessAndErrorEnvelopesCompactWithEscapedSolidus) {
    // The outer "ok" is the envelope's own flag; the inner one belongs to the result and is not
    // merged with it.
    EXPECT_EQ(APIEnvelope::encodeResponse(7, QJsonObject{{u"ok"_s, true}}), R"({"id":7,"ok":true,"result":{"ok":true}})");
    EXPECT_EQ(APIEnvelope::encodeErrorResponse(7, APIErrorCode::badRequest, u"Unknown method: language.pick"_s),
              R"({"error":{"code":"bad_request","message":"Unknown method: language.pick"},"id":7,"ok":false})");
    // A malformed line has no id to echo, so the reply carries 0.
    EXPECT_EQ(APIEnvelope::malformedRequestResponse(),
              R"({"error":{"code":"bad_request","message":"Malformed request"},"id":0,"ok":false})");
    EXPECT_EQ(APIEnvelope::staleInstanceResponse(4),
              R"({"error":{"code":"not_ready","message":"Serving instance changed; refresh discovery and retry"},"id":4,"ok":false})");
    const QByteArray path = APIEnvelope::encodeResponse(1, QJsonObject{{u"path"_s, u"/home/a b/\"x\"\n"_s}});
    // In this raw literal \/ and \n are two characters each, as on the wire, while the input above
    // holds a real line feed.
    EXPECT_EQ(path, R"({"id":1,"ok":true,"result":{"path":"\/home\/a b\/\"x\"\n"}})");
    // A line feed ends a reply, so a raw one inside the text would cut the reply in two for the
    // client.
    EXPECT_FALSE(path.contains('\n'));
    // The escaped form reads back to the same text.
    EXPECT_EQ(LocalApiJson::parseObject(path)->value(u"result"_s).toObject().value(u"path"_s).toString(),
              u"/home/a b/\"x\"\n"_s);
}

TEST(LocalApiReply, answersEncodingFailedForANonFiniteNumberAnywhere) {
    const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : values) {
        // The number sits in an object in an array in an object, so a check of the top-level
        // values alone would miss it.
        const QJsonObject nested{{u"items"_s, QJsonArray{QJsonObject{{u"score"_s, value}}}}};
        // The substitute error keeps id 9, so the client can still match it to its request.
        EXPECT_EQ(APIEnvelope::encodeResponse(9, nested),
                  R"({"error":{"code":"internal","message":"Encoding failed"},"id":9,"ok":false})");
        EXPECT_FALSE(LocalApiJson::writeCompact(QJsonObject{{u"x"_s, value}}));
    }
    // Finite numbers still pass: 0.1 keeps its short form and the integer gets no decimal point.
    EXPECT_EQ(LocalApiJson::writeCompact(QJsonObject{{u"x"_s, 0.1}, {u"n"_s, qint64(3)}}), R"({"n":3,"x":0.1})");
}

TEST(LocalApiReply, neverWritesNull) {
    EXPECT_FALSE(APIEnvelope::encodeResponse(1, QJsonObject{{u"a"_s, u"b"_s}}).contains("null"));
    // A default QString is null, not merely empty, yet its message must not become a JSON null.
    EXPECT_FALSE(APIEnvelope::encodeErrorResponse(0, APIErrorCode::internal, QString()).contains("null"));
}

TEST(LocalApiErrorCodes, roundTripTheirWireTexts) {
    // The list is written out by hand, so a new code is covered only once its text is added here.
    const char* raws[] = {"bad_request",  "not_found", "model_not_installed",     "not_ready",
                          "transcription_failed", "conflict",  "permission_denied",       "unsupported",
                          "speaker_detection_failed", "internal"};
    for (const char* raw : raws) {
        const std::optional<APIErrorCode> code = apiErrorCodeFromRawValue(QString::fromLatin1(raw));
        ASSERT_TRUE(code) << raw;
        EXPECT_EQ(apiErrorCodeRawValue(*code), QString::fromLatin1(raw));
    }
    EXPECT_FALSE(apiErrorCodeFromRawValue(u"Bad_Request"));
    // The readable form joins the wire text and the message with a colon and a space.
    EXPECT_EQ(APIErrorPayload(APIErrorCode::notFound, u"Note not found"_s).text(), u"not_found: Note not found"_s);
}

TEST(LocalApiMethods, matchExactlyAndCaseSensitively) {
    for (APIMethod method : kAllAPIMethods)
        EXPECT_EQ(apiMethodFromName(apiMethodName(method)), method);
    // The round trip above would also pass if both directions shared a wrong name, so one name is
    // pinned literally.
    EXPECT_EQ(apiMethodFromName(u"history.search"), APIMethod::historySearch);
    EXPECT_FALSE(apiMethodFromName(u"Status"));
    // Names are not trimmed, so a trailing space makes an unknown method.
    EXPECT_FALSE(apiMethodFromName(u"status "));
    EXPECT_FALSE(apiMethodFromName(u"language.pick"));
}

TEST(LocalApiDiscovery, roundTripsAndReadsItsDefaults) {
    DiscoveryInfo info;
    info.protocolVersion = 3;
    info.appVersion = u"0.1.0"_s;
    info.appBuild = u"0.1.0"_s;
    info.pid = 4711;
    info.instanceNonce = QString::fromLatin1(kNonce);
    info.apiEnabled = true;
    info.socketPath = u"/run/user/0/murmurscribe/api-4711-3F2A9C01B7D4.sock"_s;
    info.executablePath = u"/usr/bin/murmurscribe"_s;
    // A quarter is exact in binary, so the time can be compared for equality after its trip
    // through text.
    info.publishedAt = 1798761600.25;
    const std::optional<QByteArray> bytes = info.encode();
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains(R"("socketPath":"\/run\/user\/0\/murmurscribe\/api-4711-3F2A9C01B7D4.sock")"));
    EXPECT_EQ(DiscoveryInfo::decode(*bytes), info);

    // Leaves out instanceNonce, executablePath and publishedAt, which have defaults, and adds an
    // unknown key that must be ignored.
    const auto minimal = DiscoveryInfo::decode(
        R"({"protocolVersion":3,"appVersion":"1","appBuild":"2","pid":12,"apiEnabled":false,"socketPath":"/s","x":1})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->instanceNonce, QString());
    EXPECT_EQ(minimal->executablePath, u"unknown"_s);
    EXPECT_EQ(minimal->publishedAt, 0.0);
    EXPECT_EQ(minimal->socketPath, u"/s"_s);

    // These lack socketPath, give a field the wrong type, or are no object. The pid 4294967296 is
    // 2^32, which a cut to 32 bits would turn into 0, so it must be refused and not narrowed.
    const QByteArray unreadable[] = {
        R"({"protocolVersion":3,"appVersion":"1","appBuild":"2","pid":12,"apiEnabled":false})",
        R"({"protocolVersion":3,"appVersion":"1","appBuild":"2","pid":"12","apiEnabled":false,"socketPath":"/s"})",
        R"({"protocolVersion":3,"appVersion":1,"appBuild":"2","pid":12,"apiEnabled":false,"socketPath":"/s"})",
        R"({"protocolVersion":3,"appVersion":"1","appBuild":"2","pid":12,"apiEnabled":"no","socketPath":"/s"})",
        R"({"protocolVersion":3,"appVersion":"1","appBuild":"2","pid":4294967296,"apiEnabled":false,"socketPath":"/s"})",
        "[]",
        "",
    };
    for (const QByteArray& text : unreadable)
        EXPECT_FALSE(DiscoveryInfo::decode(text)) << text.constData();
}

TEST(LocalApiFiles, nameSocketsAfterTheProcessAndNonce) {
    // The name takes the first twelve hex digits of the nonce without its hyphens:
    // 3F2A9C01-B7D4-... gives 3F2A9C01B7D4.
    EXPECT_EQ(LocalAPI::socketFileName(4711, QString::fromLatin1(kNonce)), u"api-4711-3F2A9C01B7D4.sock"_s);
    struct Case {
        QString name;
        std::optional<qint32> pid;
    };
    // The part after the pid may be hex of either case and as short as one digit, but not empty.
    // The pid must be plain digits from 2 up to 2147483647: 0, 1, +5 and 2147483648 are refused.
    const Case cases[] = {
        {u"api-999999-ABCDEF012345.sock"_s, 999999},
        {u"api-4711-3f2a9c01b7d4.sock"_s, 4711},
        {u"api-2-A.sock"_s, 2},
        {u"api-12-34-56.sock"_s, std::nullopt},
        {u"api-x-1.sock"_s, std::nullopt},
        {u"api-1-ABC.sock"_s, std::nullopt},
        {u"api-0-ABC.sock"_s, std::nullopt},
        {u"api-77-XYZ.sock"_s, std::nullopt},
        {u"api-77-.sock"_s, std::nullopt},
        {u"api--ABC.sock"_s, std::nullopt},
        {u"api-+5-ABC.sock"_s, std::nullopt},
        {u"api-2147483648-ABC.sock"_s, std::nullopt},
        {u"api-2147483647-ABC.sock"_s, 2147483647},
        {u"api-12-AB.socket"_s, std::nullopt},
        {u"localapi.json"_s, std::nullopt},
        {u"api-.sock"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalAPI::endpointProcessID(c.name), c.pid) << c.name.toStdString();
}

TEST(LocalApiFiles, acceptOnlyEndpointsDirectlyInTheFolder) {
    const QString folder = u"/run/user/1000/murmurscribe"_s;
    // The test creates none of these files, so the answer has to come from the path text.
    EXPECT_TRUE(LocalAPI::isEndpointPathInFolder(folder + u"/api-12-ABC.sock"_s, folder));
    EXPECT_FALSE(LocalAPI::isEndpointPathInFolder(u"/tmp/api-12-ABC.sock"_s, folder));
    // This leads back to the same folder but is still refused: the path has to match the folder as
    // written, without resolving "..".
    EXPECT_FALSE(LocalAPI::isEndpointPathInFolder(folder + u"/../murmurscribe/api-12-ABC.sock"_s, folder));
    EXPECT_FALSE(LocalAPI::isEndpointPathInFolder(folder + u"/sub/api-12-ABC.sock"_s, folder));
    // The right folder is not enough; the file name must also be that of an endpoint.
    EXPECT_FALSE(LocalAPI::isEndpointPathInFolder(folder + u"/localapi.lock"_s, folder));
    EXPECT_FALSE(LocalAPI::isEndpointPathInFolder(u"api-12-ABC.sock"_s, folder));
}

TEST(LocalApiFiles, liveInTheRuntimeFolderOrElseTheStateFolder) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_RUNTIME_DIR", "/run/user/77");
    EXPECT_EQ(LocalAPI::baseFolder(), u"/run/user/77/murmurscribe"_s);
    // A relative value counts as unset, since the XDG rules call for absolute paths, and the state
    // folder takes over.
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(LocalAPI::baseFolder(), u"/srv/state/Murmurscribe/murmurscribe"_s);
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("XDG_STATE_HOME", state);
}
