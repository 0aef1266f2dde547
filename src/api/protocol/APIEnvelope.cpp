/*
 * Turns one request line into a head plus its whole object, and builds the reply lines. Control
 * runs from readRequest through the JSON parser to readHead, and a failure on that way ends as an
 * empty optional, not an exception. Replies fall back step by step, from result to error to fixed
 * bytes, so a caller has something to send in every case.
 */
#include "api/protocol/APIEnvelope.h"

#include "api/protocol/LocalApiJson.h"
#include "core/StoredJson.h"

using namespace Qt::Literals::StringLiterals;

QJsonValue LocalApiRequest::params() const {
    const QJsonValue value = line.value(u"params"_s);
    // Other values, such as [] or 5, pass through unchecked; the method that reads them must
    // refuse them.
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

std::optional<APIRequestHead> APIEnvelope::readHead(const QJsonObject& line) {
    try {
        return APIRequestHead{StoredJson::requireInt64(line, u"id"), StoredJson::requireString(line, u"method"),
                              StoredJson::requireString(line, u"instanceNonce")};
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

std::optional<LocalApiRequest> APIEnvelope::readRequest(QByteArrayView line) {
    std::optional<QJsonObject> object = LocalApiJson::parseObject(line);
    if (!object)
        return std::nullopt;
    std::optional<APIRequestHead> head = readHead(*object);
    if (!head)
        return std::nullopt;
    // Both moves are possible because the head holds strings of its own, not views into the
    // object.
    return LocalApiRequest{std::move(*head), std::move(*object)};
}

QByteArray APIEnvelope::encodeResponse(qint64 id, const QJsonObject& result) {
    const QJsonObject response{{u"id"_s, id}, {u"ok"_s, true}, {u"result"_s, result}};
    if (std::optional<QByteArray> line = LocalApiJson::writeCompact(response))
        return *line;
    return encodeErrorResponse(id, APIErrorCode::internal, u"Encoding failed"_s);
}

QByteArray APIEnvelope::encodeErrorResponse(qint64 id, APIErrorCode code, const QString& message) {
    const QJsonObject error{{u"code"_s, apiErrorCodeRawValue(code)}, {u"message"_s, message}};
    const QJsonObject response{{u"id"_s, id}, {u"ok"_s, false}, {u"error"_s, error}};
    if (std::optional<QByteArray> line = LocalApiJson::writeCompact(response))
        return *line;
    // The id given by the caller is lost here, as nothing more is encoded.
    return QByteArrayLiteral(R"({"id":0,"ok":false})");
}

QByteArray APIEnvelope::encodeErrorResponse(qint64 id, const APIErrorPayload& error) {
    return encodeErrorResponse(id, error.code(), error.message());
}

QByteArray APIEnvelope::malformedRequestResponse() {
    // Id 0 is used because readRequest hands back no id for a refused line, even when just the
    // method was missing.
    return encodeErrorResponse(0, APIErrorCode::badRequest, u"Malformed request"_s);
}

QByteArray APIEnvelope::staleInstanceResponse(qint64 id) {
    return encodeErrorResponse(id, APIErrorCode::notReady, u"Serving instance changed; refresh discovery and retry"_s);
}
