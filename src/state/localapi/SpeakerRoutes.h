#pragma once

class LocalApiRoutes;
struct LocalApiStateContext;

// "speakers.run": speaker identification of one history note through the
// program's diarization manager, as the note's page runs it, answered with
// the note's transcript arranged by speaker. GUI thread; a request lasts as
// long as the run.
void registerSpeakerRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context);
