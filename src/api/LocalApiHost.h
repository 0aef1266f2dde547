#pragma once

#include "api/LocalApiRoutes.h"

// What the dispatcher needs of the app: whether the app-wide state is still
// there (every method but the six record and meeting ones answers "App
// state unavailable" without it) and the routes of the methods.
class LocalApiHost {
public:
    virtual ~LocalApiHost() = default;
    virtual bool hasAppState() const = 0;
    virtual const LocalApiRoutes& routes() const = 0;
};
