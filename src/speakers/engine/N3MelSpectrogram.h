#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <span>
#include <vector>

// Log-mel frames of mono float samples: optional pre-emphasis, a Hann window
// centred in an nFFT-point real DFT, the power spectrum, a Slaney-scale mel
// filterbank from 0 Hz to half the sample rate and a floored natural
// logarithm. Owns its DFT plan and scratch buffers, which every frame
// reuses, so one instance serves one caller at a time.
class N3MelSpectrogram {
public:
    enum class PaddingMode {
        center,    // nFFT/2 zeros are added before and after the input
        prePadded, // the input already holds every sample the frames need
    };
    enum class LogFloorMode {
        additive, // ln(e + logFloor)
        clamped,  // ln(max(e, logFloor))
    };

    struct Result {
        std::vector<float> features; // paddedFrameCount x nMels values, layout as the operation states
        qint64 frameCount = 0;
        qint64 paddedFrameCount = 0;
    };

    // A padTo below 2 is stored as 1. Throws std::length_error for a
    // geometry no buffer can be sized for: a count below 1 (sample rate,
    // nMels, nFFT, hop), a window longer than the DFT or negative, or sizes
    // whose products overflow.
    N3MelSpectrogram(qint64 sampleRate, qint64 nMels, qint64 nFFT, qint64 hopLength, qint64 winLength, qint64 padTo,
                     LogFloorMode logFloorMode, bool windowPeriodic, float preemph, float logFloor);
    ~N3MelSpectrogram();
    N3MelSpectrogram(const N3MelSpectrogram&) = delete;
    N3MelSpectrogram& operator=(const N3MelSpectrogram&) = delete;

    // The diarizer's geometry (16 kHz, 128 bands, 512-point DFT, 10 ms hop,
    // 25 ms symmetric window, additive floor 2^-24) with this pre-emphasis.
    static std::unique_ptr<N3MelSpectrogram> makeDiarizerInstance(float preemph);

    // Frame-major: frame t holds values t x nMels to (t + 1) x nMels - 1;
    // frames from frameCount up to paddedFrameCount are zeros. A given frame
    // count replaces the one the padding mode gives. An empty input or no
    // frame gives nMels zeros, frame count 0, padded frame count 1. Throws
    // std::length_error when the output cannot be sized.
    Result compute(std::span<const float> samples, PaddingMode padding, std::optional<qint64> frameCount = {},
                   float previousSample = 0.0f);
    // Always centred; band-major: value (t, m) at m x paddedFrameCount + t.
    Result computeMelMajor(std::span<const float> samples, float previousSample = 0.0f);
    // [1][nMels][frames] without padding or pre-emphasis, the window at the
    // start of the DFT buffer rather than centred.
    std::vector<std::vector<std::vector<float>>> computeNested(std::span<const float> samples);

    // w[i] = 0.5 (1 - cos(2 pi i / D)), D = n periodic, n - 1 symmetric.
    static std::vector<float> makeHannWindow(qint64 n, bool periodic);
    // nMels rows of nFFT/2 + 1 weights, area-normalised Slaney filters.
    static std::vector<std::vector<float>> makeMelFilterbank(qint64 nFFT, qint64 nMels, qint64 sampleRate, float fMin,
                                                             float fMax);
    // The Slaney mel scale in single precision, as the filterbank uses it.
    static float hzToMel(float hz);
    static float melToHz(float mel);

    qint64 sampleRate() const { return m_sampleRate; }
    qint64 nFFT() const { return m_nFFT; }
    qint64 hopLength() const { return m_hopLength; }
    qint64 winLength() const { return m_winLength; }
    float fMin() const { return m_fMin; }
    float fMax() const { return m_fMax; }
    float preemph() const { return m_preemph; }
    float logFloor() const { return m_logFloor; }
    LogFloorMode logFloorMode() const { return m_logFloorMode; }
    float padValue() const { return 0.0f; }
    qint64 nMels() const { return m_nMels; }
    qint64 padTo() const { return m_padTo; }
    bool windowPeriodic() const { return m_windowPeriodic; }
    qint64 bins() const { return m_nFFT / 2 + 1; }
    const std::vector<float>& hannWindow() const { return m_hannWindow; }
    const std::vector<std::vector<float>>& melFilterbank() const { return m_melFilterbank; }
    // nMels rows of bins() weights, one after the other.
    const std::vector<float>& melFilterbankFlat() const { return m_melFilterbankFlat; }
    // False when no DFT plan could be made; frames then keep the last power
    // spectrum (zeros at first).
    bool hasFftSetup() const;

private:
    struct Impl;

    qint64 frameCountFor(qint64 n, PaddingMode padding) const;
    // `frames` log-mel frames of y (length values) into out, frame-major;
    // frame t windows y from t x hop + offset on, placed at `offset` of the
    // DFT buffer and cut at the end of y.
    void logMelFrames(const float* y, qint64 length, qint64 frames, qint64 offset, float* out);

    qint64 m_sampleRate;
    qint64 m_nFFT;
    qint64 m_hopLength;
    qint64 m_winLength;
    float m_fMin = 0.0f;
    float m_fMax;
    float m_preemph;
    float m_logFloor;
    LogFloorMode m_logFloorMode;
    qint64 m_nMels;
    qint64 m_padTo;
    bool m_windowPeriodic;
    std::vector<float> m_hannWindow;
    std::vector<std::vector<float>> m_melFilterbank;
    std::vector<float> m_melFilterbankFlat;
    std::unique_ptr<Impl> m_impl;
};
