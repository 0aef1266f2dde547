/*
 * Finds who spoke when in a recording through the sherpa-onnx C API, turning its raw handles and
 * answers into owned C++ values or an OnnxSpeechError. Creation loads the library, tries the
 * embedding model alone, then builds the one diarization handle that later runs share. A run
 * clusters automatically first and clusters again only when a requested count differs from the
 * speakers found. Each clustering writes its count into the shared handle before processing, so
 * runs must not overlap even though the methods are const.
 */
#include "runtimes/onnxspeech/OnnxSpeakerDiarization.h"

#include "runtimes/onnxspeech/OnnxSpeakerDiarizationConfig.h"
#include "runtimes/onnxspeech/OnnxSpeechCApi.h"
#include "runtimes/onnxspeech/OnnxSpeechError.h"
#include "runtimes/onnxspeech/OnnxSpeechLibrary.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using sherpa_onnx_c::OfflineSpeakerDiarizationConfig;

// The deleters here pair each library object with its own destroy call, so a throw halfway through
// still frees what was made. unique_ptr skips them for null, which lets callers wrap a create call
// first and test it afterwards.
struct DiarizationRelease {
    void operator()(const sherpa_onnx_c::OfflineSpeakerDiarization* diarization) const {
        SherpaOnnxDestroyOfflineSpeakerDiarization(diarization);
    }
};
struct ResultRelease {
    void operator()(const sherpa_onnx_c::OfflineSpeakerDiarizationResult* result) const {
        SherpaOnnxOfflineSpeakerDiarizationDestroyResult(result);
    }
};
struct SegmentsRelease {
    void operator()(const sherpa_onnx_c::OfflineSpeakerDiarizationSegment* segments) const {
        SherpaOnnxOfflineSpeakerDiarizationDestroySegment(segments);
    }
};
struct ExtractorRelease {
    void operator()(const sherpa_onnx_c::SpeakerEmbeddingExtractor* extractor) const {
        SherpaOnnxDestroySpeakerEmbeddingExtractor(extractor);
    }
};
struct OnlineStreamRelease {
    void operator()(const sherpa_onnx_c::OnlineStream* stream) const { SherpaOnnxDestroyOnlineStream(stream); }
};
struct EmbeddingRelease {
    void operator()(const float* embedding) const { SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(embedding); }
};

constexpr int kAutomatic = OnnxSpeakerDiarizationConfig::kAutomaticClusters;

// One second of a 440 Hz tone, enough audio for any embedding model.
std::vector<float> probeTone() {
    std::vector<float> samples(OnnxSpeakerDiarization::kSampleRate);
    // The phase step is 2π·440/16000, about 0.173 rad, so sample 0 is 0 and sample 1 about 0.017;
    // the peak of 0.1 stays well inside [-1, 1].
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) /
                                           OnnxSpeakerDiarization::kSampleRate));
    return samples;
}

// The embedding model answers one embedding of finite values, or is
// unusable; a model the library cannot run at all ends the process here.
void probeEmbeddingModel(const sherpa_onnx_c::SpeakerEmbeddingExtractorConfig& config) {
    // Declared before the stream and the embedding made from it, so it is destroyed after both.
    const std::unique_ptr<const sherpa_onnx_c::SpeakerEmbeddingExtractor, ExtractorRelease> extractor(
        SherpaOnnxCreateSpeakerEmbeddingExtractor(&config));
    if (!extractor)
        throw OnnxSpeechError::modelUnusable(u"the library refused the speaker-embedding model"_s);
    // The embedding comes back as a bare pointer without a length, so this number is what bounds
    // the loop that reads it.
    const int32_t dimension = SherpaOnnxSpeakerEmbeddingExtractorDim(extractor.get());
    const std::unique_ptr<const sherpa_onnx_c::OnlineStream, OnlineStreamRelease> stream(
        SherpaOnnxSpeakerEmbeddingExtractorCreateStream(extractor.get()));
    if (dimension <= 0 || !stream)
        throw OnnxSpeechError::modelUnusable(u"the speaker-embedding model gives no embedding"_s);
    const std::vector<float> tone = probeTone();
    SherpaOnnxOnlineStreamAcceptWaveform(stream.get(), OnnxSpeakerDiarization::kSampleRate, tone.data(),
                                         int32_t(tone.size()));
    // Marks the end of the audio before readiness is asked: one second is all this stream will
    // get.
    SherpaOnnxOnlineStreamInputFinished(stream.get());
    if (!SherpaOnnxSpeakerEmbeddingExtractorIsReady(extractor.get(), stream.get()))
        throw OnnxSpeechError::modelUnusable(u"the speaker-embedding model takes no second of audio"_s);
    const std::unique_ptr<const float, EmbeddingRelease> embedding(
        SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(extractor.get(), stream.get()));
    if (!embedding)
        throw OnnxSpeechError::modelUnusable(u"the speaker-embedding model gives no embedding"_s);
    for (int32_t i = 0; i < dimension; ++i) {
        if (!std::isfinite(embedding.get()[i]))
            throw OnnxSpeechError::modelUnusable(u"the speaker-embedding model gives values that are no numbers"_s);
    }
}

