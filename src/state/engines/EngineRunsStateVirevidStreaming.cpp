// The segments a streaming Virevid run reports while it decodes: each keeps
// the watchdogs fed and the progress measured, and reaches the preview,
// which is published at most every 1.5 s or 30 segments. GUI thread only.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/VirevidRunText.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "state/dispatch/DispatchState.h"

void EngineRunsState::handleVirevidStreamingSegment(qint64 index, const QString& text, qint64 t0, qint64 t1) {
    // Every report proves the GUI thread runs, streaming or not.
    m_services.virevidRuns.recordMainThreadHeartbeat();
    if (!m_state.isStreamingTranscription())
        return;
    if (m_state.activeTranscriptionWatchdog)
        m_state.activeTranscriptionWatchdog->start();
    streamingSegmentCount = index + 1;
    m_state.dispatch().applyMeasuredTranscriptionProgress(t1);
    storeStreamingSegment(index, StreamingSegmentInfo{punctuatedStreamingSegment(text, t0, t1), text, t0, t1});
    rebuildPendingStreamingText();
    publishStreamingPreviewIfDue();
}
