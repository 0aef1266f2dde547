#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class AudioFileDecoder;
class MediaDecoder;

// Reads a finished meeting track in windows of at most 30 seconds, each
// converted to 16 kHz mono float samples. Reads are serialised: whether they
// come through the blocking call or the asynchronous one, one runs at a time,
// off the main thread for the asynchronous form. The reader may be destroyed
// while an asynchronous read runs; the read keeps the file open until it ends.
class MeetingTrackWindowReader {
public:
    static constexpr double kWindowSeconds = 30.0;
    static constexpr int kSampleRate = 16'000;

    // Opens the track with the audio-file reader; nothing when it cannot be
    // opened or declares no sample rate or no length.
    static std::unique_ptr<MeetingTrackWindowReader> open(MediaDecoder& media, const QString& path);

    ~MeetingTrackWindowReader();
    MeetingTrackWindowReader(const MeetingTrackWindowReader&) = delete;
    MeetingTrackWindowReader& operator=(const MeetingTrackWindowReader&) = delete;

    // The track's length: its frames over its sample rate.
    double trackSeconds() const noexcept { return m_trackSeconds; }

    // The samples of [start, start + duration), cut at the track's end: an
    // empty list when the window lies at or past the end; nothing when the
    // read or the conversion fails (logged).
    std::optional<std::vector<float>> readWindowBlocking(double start, double duration);
    QCoro::Task<std::optional<std::vector<float>>> readWindow(double start, double duration);

    struct State;

private:
    MeetingTrackWindowReader(std::shared_ptr<State> state, double trackSeconds);

    std::shared_ptr<State> m_state;
    double m_trackSeconds = 0;
};

// The whole track as 16 kHz mono float samples, for a track the window
// reader cannot open: the audio-file decoder first, then the asset reader;
// nothing (logged) when both fail. Runs on the thread pool; the decoder must
// outlive the task.
QCoro::Task<std::optional<std::vector<float>>> decodeFallbackTrack(AudioFileDecoder& decoder, QString path);
std::optional<std::vector<float>> decodeFallbackTrackBlocking(AudioFileDecoder& decoder, const QString& path);

// Whether a track covered enough of the meeting. `lead` is how late the
// track started on the session clock; up to 10 s of it is forgiven, and a
// fifth of the rest (at most 10 s) may be missing at the end.
bool isMeetingTrackComplete(double expectedSeconds, double leadSeconds, double coveredSeconds);