// What the progress callback hands back to the caller's function, and the
// exception that function threw: none may pass through the library.
struct ProgressRelay {
    // Borrowed from cluster's caller; it only has to live as long as the processing call.
    const std::function<void(double)>* progress = nullptr;
    double offset = 0;
    double scale = 1;
    std::exception_ptr thrown;
};

// Maps the library's counts to a fraction, so 3 of 4 reports 0.75 with the default offset and
// scale. A total of 0 is skipped before the division, and an empty function before it is called.
// The library does not read the answer, so a throw cannot stop the run: later calls just return
// early.
int32_t relayProgress(int32_t processed, int32_t total, void* arg) {
    auto* relay = static_cast<ProgressRelay*>(arg);
    if (relay->thrown || total <= 0 || !*relay->progress)
        return 0;
    try {
        (*relay->progress)(relay->offset + relay->scale * std::clamp(double(processed) / total, 0.0, 1.0));
    } catch (...) {
        relay->thrown = std::current_exception();
    }
    return 0;
}

// Counts distinct labels by sorting and dropping repeats: 2, 0, 2 becomes 0, 2 and gives 2.
// Without segments the answer is 0.
int distinctSpeakers(const SpeakerDiarizationClustering& clustering) {
    std::vector<int> speakers;
    for (const SpeakerDiarizationSegment& segment : clustering.segments)
        speakers.push_back(segment.speaker);
    std::sort(speakers.begin(), speakers.end());
    return int(std::unique(speakers.begin(), speakers.end()) - speakers.begin());
}

}  // namespace

struct OnnxSpeakerDiarization::Impl {
    explicit Impl(const SpeakerDiarizationLoadOptions& options) : library(options) {}

    // Declared before the handle and so destroyed after it, since the config points into path
    // strings held here.
    OnnxSpeakerDiarizationConfig library;
    std::unique_ptr<const sherpa_onnx_c::OfflineSpeakerDiarization, DiarizationRelease> diarization;
};

