/*
 * Counts or lists each request before anything can fail, so failed attempts show up too, then
 * passes the work to the reader or writer the test set. Where a fault is scripted, it is thrown
 * before that reader is looked at.
 */
#include "fakes/recognition/FakeVirevidRunServices.h"

QCoro::Task<std::optional<double>> FakeVirevidRunServices::audioFileDuration(QString path) {
    ++probes;
    // Only the outer optional is tested, so an answer holding none is returned without reaching
    // the decoder.
    if (probeAnswer)
        co_return *probeAnswer;
    if (!decoder)
        co_return std::nullopt;
    co_return co_await decoder->probeAudioDuration(path);
}

QCoro::Task<NormalizedAudioSourceReceipt> FakeVirevidRunServices::prepareNormalizedAudio(QString path, QUuid id) {
    ++normalizations;
    // The script stays set after the throw, so later calls fail too until the test clears it.
    if (normalizeFailure)
        std::rethrow_exception(normalizeFailure);
    if (!normalizer)
        throw std::runtime_error("no normaliser");
    NormalizedAudioSourceReceipt receipt = co_await normalizer->prepare(path, id);
    if (afterNormalize)
        afterNormalize(receipt);
    co_return receipt;
}

QCoro::Task<std::vector<float>> FakeVirevidRunServices::decodeAudioSamplesAsync(QString path, std::optional<double>,
                                                                                std::optional<double>) {
    ++memoryDecodes;
    if (decodeFailure)
        std::rethrow_exception(decodeFailure);
    if (!decoder)
        throw std::runtime_error("no decoder");
    // The pool job captures this copy instead of the fake; the decoder itself must outlive the
    // job.
    AudioFileDecoder* reader = decoder;
    auto job = [reader, path] { return reader->decodeAudioFile(path); };
    std::vector<float> samples = co_await runOnThreadPool(std::move(job));
    if (afterDecode)
        afterDecode();
    co_return samples;
}

QCoro::Task<std::vector<float>> FakeVirevidRunServices::decodeAudioWithAssetReader(QString path) {
    ++assetReads;
    if (assetReaderFailure)
        std::rethrow_exception(assetReaderFailure);
    if (!decoder)
        throw std::runtime_error("no decoder");
    co_return co_await decoder->decodeAudioFileWithAssetReader(path);
}

QCoro::Task<bool> FakeVirevidRunServices::writeMarkdownTranscript(TranscriptMarkdownRequest request) {
    markdownRequests.append(request);
    if (!markdownWriter)
        co_return false;
    // The job owns copies of the writer and request, so replacing markdownWriter meanwhile does
    // not affect it.
    std::function<bool(const TranscriptMarkdownRequest&)> writer = markdownWriter;
    auto job = [writer, request] { return writer(request); };
    co_return co_await runOnThreadPool(std::move(job));
}
