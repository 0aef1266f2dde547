#pragma once

#include "api/protocol/APIEnvelope.h"
#include "api/protocol/APIMethod.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

#include <functional>
#include <map>

// The methods the dispatcher routes to, each a function from the request to
// its result record written as JSON. A route reads its own params (with the
// method's defaults or its "Missing …" refusal) and refuses by throwing
// APIErrorPayload; the dispatcher encodes what comes back. Every group of
// methods adds its routes through one register function of its own.
using LocalApiRoute = std::function<QCoro::Task<QJsonObject>(const LocalApiRequest&)>;

class LocalApiRoutes {
public:
    void add(APIMethod method, LocalApiRoute route) { m_routes[method] = std::move(route); }
    // Null when no group registered the method.
    const LocalApiRoute* find(APIMethod method) const {
        const auto found = m_routes.find(method);
        return found == m_routes.end() ? nullptr : &found->second;
    }

private:
    std::map<APIMethod, LocalApiRoute> m_routes;
};
