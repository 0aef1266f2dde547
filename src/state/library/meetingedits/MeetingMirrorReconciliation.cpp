#include "state/library/meetingedits/MeetingMirrorReconciliation.h"

// Interim body: the reconciliation's own work replaces it.
void reconcileMeetingMessageMirrors(VirevidState&, MeetingTranscriptStorage&) {}
