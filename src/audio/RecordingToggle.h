#pragma once

#include <QCoro/QCoroTask>

// Recording control's toggle of the ordinary recording, as a model or
// backend switch uses it: a running recording is stopped and handed on to
// transcription before the switch goes on. Until recording control exists
// nothing records, and the null only logs.
class RecordingToggle {
public:
    virtual ~RecordingToggle() = default;
    virtual QCoro::Task<void> toggleRecord() = 0;
};

class NullRecordingToggle final : public RecordingToggle {
public:
    QCoro::Task<void> toggleRecord() override;
};
