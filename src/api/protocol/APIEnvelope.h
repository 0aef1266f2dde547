#pragma once

#include "api/protocol/APIErrorPayload.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The three fields the server reads first from every request line.
struct APIRequestHead {
    qint64 id = 0;
    QString method;
    QString instanceNonce;
    bool operator==(const APIRequestHead&) const = default;
};

// A request line read once: its head and the whole object, from which a
// method reads its params.
struct LocalApiRequest {
    APIRequestHead head;
    QJsonObject line;

    // The "params" member; undefined when the key is absent or null, which
    // both mean that no params were sent.
    QJsonValue params() const;
};

namespace APIEnvelope {

// None when the object lacks id, method or instanceNonce, or holds one of
// the wrong type (an id with a fraction, outside 64 bits, or as text).
std::optional<APIRequestHead> readHead(const QJsonObject& line);
// The whole line: UTF-8 JSON, one object, with a readable head.
std::optional<LocalApiRequest> readRequest(QByteArrayView line);

// A success reply without its line feed; "internal", "Encoding failed" with
// the same id when the result cannot be written.
QByteArray encodeResponse(qint64 id, const QJsonObject& result);
// An error reply without its line feed; the fixed {"id":0,"ok":false} when
// even that cannot be written.
QByteArray encodeErrorResponse(qint64 id, APIErrorCode code, const QString& message);
QByteArray encodeErrorResponse(qint64 id, const APIErrorPayload& error);

// The reply of a line that is not a request.
QByteArray malformedRequestResponse();
// The reply of a request that names another instance.
QByteArray staleInstanceResponse(qint64 id);

} // namespace APIEnvelope
