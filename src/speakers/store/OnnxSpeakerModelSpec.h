#pragma once

#include "models/ModelDigest.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

struct ModelServerCatalogue;

// One file of the speaker diarization's model folder and where it comes
// from.
struct OnnxSpeakerModelFile {
    // Inside the model folder, "segmentation/model.onnx".
    QString relativePath;
    QUrl source;
    // The catalogue's own digest; none when the hub is asked for the one it
    // publishes.
    std::optional<ModelDigest> digest;
    // The catalogue's exact size; 0 when the published one is taken.
    qint64 byteCount = 0;

    bool operator==(const OnnxSpeakerModelFile&) const = default;
};

// Where the speaker diarization's two ONNX files come from: a value, so that
// tests point it at a loopback hub; the program's comes from the model
// server catalogue.
struct OnnxSpeakerModelSpec {
    static constexpr QStringView kSegmentationFileName = u"model.onnx";
    static constexpr QStringView kEmbeddingFileName = u"3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx";
    static constexpr QStringView kSegmentationFolder = u"segmentation";
    static constexpr QStringView kEmbeddingFolder = u"embedding";
    // The hub revision the catalogue's paths name; the marker records it.
    static constexpr QStringView kRevision = u"main";

    OnnxSpeakerModelFile segmentation;
    OnnxSpeakerModelFile embedding;
    // Where the hub may send a download on (its content network).
    QList<QUrl> redirectOrigins;

    bool operator==(const OnnxSpeakerModelSpec&) const = default;

    // "segmentation/model.onnx" and "embedding/3dspeaker_…_16k.onnx".
    static QString segmentationPath();
    static QString embeddingPath();
    // Segmentation first.
    std::vector<OnnxSpeakerModelFile> files() const;

    // The catalogue's two files at the installed paths; none unless it names
    // both.
    static std::optional<OnnxSpeakerModelSpec> fromCatalogue(const ModelServerCatalogue& catalogue);
};
