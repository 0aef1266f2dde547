/*
 * Adapts MainThreadStackSampler's static functions to the capture interface, holding the target
 * and the frame buffers between calls.
 */
#include "diagnosticsreport/SamplerMainThreadStackCapture.h"

SamplerMainThreadStackCapture::SamplerMainThreadStackCapture() : m_buffers(MainThreadStackSampler::kFrameCapacity) {}

SamplerMainThreadStackCapture::~SamplerMainThreadStackCapture() = default;

bool SamplerMainThreadStackCapture::prepareCurrentThread() {
    m_target = MainThreadStackSampler::prepareCurrentThread();
    return m_target.has_value();
}

// m_target is dereferenced without a check, so prepareCurrentThread must have returned true first.
// The result is either the frame addresses or a status text for the failure.
std::variant<std::vector<quintptr>, QString> SamplerMainThreadStackCapture::capture() {
    const std::variant<int, MainThreadStackSampler::CaptureError> result =
        MainThreadStackSampler::capture(*m_target, m_buffers);
    if (const auto* error = std::get_if<MainThreadStackSampler::CaptureError>(&result))
        return MainThreadStackSampler::failureStatus(*error);
    const std::span<const quintptr> frames = m_buffers.frames(std::get<int>(result));
    // Copied out of the buffers, since the next capture writes into the same ones.
    return std::vector<quintptr>(frames.begin(), frames.end());
}

QStringList SamplerMainThreadStackCapture::formatFrames(std::span<const quintptr> addresses, int limit) const {
    return MainThreadStackSampler::formatFrames(addresses, limit);
}
