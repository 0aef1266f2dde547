#pragma once

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class Message;

// What the diagnostics report reads of the live app state. Each answer is
// none while there is no app state (before it exists, after it is gone), so
// the report prints its "unavailable" lines instead. GUI thread.
class DiagnosticsReportState {
public:
    virtual ~DiagnosticsReportState() = default;
    // Every note of the library, the Recycle Bin's included.
    virtual std::optional<QList<std::shared_ptr<Message>>> liveNotes() const = 0;
    // The system speech backend's asset history lines, heading first.
    virtual std::optional<QStringList> systemSpeechAssetHistoryLines() const = 0;
};
