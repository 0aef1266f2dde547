#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The hyper-parameters at the head of a Parakeet TDT model file, as the
// library's loader reads them.
struct ParakeetModelFileHeader {
    int vocabularySize = 0;
    // Mel frames the encoder's graph is first sized for.
    int audioContext = 0;
    int audioState = 0;
    int audioHeads = 0;
    int audioLayers = 0;
    int mels = 0;
    // The weight type's ftype, the quantiser's version factor removed.
    int ftype = 0;
    int fft = 0;
    int subsamplingFactor = 0;
    int subsamplingChannels = 0;
    int convKernel = 0;
    int predictionDim = 0;
    int predictionLayers = 0;
    // Frames each TDT duration index advances.
    std::vector<int> durations;
    int maxTokensPerStep = 0;
    bool operator==(const ParakeetModelFileHeader&) const = default;
};

// Opens a Parakeet model file and walks it the way the library's loader
// will: the magic, every hyper-parameter the graphs rely on, the mel
// filters, the analysis window, the durations, the vocabulary, every tensor
// record against the names, shapes and types the loader expects, and the
// file's length against every tensor it declares. The loader trusts all of
// it (a short file reads as zeros, an oversized length allocates without
// bound, an unknown weight type aborts the process), so a file that fails
// here is never handed to it. The descriptor stays open for the load, which
// then reads the same file.
class ParakeetModelFileCheck {
public:
    // Follows links; never blocks on a FIFO.
    explicit ParakeetModelFileCheck(const char* path);
    ~ParakeetModelFileCheck();
    ParakeetModelFileCheck(const ParakeetModelFileCheck&) = delete;
    ParakeetModelFileCheck& operator=(const ParakeetModelFileCheck&) = delete;

    bool passed() const { return m_problem.isEmpty(); }
    // Why the file cannot be loaded, free of user content ("not a Parakeet
    // model file", "truncated tensor data of joint.enc.weight").
    const QString& problem() const { return m_problem; }
    // The file ends before what it declares; an empty file included.
    bool truncated() const { return m_truncated; }
    int descriptor() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    // As far as it was read; complete when the check passed.
    const ParakeetModelFileHeader& header() const { return m_header; }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    QString m_problem;
    bool m_truncated = false;
    ParakeetModelFileHeader m_header;
};
