#pragma once

#include <QString>

#include <optional>

// Where the meeting stands for the live panel; every section switches on it.
// In declared order: recording, then finishing while the stop transaction
// runs, then stopped.
enum class LivePanelPhase { recording, finishing, stopped };

// The enumerator's own name, for log lines and test output.
QString rawText(LivePanelPhase phase);

// Recording whenever the transcript records, whatever the stop transaction
// says; otherwise finishing while a stop runs, else stopped.
LivePanelPhase livePanelPhase(bool isRecording, bool stopInFlight);

// The line the capture status section shows: none while recording,
// "Processing audio..." while finishing, the stopped text once stopped.
std::optional<QString> statusMessage(LivePanelPhase phase);
