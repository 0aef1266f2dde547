/*
 * Turns the model server catalogue into the two files to fetch, each with its source, digest, size
 * and path inside the model folder. The static path functions also serve the store, so download,
 * marker and loading agree on one spelling.
 */
#include "speakers/store/OnnxSpeakerModelSpec.h"

#include "models/ModelServerCatalogue.h"

QString OnnxSpeakerModelSpec::segmentationPath() {
    return kSegmentationFolder.toString() + u'/' + kSegmentationFileName.toString();
}

QString OnnxSpeakerModelSpec::embeddingPath() {
    return kEmbeddingFolder.toString() + u'/' + kEmbeddingFileName.toString();
}

std::vector<OnnxSpeakerModelFile> OnnxSpeakerModelSpec::files() const { return {segmentation, embedding}; }

std::optional<OnnxSpeakerModelSpec> OnnxSpeakerModelSpec::fromCatalogue(const ModelServerCatalogue& catalogue) {
    // One file alone is no usable source, since an install consists of both.
    if (!catalogue.speakerSegmentation || !catalogue.speakerEmbedding)
        return std::nullopt;
    const auto fileOf = [&catalogue](const ModelServerArchive& archive, const QString& relativePath) {
        return OnnxSpeakerModelFile {relativePath, catalogue.url(archive), archive.digest(), archive.byteCount};
    };
    return OnnxSpeakerModelSpec {fileOf(*catalogue.speakerSegmentation, segmentationPath()),
                                 fileOf(*catalogue.speakerEmbedding, embeddingPath()), catalogue.redirectOrigins};
}
