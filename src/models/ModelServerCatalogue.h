#pragma once

#include "models/ModelCatalogue.h"
#include "models/ModelInstallWork.h"
#include "models/VirevidModel.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

class FileOps;
class ResourceLocator;

// One archive the model server publishes.
struct ModelServerArchive {
    QString path;                   // URL path on the server, "/VirevidSmall-q8_0.zip"
    qint64 byteCount = 0;           // exact archive size; 0 where it is not fixed
    std::optional<QString> sha256;  // 64 lower-case hex digits; none when not pinned
    friend bool operator==(const ModelServerArchive&, const ModelServerArchive&) = default;
};

// Where the speech model archives are downloaded from and the digests they
// must have: release configuration, read from "model-server.json". The file
// is a JSON object of at most 64 KiB:
//
//   {
//     "origin": "https://models.example.org",
//     "archives": {
//       "/VirevidLargeV3Turbo-q8_0.zip": "<sha-256>",
//       "/VirevidSmall-q8_0.zip": "<sha-256>",
//       "/SenseVoiceSmallMLX-fp16.zip": "<sha-256>",
//       "/Qwen3-ASR-1.7B-MLX-8bit-e5450a26.zip": "<sha-256>",
//       "/ParakeetJointDecisionv3-20260710.zip": "<sha-256>"
//     },
//     "qwen3ASR17BFiles": {"config.json": "<sha-256>", ...},
//     "qwen3ASR17BLicense": "<sha-256>"
//   }
//
// "origin" is required: https (any case), a host and an optional port, with
// no user info, query or fragment and no path but "/". Everything else is
// optional, and null reads as missing; an archive or file without a digest
// stays unpinned, so its install is refused. A digest is 64 hexadecimal
// digits of either case. Unknown keys, archive paths and Qwen3 file names
// are ignored. Sizes are not in the file: they are the published archives'
// and files' own, fixed here.
struct ModelServerCatalogue {
    static constexpr QStringView kFileName = u"model-server.json";
    static constexpr QStringView kResourcePath = u"models/model-server.json";

    QUrl origin;                    // https, nothing but scheme, host and port
    ModelServerArchive largeTurbo;
    ModelServerArchive small;
    ModelServerArchive senseVoice;
    ModelServerArchive qwen3ASR17B;
    // The Parakeet model's joint-decision network, fetched only to repair a
    // model folder that lacks it; its size is not fixed, its digest is.
    ModelServerArchive parakeetJointDecisionPatch;
    Qwen3PinnedFiles qwen3Files;    // published names and sizes, digests from the file

    // The published archives and Qwen3 files under `origin`, nothing pinned. Tests build on it.
    static ModelServerCatalogue published(const QUrl& origin);
    // origin + archive.path
    QUrl url(const ModelServerArchive& archive) const;
    const ModelServerArchive& virevidArchive(VirevidModel model) const;
    // url, sha256, byteCount, model and format q8_0 (both published Virevid archives are q8_0).
    ModelDownloadConfig virevidConfig(VirevidModel model) const;
    // None for anything but a well-formed catalogue with a usable https origin; `problem` gets a short reason.
    static std::optional<ModelServerCatalogue> decoded(const QByteArray& json, QString* problem = nullptr);
};

// The catalogue in force; none when no usable file exists. The user's
// "<userConfigFolder>/model-server.json" comes first (skipped when the folder
// is empty), then the bundled resource. A file that is there but unusable is
// logged in one line and passed over. Blocking, but the file is small.
std::optional<ModelServerCatalogue> loadModelServerCatalogue(FileOps& files, const QString& userConfigFolder,
                                                             const ResourceLocator& resources);
