#pragma once

#include "diagnosticsreport/DiagnosticsReportState.h"

#include <functional>

class VirevidState;

// The diagnostics report's view of the live app state, found anew at each
// question through `liveState` (the process-wide reference in the program):
// the state may not exist yet, or be gone by the second question. GUI thread.
class VirevidDiagnosticsReportState final : public DiagnosticsReportState {
public:
    explicit VirevidDiagnosticsReportState(std::function<const VirevidState*()> liveState);

    std::optional<QList<std::shared_ptr<Message>>> liveNotes() const override;
    std::optional<QStringList> systemSpeechAssetHistoryLines() const override;

private:
    std::function<const VirevidState*()> m_liveState;
};
