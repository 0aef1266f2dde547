#pragma once

#include "models/ModelCatalogue.h"
#include "models/ModelDigest.h"
#include "models/ModelInstallWork.h"
#include "models/VirevidModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

class FileOps;
class ResourceLocator;

// One download the model server publishes: a zip archive, or a model file
// fetched as it is.
struct ModelServerArchive {
    QString path;                   // URL path on the server, "/VirevidSmall-q8_0.zip"
    qint64 byteCount = 0;           // exact size; 0 where it is not fixed
    std::optional<QString> sha256 {};  // 64 lower-case hex digits; none when not pinned
    std::optional<QString> sha1 {};    // 40 lower-case hex digits, where the publisher gives only a SHA-1
    // The weight file's format when the download is the weight file itself,
    // placed into the store under its own name instead of unpacked.
    std::optional<VirevidModelFormat> weightFile {};
    // The server publishes the file's SHA-256 and size with its first answer
    // (as a model hub does); without a digest of its own the download is
    // checked against those.
    bool digestPublishedByServer = false;

    // The digest the download is checked against: the SHA-256 where there is
    // one, else the SHA-1; none when the catalogue pins none.
    std::optional<ModelDigest> digest() const;
    // No digest of its own, but one the server publishes: the transfer asks
    // the server for it first.
    bool verifiesPublishedDigest() const { return !digest() && digestPublishedByServer; }
    friend bool operator==(const ModelServerArchive&, const ModelServerArchive&) = default;
};

// Where the model downloads come from and the sizes and digests they must
// have: release configuration, read from "model-server.json". The file is a
// JSON object of at most 64 KiB:
//
//   {
//     "origin": "https://models.example.org",
//     "archives": {
//       "/VirevidLargeV3Turbo-q8_0.zip": "<sha-256>",
//       "/VirevidSmall-q8_0.zip": {"byteCount": 410011125, "sha256": "<sha-256>"},
//       "/ParakeetJointDecisionv3-20260710.zip": "<sha-256>",
//       "/gemma-4-E4B-it-UD-Q4_K_XL.gguf": "<sha-256>"
//     },
//     "files": {
//       "ggml-small.bin": {"path": "/models/ggml-small.bin", "byteCount": 487601967, "sha1": "<sha-1>"},
//       "ggml-parakeet-tdt-0.6b-v3-q8_0.bin": {"path": "/p/model.bin", "publishedDigest": true},
//       "gemma-4-E4B-it-UD-Q4_K_XL.gguf": {"path": "/l/model.gguf", "byteCount": 5101718208, "publishedDigest": true},
//       "speaker-segmentation": {"path": "/s/model.onnx", "publishedDigest": true},
//       "speaker-embedding": {"path": "/e/embedding.onnx", "publishedDigest": true}
//     },
//     "redirectOrigins": ["https://cdn.example.org"],
//     "modelScopeOrigin": "https://www.modelscope.cn"
//   }
//
// "origin" is required: https (any case), a host and an optional port, with
// no user info, query or fragment and no path but "/"; so is each of
// "redirectOrigins", the hosts a download may be redirected to besides the
// origin itself (a content network the server hands files to). Everything else is
// optional, and null reads as missing; a download or file without a digest
// stays unpinned, so its install is refused. A digest is 64 (SHA-256) or 40
// (SHA-1) hexadecimal digits of either case.
//
// An archive is pinned by its SHA-256 alone, at the size the published
// archive has, or by an entry object that gives its exact "byteCount" and
// one digest, "sha256" or "sha1". "files" offers model files by name: the
// Virevid weight files ("ggml-small.bin", "ggml-small-q8_0.bin",
// "ggml-large-v3-turbo.bin", "ggml-large-v3-turbo-q8_0.bin"), each an entry
// object with the file's "path" on the server as well, whose byteCount must
// be the size the store checks that file against; a model's weight file
// takes the place of its archive, and two weight files for one model make
// the file unusable. The Parakeet weight files ("ggml-parakeet-tdt-0.6b-v3.bin"
// and its "-q8_0" form, either or both) are offered the same way, at
// whatever size their entries give, and the language model's file
// ("gemma-4-E4B-it-UD-Q4_K_XL.gguf") takes the place of its archive. The
// speaker diarization's two ONNX files ("speaker-segmentation" and
// "speaker-embedding") are offered the same way, at whatever size their
// entries give; speaker identification downloads only when both are. An
// entry object of "files" may say "publishedDigest": true: the server
// publishes the file's SHA-256 and size with its first answer, and without a
// digest of its own the download is checked against those; its byteCount
// may then be left out (a Parakeet file is then checked at the published
// size, the language model keeps its catalogue size; a speaker file is then
// checked at the published size). A digest of the entry's
// own always wins. Entry objects take no other keys. Unknown top-level keys,
// archive paths and file names are ignored: the SenseVoice and Qwen3-ASR
// downloads are model folders that their own sources vouch for (the hub's
// published digests, ModelScope's file list), so no archive or Qwen3-ASR
// file digest of an older file is read.
struct ModelServerCatalogue {
    static constexpr QStringView kFileName = u"model-server.json";
    static constexpr QStringView kResourcePath = u"models/model-server.json";
    // The language model's file, under "files" by this name and under
    // "archives" as "/" + this name.
    static constexpr QStringView kGemma4E4BFileName = u"gemma-4-E4B-it-UD-Q4_K_XL.gguf";
    // The speaker diarization's files, under "files" by these names.
    static constexpr QStringView kSpeakerSegmentationName = u"speaker-segmentation";
    static constexpr QStringView kSpeakerEmbeddingName = u"speaker-embedding";

    QUrl origin;                    // https, nothing but scheme, host and port
    // Where a server of `origin` may send a download on (a mirror, a content
    // network); each as `origin` is. Any other redirect ends the download.
    QList<QUrl> redirectOrigins;
    // The ModelScope server whose file list vouches for the Qwen3-ASR ONNX
    // files ("modelScopeOrigin", held to the rules of "origin"); empty when
    // the file names none, and then that model is not offered.
    QUrl modelScopeOrigin;
    ModelServerArchive largeTurbo;
    ModelServerArchive small;
    // The Parakeet model's joint-decision network, fetched only to repair a
    // model folder that lacks it; its size is not fixed, its digest is.
    ModelServerArchive parakeetJointDecisionPatch;
    // The Parakeet weight files "files" names, in the order they are
    // offered: the q8_0 one first (less than half the download), then f16.
    std::vector<ModelServerArchive> parakeetWeightFiles;
    // The language model file of the text services, fetched as it is.
    ModelServerArchive gemma4E4B;
    // The speaker diarization's segmentation and speaker-embedding models,
    // each fetched as it is; none when the file does not name it.
    std::optional<ModelServerArchive> speakerSegmentation;
    std::optional<ModelServerArchive> speakerEmbedding;

    // The published archives under `origin`, nothing pinned
    // and no weight file offered. Tests build on it.
    static ModelServerCatalogue published(const QUrl& origin);
    // origin + archive.path
    QUrl url(const ModelServerArchive& archive) const;
    const ModelServerArchive& virevidArchive(VirevidModel model) const;
    // The Parakeet weight file of `format`, or the first offered; none when
    // the catalogue offers no such file.
    const ModelServerArchive* parakeetWeightFile(std::optional<VirevidModelFormat> format = std::nullopt) const;
    // The model's download: url, digest, size, model and format (q8_0 for
    // the published archives, the weight file's own for a weight file).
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
