#pragma once

class LocalApiRoutes;
struct LocalApiStateContext;

// "history.list", "history.search" and "history.get" over the state's
// history notes. "history.list" and "history.get" read params they cannot
// decode as none; "history.search" refuses them with "Missing query". The
// search copies what it reads of the notes on the GUI thread and walks the
// copies on the thread pool.
void registerHistoryRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context);
