#pragma once

#include "diagnosticsreport/MainThreadStackCapture.h"
#include "platform/stackcapture/MainThreadStackSampler.h"

#include <optional>

// The GUI thread's stack through MainThreadStackSampler, into the one work
// area made with this object and reused for every capture. Captures only
// after a successful prepareCurrentThread.
class SamplerMainThreadStackCapture final : public MainThreadStackCapture {
public:
    SamplerMainThreadStackCapture();
    ~SamplerMainThreadStackCapture() override;

    bool prepareCurrentThread() override;
    std::variant<std::vector<quintptr>, QString> capture() override;
    QStringList formatFrames(std::span<const quintptr> addresses, int limit) const override;

private:
    MainThreadStackSampler::Buffers m_buffers;
    // Set on the GUI thread before the watchdog thread, which reads it, starts.
    std::optional<MainThreadStackSampler::Target> m_target;
};
