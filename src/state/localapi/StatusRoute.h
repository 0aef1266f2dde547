#pragma once

#include <QString>

class BuildProvenance;
class LocalApiRecordingStatus;
class LocalApiRoutes;
class VirevidState;
struct LocalApiInstance;
struct LocalApiStateContext;

// "status": who serves (from the instance), what the app is set to and
// holds (read from the state at the moment of the request), the build's
// provenance with the voice-activity settings (the reply waits, without
// holding the GUI thread, for the executable's digest), and the recording
// state, read last. Params are never looked at. The objects given outlive
// the routes.
void registerStatusRoute(LocalApiRoutes& routes, const LocalApiStateContext& context, const LocalApiInstance& instance,
                         const BuildProvenance& provenance, LocalApiRecordingStatus& recording);

// The name status gives the active model: by the stored backend, Parakeet
// when it names none, and for Virevid by the model manager's model.
QString localApiModelDisplayName(VirevidState& state);