OnnxSpeakerDiarization::OnnxSpeakerDiarization(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defaulted here rather than in the header because unique_ptr can only delete Impl where it is
// complete.
OnnxSpeakerDiarization::~OnnxSpeakerDiarization() = default;

std::unique_ptr<OnnxSpeakerDiarization> OnnxSpeakerDiarization::create(const SpeakerDiarizationLoadOptions& options) {
    // Has to come before any other call into the library, the probe's included.
    OnnxSpeechLibrary::load();
    auto impl = std::make_unique<Impl>(options);
    // Before the diarization is made, and gone by then: the probe's own copy
    // of the embedding model never sits beside the diarization's, which
    // would raise the runner's peak by the model and its session.
    probeEmbeddingModel(impl->library.config.embedding);
    // The library has said why on stderr, which the helper process keeps
    // away from our logs: it names the models' paths.
    impl->diarization.reset(SherpaOnnxCreateOfflineSpeakerDiarization(&impl->library.config));
    if (!impl->diarization)
        throw OnnxSpeechError::modelUnusable(u"the library refused the speaker segmentation or embedding model"_s);
    const int32_t rate = SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(impl->diarization.get());
    // Processing takes samples without a rate, so a model expecting another one would misread them
    // unnoticed.
    if (rate != kSampleRate)
        throw OnnxSpeechError::modelUnusable(u"the speaker segmentation model takes %1 Hz audio"_s.arg(rate));
    // The constructor is private, out of make_unique's reach.
    return std::unique_ptr<OnnxSpeakerDiarization>(new OnnxSpeakerDiarization(std::move(impl)));
}

SpeakerDiarizationAnswer OnnxSpeakerDiarization::diarize(std::span<const float> samples,
                                                         std::optional<int> clusterCount,
                                                         const std::function<void(double)>& progress) const {
    // The count is later narrowed to int32_t; the limit of 2147483647 samples is about 37 hours at
    // 16 kHz.
    if (samples.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw OnnxSpeechError::inputRejected(
            u"%1 samples are more than the library takes in one diarization"_s.arg(samples.size()));
    // Also keeps -1 out, which the clustering would take as a request for the automatic mode.
    if (clusterCount && *clusterCount < 1)
        throw OnnxSpeechError::inputRejected(u"%1 speakers were asked for"_s.arg(*clusterCount));
    SpeakerDiarizationAnswer answer;
    // A second run may follow: the first reports the first half.
    const double firstShare = clusterCount ? 0.5 : 1.0;
    // With a count given, a fraction of 0.5 is reported as 0.25. If the second run then proves
    // unnecessary, nothing above 0.5 is reported, so a caller should take the return, not a 1, as
    // the end.
    answer.automatic = cluster(samples, kAutomatic, [&](double fraction) {
        if (progress)
            progress(fraction * firstShare);
    });
    // The speakers the segments name, not the library's count: a cluster
    // whose turns were all too short names none.
    if (clusterCount && distinctSpeakers(answer.automatic) != *clusterCount) {
        // Asked for 3 when the segments name 2, the recording is processed again; asked for 2,
        // this is skipped and only the automatic answer is filled.
        answer.requested = cluster(samples, *clusterCount, [&](double fraction) {
            if (progress)
                progress(0.5 + fraction * 0.5);
        });
    }
    return answer;
}

SpeakerDiarizationClustering OnnxSpeakerDiarization::cluster(std::span<const float> samples, int clusterCount,
                                                             const std::function<void(double)>& progress) const {
    // Only the clustering can change once the diarization is made.
    OfflineSpeakerDiarizationConfig config = m_impl->library.config;
    // Set on a copy, so the stored config stays automatic; the copied path pointers still lead
    // into the Impl's strings.
    config.clustering.num_clusters = clusterCount;
    // Needed for automatic runs too, as the handle would otherwise keep the count of the run
    // before.
    SherpaOnnxOfflineSpeakerDiarizationSetConfig(m_impl->diarization.get(), &config);
    ProgressRelay relay;
    relay.progress = &progress;
    const std::unique_ptr<const sherpa_onnx_c::OfflineSpeakerDiarizationResult, ResultRelease> result(
        SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback(m_impl->diarization.get(), samples.data(),
                                                              int32_t(samples.size()), relayProgress, &relay));
    // Checked before the result, so the caller's own exception wins over a missing result.
    if (relay.thrown)
        std::rethrow_exception(relay.thrown);
    if (!result)
        throw OnnxSpeechError::resultUnreadable(u"the library gave no diarization result"_s);
    SpeakerDiarizationClustering clustering;
    clustering.numSpeakers = SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers(result.get());
    const int32_t count = SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(result.get());
    // No turns is a valid answer, not an error, and returns before the sorted array is asked for.
    if (count <= 0)
        return clustering;
    const std::unique_ptr<const sherpa_onnx_c::OfflineSpeakerDiarizationSegment, SegmentsRelease> segments(
        SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(result.get()));
    if (!segments)
        throw OnnxSpeechError::resultUnreadable(u"the library gave no diarization segments"_s);
    clustering.segments.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const sherpa_onnx_c::OfflineSpeakerDiarizationSegment& segment = segments.get()[i];
        // NaN needs the finite checks, since comparing it with < is false; a turn whose end equals
        // its start passes.
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end) || segment.end < segment.start ||
            segment.speaker < 0)
            throw OnnxSpeechError::resultUnreadable(u"the library gave a diarization segment out of shape"_s);
        clustering.segments.push_back({segment.start, segment.end, int(segment.speaker)});
    }
    return clustering;
}
