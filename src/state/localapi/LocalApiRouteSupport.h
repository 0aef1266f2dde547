#pragma once

#include "api/protocol/APIErrorPayload.h"
#include "recognition/catalog/ASRBackend.h"

#include <QPointer>

class VirevidState;

// What the model and language routes share. GUI thread.
namespace LocalApiRouteSupport {

[[noreturn]] void refuse(APIErrorCode code, const QString& message);
// The state, or "internal", "App state unavailable" when it has gone; asked
// again after every wait, since a request may outlive it.
VirevidState& liveState(const QPointer<VirevidState>& state);
// The stored backend identifier; one that names no backend counts as
// Parakeet, as the status method reports it.
ASRBackend activeBackend(const VirevidState& state);
// The system speech backend is offered: its preview switch is on and the
// system has the analyser.
bool isAppleSpeechOffered(VirevidState& state);

} // namespace LocalApiRouteSupport
