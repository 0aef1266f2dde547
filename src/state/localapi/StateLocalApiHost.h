#pragma once

#include "api/LocalApiHost.h"
#include "api/LocalApiRoutes.h"
#include "state/localapi/LocalApiStateContext.h"

// The app as the local API's dispatcher sees it: the state is there as long
// as the context's pointer to it lives, and the routes are those each group
// of methods registers into routes() when the composition root builds it.
class StateLocalApiHost final : public LocalApiHost {
public:
    explicit StateLocalApiHost(LocalApiStateContext context);

    bool hasAppState() const override;
    const LocalApiRoutes& routes() const override { return m_routes; }
    LocalApiRoutes& routes() { return m_routes; }
    // What the register functions build their routes over; lives as long as
    // the host.
    const LocalApiStateContext& context() const { return m_context; }

private:
    LocalApiStateContext m_context;
    LocalApiRoutes m_routes;
};
