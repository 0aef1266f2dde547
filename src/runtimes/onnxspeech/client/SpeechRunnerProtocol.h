#pragma once

// What the program and its speech runner (murmurscribe-speech-runner) say to
// each other. The runner's stdin and stdout are both the runner's end of one
// Unix stream socket; everything on it is a frame:
//
//   bytes 0-3   "MSR1"
//   bytes 4-7   the frame's kind, uint32 little-endian
//   bytes 8-11  the payload's length in bytes, uint32 little-endian, at most
//               kSpeechRunnerMaxPayloadBytes
//   then the payload
//
// The program asks, the runner answers each request with one frame before it
// reads the next:
//
//   loadSenseVoice (1)  JSON {"modelFile", "tokensFile", "language",
//                       "inverseTextNormalization", "threads"}
//   loadQwen3Asr (2)    JSON {"convFrontEndFile", "encoderFile",
//                       "decoderFile", "tokenizerFolder", "maxNewTokens",
//                       "threads"}
//                       -> loaded (16), empty, or failed
//   transcribe (3)      16 kHz mono samples as float32 little-endian
//                       -> result (17), JSON {"text", "tokens": [texts],
//                       "tokenTimes": [seconds], "language", "emotion",
//                       "event"}, or failed
//   loadSpeakerDiarization (4)  JSON {"segmentationModel", "embeddingModel",
//                       "threads", "windowShiftRatio", "minDurationOn",
//                       "minDurationOff", "clusteringThreshold"}
//                       -> loaded (16), empty, or failed
//   diarize (5)         JSON {"sampleCount", "clusterCount" (-1: none)},
//                       followed by audio (6) frames of 16 kHz mono samples
//                       as float32 little-endian, at most
//                       kSpeechRunnerAudioFrameSamples each, until
//                       sampleCount samples are sent
//                       -> any number of progress (19), JSON {"fraction"},
//                       then diarization (20), JSON {"automatic":
//                       {"numSpeakers", "segments": [[start, end, speaker]]},
//                       "requested": the same or absent}, or failed
//   failed (18)         JSON {"code", "detail"}: a stable snake_case code and
//                       a log detail that holds no path or recognised text
//
// A runner holds one model (the two diarization models count as one): a
// load comes first and only once. It ends with
// status 0 when its stdin reaches its end (the program closed its side or
// went away) and with kSpeechRunnerProtocolExit on a frame it cannot read,
// since the stream cannot be followed after one.

#include "runtimes/onnxspeech/OnnxSpeechModelOptions.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>
#include <vector>

enum class SpeechRunnerFrameKind : quint32 {
    loadSenseVoice = 1,
    loadQwen3Asr = 2,
    transcribe = 3,
    loadSpeakerDiarization = 4,
    diarize = 5,
    audio = 6,
    loaded = 16,
    result = 17,
    failed = 18,
    progress = 19,
    diarization = 20,
};

struct SpeechRunnerFrameHeader {
    SpeechRunnerFrameKind kind = SpeechRunnerFrameKind::failed;
    quint32 payloadBytes = 0;

    bool operator==(const SpeechRunnerFrameHeader&) const = default;
};

inline constexpr qsizetype kSpeechRunnerFrameHeaderBytes = 12;
// Above two hours of audio at once; a frame's whole payload is held in memory.
inline constexpr quint32 kSpeechRunnerMaxPayloadBytes = 512u * 1024u * 1024u;
inline constexpr int kSpeechRunnerProtocolExit = 2;
// 30 s of audio: a diarized recording is sent in frames of this many samples
// at most, so that neither side holds it twice.
inline constexpr qint64 kSpeechRunnerAudioFrameSamples = 480'000;

// What a diarize request asks.
struct SpeakerDiarizationRequest {
    qint64 sampleCount = 0;
    // At least 1, or none: the threshold decides.
    std::optional<int> clusterCount;

    bool operator==(const SpeakerDiarizationRequest&) const = default;
};

// A failure the runner answers instead of a result.
struct SpeechRunnerFailedAnswer {
    QString code;
    QString detail;

    bool operator==(const SpeechRunnerFailedAnswer&) const = default;
};

QByteArray speechRunnerFrameHeader(SpeechRunnerFrameKind kind, quint32 payloadBytes);
// None for another magic, an unknown kind or a payload above the bound;
// `bytes` holds kSpeechRunnerFrameHeaderBytes bytes.
std::optional<SpeechRunnerFrameHeader> speechRunnerFrameHeaderFromBytes(QByteArrayView bytes);

// The payloads. Each reader gives none for anything but the exact shape
// (wrong JSON, a field of another type, a length that is no whole number of
// samples), a missing field reads as its default.
QByteArray senseVoiceOptionsPayload(const SenseVoiceOnnxOptions& options);
std::optional<SenseVoiceOnnxOptions> senseVoiceOptionsFromPayload(QByteArrayView payload);
QByteArray qwen3AsrOptionsPayload(const Qwen3AsrOnnxOptions& options);
std::optional<Qwen3AsrOnnxOptions> qwen3AsrOptionsFromPayload(QByteArrayView payload);
QByteArray speechResultPayload(const OnnxSpeechResult& result);
std::optional<OnnxSpeechResult> speechResultFromPayload(QByteArrayView payload);
QByteArray failedAnswerPayload(const SpeechRunnerFailedAnswer& answer);
std::optional<SpeechRunnerFailedAnswer> failedAnswerFromPayload(QByteArrayView payload);
QByteArray speakerDiarizationOptionsPayload(const SpeakerDiarizationLoadOptions& options);
std::optional<SpeakerDiarizationLoadOptions> speakerDiarizationOptionsFromPayload(QByteArrayView payload);
// A sample count below 0 or a cluster count below 1 (other than -1) reads as none.
QByteArray speakerDiarizationRequestPayload(const SpeakerDiarizationRequest& request);
std::optional<SpeakerDiarizationRequest> speakerDiarizationRequestFromPayload(QByteArrayView payload);
// A fraction outside [0, 1] reads as none.
QByteArray progressPayload(double fraction);
std::optional<double> progressFromPayload(QByteArrayView payload);
// A segment that is not three numbers, with a whole speaker of at least 0,
// reads as none.
QByteArray speakerDiarizationAnswerPayload(const SpeakerDiarizationAnswer& answer);
std::optional<SpeakerDiarizationAnswer> speakerDiarizationAnswerFromPayload(QByteArrayView payload);
QByteArray samplesPayload(std::span<const float> samples);
std::optional<std::vector<float>> samplesFromPayload(QByteArrayView payload);
