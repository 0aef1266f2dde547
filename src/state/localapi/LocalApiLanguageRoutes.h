#pragma once

class LocalApiRoutes;
struct LocalApiStateContext;

// "language.list", "language.select" and "transcribe": the languages of the
// active backend, the choice among them, and a file imported as a new note
// whose transcript is answered once its import has ended.
void registerLanguageRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context);
