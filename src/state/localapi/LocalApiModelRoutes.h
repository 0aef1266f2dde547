#pragma once

class LocalApiRoutes;
struct LocalApiStateContext;

// "models.list" and "models.select": the speech models the program offers,
// which are installed and active, and the switch to another one. They work
// only through the state, the model manager and the meetings, and never
// download anything.
void registerModelRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context);
