#pragma once

#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "meeting/capture/SystemAudioSampleNormalizer.h"

#include "core/Error.h"

// The pieces the capture's source files share.

struct MeetingMicrophoneStreamCapture::Handlers {
    std::function<void(float)> audioLevel;
    std::function<void(const std::vector<float>&)> samples;
    std::function<void(const MeetingAudioTransportEvent&)> transport;
    std::function<void(const MeetingMicrophoneRestartReceipt&, double)> routeRecovery;
};

// Per start: the transport callback of that start, the buffers written and
// those the track file refused.
struct MeetingMicrophoneStreamCapture::Ledger {
    qint64 generation = 0;
    std::function<void(const MeetingAudioTransportEvent&)> transport;
    std::mutex lock;
    qint64 written = 0;
    qint64 failed = 0;
    // Refused since the last buffer written.
    qint64 failedInARow = 0;

    // The refused buffers in a row, this one included.
    qint64 countFailedWrite() {
        std::lock_guard guard(lock);
        ++failed;
        return ++failedInARow;
    }
};

struct MeetingMicrophoneStreamCapture::Engine {
    std::shared_ptr<MeetingMicrophoneStream> stream;
    MeetingMicrophoneRouteRequest request;
    // What the stream delivers; also what it was asked to deliver.
    MeetingMicrophoneStreamFormat tapFormat;
    // The source it was meant to read; absent for the server's default.
    std::optional<AudioDeviceId> target;
};

// One segment's conversion to the track format. Used only by the delivery
// thread of that segment's stream.
struct MeetingMicrophoneStreamCapture::Converter {
    MeetingMicrophoneStreamFormat input;
    SystemAudioSampleNormalizer normalizer;
};

// The capture's own failures, with the codes the receipts and logs classify.
class MeetingMicrophoneCaptureError final : public Error {
public:
    MeetingMicrophoneCaptureError(qint64 code, const QString& description);
    QString errorDomain() const override;
    qint64 domainCode() const override { return m_code; }

private:
    qint64 m_code;
};

namespace meetingmiccapture {

inline constexpr qint64 kInvalidFormatCode = -1;
inline constexpr qint64 kConverterCode = -2;
inline constexpr qint64 kTapCode = -3;
inline constexpr qint64 kStartCode = -4;

// "48000.0": rates print with one decimal.
QString rateText(double rate);
// Whether the 16 kHz mono conversion can be built for `format` (a rate the
// filter cannot take fails here, before any file or segment needs it).
bool canConvert(const MeetingMicrophoneStreamFormat& format);

} // namespace meetingmiccapture
