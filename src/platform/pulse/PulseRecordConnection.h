#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// The client library's text for one of its error codes.
QString pulseErrorText(int code);

struct pa_sample_spec;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_timing_info;
class PulseAudioDevices;

// What the level meter's tap and the recorder's stream share: a record
// stream on the connection of a PulseAudioDevices (which must outlive it)
// that never moves to another device (PA_STREAM_DONT_MOVE: a vanished
// microphone ends the stream instead of being silently replaced), whose read
// callback hands every slice to a sink, and whose end is logged and reported.
class PulseRecordConnection {
public:
    enum class SampleFormat { float32, int16 };
    struct Format {
        SampleFormat sampleFormat = SampleFormat::float32;
        double sampleRate = 0;
        int channels = 1;
        int fragmentFrames = 1024;
        // Opened stopped; cork(false) starts it.
        bool startCorked = false;
        // Keeps the timing figures current, for latency().
        bool timing = false;
        // Records only this one sink input of the monitored sink (the
        // server's index), not the monitor's whole mix: `serverName` is then
        // the monitor source of the sink it plays on.
        std::optional<std::uint32_t> monitoredSinkInput;
    };
    // Run on the client-library thread. `slice` and `failed` are the
    // real-time path: they must not allocate, lock or log.
    struct Callbacks {
        void* userdata = nullptr;
        void (*slice)(void* userdata, const void* data, std::size_t bytes) noexcept = nullptr;
        // Instead of `slice`, with CLOCK_MONOTONIC seconds: when the slice
        // was read, and when its first frame was recorded (the read time
        // minus what is queued from that frame on and the source's latency,
        // which is 0 before the first timing figures: ask for `timing`).
        void (*timedSlice)(void* userdata, const void* data, std::size_t bytes, double arrival,
                           double firstFrameTime) noexcept = nullptr;
        // A slice could not be read; the sound server's error code.
        void (*failed)(void* userdata, int status) noexcept = nullptr;
        // The stream failed or was terminated by the server; endStatus()
        // holds the server's error code by then.
        void (*ended)(void* userdata) noexcept = nullptr;
        // The server has set the stream up.
        void (*ready)(void* userdata) noexcept = nullptr;
        // The server suspended the stream's device (true) or resumed it.
        void (*suspended)(void* userdata, bool suspended) noexcept = nullptr;
    };
    struct Failure {
        // False: the stream object could not even be made.
        bool created = false;
        int status = 0;
        QString detail;
    };

    // Throws Failure.
    PulseRecordConnection(PulseAudioDevices& devices, const char* streamName, const QString& serverName,
                          const Format& format, Callbacks callbacks);
    ~PulseRecordConnection();
    PulseRecordConnection(const PulseRecordConnection&) = delete;
    PulseRecordConnection& operator=(const PulseRecordConnection&) = delete;

    // Blocks until the server has set the stream up; throws Failure. Never
    // on the client-library thread.
    void waitUntilReady();
    // Blocks until the server answered: 0 or its error code.
    int cork(bool corked);
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }
    // The server's error code of the stream's end; 0 before it ended.
    int endStatus() const { return m_endStatus.load(std::memory_order_acquire); }
    std::optional<double> latencySeconds() const;
    // The server's name of the device the stream records; empty unless the
    // stream is set up.
    QString deviceName() const;

    // How long before `wallNow` (CLOCK_REALTIME seconds, the clock the
    // figures are stamped on) the newest of `queuedBytes` queued bytes was
    // recorded, by the stream's last timing figures: the source's and the
    // transport's latency, less what of the source's part has since come
    // into the queue in a burst. Real-time path.
    static double newestFrameAge(const pa_timing_info& timing, std::size_t queuedBytes, const pa_sample_spec& spec,
                                 double wallNow) noexcept;

private:
    static void onRead(pa_stream* stream, std::size_t bytes, void* userdata) noexcept;
    static void onState(pa_stream* stream, void* userdata) noexcept;
    static void onSuspended(pa_stream* stream, void* userdata) noexcept;
    static void onAbandonedState(pa_stream* stream, void* userdata) noexcept;

    pa_threaded_mainloop* m_loop;
    pa_stream* m_stream = nullptr;
    const QString m_name;
    Callbacks m_callbacks;
    std::atomic<bool> m_ended {false};
    std::atomic<int> m_endStatus {0};
};
