#pragma once

#include "core/Error.h"
#include "core/MediaTime.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

class SerialExecutor;

// Where a meeting's far side comes from: what the computer plays, as a
// stream of float PCM buffers stamped on CLOCK_MONOTONIC. On Linux it is the
// sound server's monitor of the default output; a fake stands in for tests.

// A stream's failure or end, in the stream domain "sck" with its codes:
// connection lost -3805, output gone and none left -3815, stopped by the
// server with its output still there -3817, access -3801, else -3811.
class SystemAudioStreamError final : public Error {
public:
    static constexpr const char* kDomain = "sck";
    static constexpr int connectionLost = -3805;
    static constexpr int noOutputLeft = -3815;
    static constexpr int stoppedByServer = -3817;
    static constexpr int accessDenied = -3801;
    static constexpr int otherFailure = -3811;

    SystemAudioStreamError(int code, const QString& detail);
    int code() const noexcept { return m_code; }
    QString domain() const { return QString::fromLatin1(kDomain); }
    const QString& detail() const noexcept { return m_detail; }
    QString errorDomain() const override;
    qint64 domainCode() const override;

private:
    int m_code;
    QString m_detail;
};

// An application that plays through the sound server.
struct SystemAudioApplication {
    // The desktop identifier the program mapping gives the client.
    QString bundleIdentifier;
    qint64 processID = 0;
    bool operator==(const SystemAudioApplication&) const = default;
};

// What can be captured: the outputs ("displays": the capture needs one) and
// the applications playing sound.
struct SystemAudioShareableContent {
    // Names of the outputs a stream can follow; the first is the default.
    QList<QString> displays;
    QList<SystemAudioApplication> applications;
};

// The settings of a stream, the same for the first and every restarted one.
struct SystemAudioStreamSetup {
    QString display;
    // Applications whose own sound is left out where the layer can (the
    // program itself).
    QList<SystemAudioApplication> excludedApplications;
    double sampleRate = 48'000;
    int channels = 2;
    bool excludesCurrentProcessAudio = true;
};

// One buffer of a stream: interleaved 32-bit floats.
struct SystemAudioBuffer {
    MediaTime presentationTime;
    // Invalid or zero when the layer could not say.
    MediaTime duration;
    double sampleRate = 0;
    int channels = 0;
    std::int64_t frameCount = 0;
    // frameCount × channels values; valid for the call only.
    std::span<const float> samples;
};

class SystemAudioStream;

// Receives a stream's buffers (on the queue the output was added on, in
// order) and its end (on the layer's own thread). Must outlive the stream
// or be removed from it by stopCapture.
class SystemAudioStreamOutput {
public:
    virtual ~SystemAudioStreamOutput() = default;
    // `arrivalUptime`: CLOCK_MONOTONIC seconds when the buffer arrived.
    virtual void streamDidOutputAudio(SystemAudioStream& stream, const SystemAudioBuffer& buffer,
                                      double arrivalUptime) = 0;
};

class SystemAudioStreamDelegate {
public:
    virtual ~SystemAudioStreamDelegate() = default;
    // The stream ended on its own (not by stopCapture); `error` is a
    // SystemAudioStreamError.
    virtual void streamDidStop(SystemAudioStream& stream, std::exception_ptr error) = 0;
};

// One running stream. Its operations may be awaited from any thread that
// runs an event loop.
class SystemAudioStream {
public:
    virtual ~SystemAudioStream() = default;
    // Before start: buffers go to `output` as jobs on `queue`, which must
    // outlive the stream.
    virtual void addAudioOutput(SystemAudioStreamOutput& output, SerialExecutor& queue) = 0;
    // Throws SystemAudioStreamError.
    virtual QCoro::Task<> startCapture() = 0;
    // Ends delivery; no buffer or end report follows its completion. Throws
    // SystemAudioStreamError.
    virtual QCoro::Task<> stopCapture() = 0;
};

class SystemAudioSource {
public:
    virtual ~SystemAudioSource() = default;
    // Throws SystemAudioStreamError (no server: otherFailure).
    virtual QCoro::Task<SystemAudioShareableContent> shareableContent() = 0;
    virtual std::shared_ptr<SystemAudioStream> makeStream(const SystemAudioStreamSetup& setup,
                                                          SystemAudioStreamDelegate& delegate) = 0;
};
