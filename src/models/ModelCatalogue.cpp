/*
 * Builds the errors that model installs and model views report, and finds and removes the folders
 * of withdrawn models. Each factory pairs a stable code and a text for the user with a log detail
 * of key=value fields, and passes them through the one private constructor. The withdrawn models
 * form a fixed list whose paths are derived from the store's locations; it is filtered by what is
 * on disk before a folder is deleted.
 */
#include "models/ModelCatalogue.h"

#include "core/FileTree.h"
#include "core/LocalizedText.h"
#include "core/PosixError.h"
#include "models/ModelStore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "ModelError";

constexpr LocalizedText kDiskSpaceText{kContext, "model_error_disk_space", "Insufficient disk space error",
                                       "Not enough free disk space: %1 GB available, %2 GB needed."};
constexpr LocalizedText kRuntimeUnavailableText{kContext, "qwen3_runtime_unavailable", "Qwen3 runtime is unavailable",
                                                "The Qwen3-ASR runtime is not available on this computer."};
constexpr LocalizedText kServerUnavailableText{
    kContext, "model_server_unavailable", "No model can be downloaded: the build names no model server",
    "This build of Murmurscribe has no model server, so models cannot be downloaded. Place a model-server.json "
    "in ~/.config/Murmurscribe, or put model files into the models folder yourself."};

constexpr LocalizedText kNotOfferedText{
    kContext, "model_not_offered", "The model server's catalogue names no file of the model",
    "The model server offers no file of this model. Name one in your model-server.json, or put the model file "
    "into the models folder yourself."};

} // namespace

// Reachable only through the static factories, which keep kind, code and text in step with each
// other.
ModelError::ModelError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    // The base class receives the enumerator as a plain number, so reordering Kind changes the
    // number an error carries.
    setKindIndex(static_cast<int>(kind));
}

// The detail goes into the text the user sees, while the log line carries the kind alone.
ModelError ModelError::extractionFailed(const QString& detail) {
    // The detail is the unzip tool's own account, which names no user file.
    return ModelError(Kind::extractionFailed, u"extraction_failed"_s, u"Extraction failed: "_s + detail,
                      u"kind=extractionFailed"_s);
}

ModelError ModelError::insufficientDiskSpace(double availableGiB, double requiredGiB) {
    // The user's text rounds to one decimal and the log detail does not: 3.14159 free reads as 3.1
    // in the message and 3.14159 in the log.
    ModelError error(Kind::insufficientDiskSpace, u"insufficient_disk_space"_s,
                     kDiskSpaceText.text().arg(availableGiB, 0, 'f', 1).arg(requiredGiB, 0, 'f', 1),
                     u"kind=insufficientDiskSpace available_gib=%1 required_gib=%2"_s.arg(availableGiB).arg(requiredGiB));
    // The figures are kept as numbers too, so a caller can read them without parsing the text; for
    // the other kinds both stay 0.
    error.m_available = availableGiB;
    error.m_required = requiredGiB;
    return error;
}

ModelError ModelError::verificationFailed() {
    return ModelError(Kind::verificationFailed, u"verification_failed"_s, u"Model verification failed"_s,
                      u"kind=verificationFailed"_s);
}

// Code and user text equal those of the overload without a reason, so only the log tells the two
// apart.
ModelError ModelError::verificationFailed(const QString& reason) {
    return ModelError(Kind::verificationFailed, u"verification_failed"_s, u"Model verification failed"_s,
                      u"kind=verificationFailed reason="_s + reason);
}

ModelError ModelError::modelNotInstalled() {
    return ModelError(Kind::modelNotInstalled, u"model_not_installed"_s, u"Model is not installed"_s,
                      u"kind=modelNotInstalled"_s);
}

ModelError ModelError::runtimeUnsupported() {
    return ModelError(Kind::runtimeUnsupported, u"runtime_unsupported"_s, kRuntimeUnavailableText.text(),
                      u"kind=runtimeUnsupported"_s);
}

ModelError ModelError::serverUnavailable() {
    return ModelError(Kind::serverUnavailable, u"server_unavailable"_s, kServerUnavailableText.text(),
                      u"kind=serverUnavailable"_s);
}

ModelError ModelError::notOffered() {
    return ModelError(Kind::notOffered, u"not_offered"_s, kNotOfferedText.text(), u"kind=notOffered"_s);
}

// Builds the list without touching the disk. The folder names are spelled out because they do not
// follow from the ids: qwen3-asr lies in qwen3-asr-0.6b-coreml.
std::vector<DeprecatedModel> DeprecatedModel::all(const ModelStoreLocations& locations) {
    const QString root = locations.applicationSupport + u'/';
    return {
        {u"qwen3-asr"_s, u"Qwen3-ASR 0.6B"_s, root + u"Murmurscribe/Models/qwen3-asr-0.6b-coreml"_s, u"~900 MB"_s},
        {u"sensevoice-onnx"_s, u"SenseVoice Small (ONNX)"_s, root + u"Murmurscribe/Models/SenseVoiceSmall"_s,
         u"~900 MB"_s},
    };
}

std::vector<DeprecatedModel> DeprecatedModel::installed(const ModelStore& store) {
    std::vector<DeprecatedModel> present;
    // The list is a temporary owned by this loop, so its entries can be moved out instead of
    // copied.
    for (DeprecatedModel& model : all(store.locations())) {
        if (store.exists(model.directory))
            present.push_back(std::move(model));
    }
    return present;
}

void DeprecatedModel::deleteModel(FileOps& files) const {
    // The error number comes back as the result, not through errno. The exception names the
    // model's top folder, even if an entry deeper inside could not be removed.
    if (const int error = removeFileTree(files, directory); error != 0)
        throw PosixError(error, u"remove", directory);
}
