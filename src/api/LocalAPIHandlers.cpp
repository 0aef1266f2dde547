#include "api/LocalAPIHandlers.h"

#include "api/LocalApiHost.h"
#include "api/LocalApiRecordingRelay.h"
#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/APIMethod.h"

#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<QByteArray> readyReply(QByteArray reply) { co_return reply; }

} // namespace

LocalAPIHandlers::LocalAPIHandlers(LocalApiHost& host, LocalApiRecordingRelay& relay)
    : m_host(host), m_relay(relay) {}

QCoro::Task<QByteArray> LocalAPIHandlers::handle(QByteArrayView line) {
    // Read here, not inside a coroutine: the bytes the view points at need
    // not outlive this call.
    std::optional<LocalApiRequest> request = APIEnvelope::readRequest(line);
    if (!request)
        return readyReply(APIEnvelope::malformedRequestResponse());
    return handle(std::move(*request));
}

QCoro::Task<QByteArray> LocalAPIHandlers::handle(LocalApiRequest request) {
    const qint64 id = request.head.id;
    try {
        if (m_relay.handlesMethod(request.head.method))
            co_return co_await m_relay.handleRecordingMethod(request);
        if (!m_host.hasAppState())
            co_return APIEnvelope::encodeErrorResponse(id, APIErrorCode::internal, u"App state unavailable"_s);
        const std::optional<APIMethod> method = apiMethodFromName(request.head.method);
        const LocalApiRoute* found = method ? m_host.routes().find(*method) : nullptr;
        if (!found || !*found)
            co_return APIEnvelope::encodeErrorResponse(id, APIErrorCode::badRequest,
                                                       u"Unknown method: "_s + request.head.method);
        // A copy, held by this call: a route is a lambda whose captures the
        // coroutine it returns reads from, so the function object must live
        // until that coroutine has finished.
        const LocalApiRoute route = *found;
        const QJsonObject result = co_await route(request);
        co_return APIEnvelope::encodeResponse(id, result);
    } catch (const APIErrorPayload& error) {
        co_return APIEnvelope::encodeErrorResponse(id, error);
    } catch (const std::exception& error) {
        co_return APIEnvelope::encodeErrorResponse(id, APIErrorCode::internal, QString::fromUtf8(error.what()));
    } catch (...) {
        co_return APIEnvelope::encodeErrorResponse(id, APIErrorCode::internal, u"Unknown failure"_s);
    }
}
