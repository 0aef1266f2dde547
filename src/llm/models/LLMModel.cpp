/*
 * Describes the language model on offer and builds the errors of managing it. The catalogue
 * combines fixed display data with the size, address and checksum from a model server's catalogue,
 * or with the published size alone when no server is given. The error factories pair a localised
 * text for the user with an English key=value line for the log, so details such as a server name
 * can be kept out of one or the other.
 */
#include "llm/models/LLMModel.h"

#include "core/LocalizedText.h"
#include "models/ModelServerCatalogue.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kLLMModelContext = "LLMModelManager";

constexpr LocalizedText kLLMDownloadFailedText{kLLMModelContext, "llm.error.download_failed",
                                               "A language model download failed; the argument is the reason",
                                               "Download failed"};
constexpr LocalizedText kLLMDiskSpaceText{
    kLLMModelContext, "llm.error.disk_space",
    "Not enough free disk space for a language model; the arguments are the available and the required gigabytes",
    "Insufficient disk space"};
constexpr LocalizedText kLLMVerificationFailedText{
    kLLMModelContext, "llm.error.verification_failed",
    "A downloaded language model does not have the expected size or checksum", "Model verification failed"};
constexpr LocalizedText kLLMModelFileChangedText{
    kLLMModelContext, "llm.error.model_file_changed",
    "The language model's file changed after it was verified; it is damaged or was replaced",
    "The model file no longer matches its download. Delete the model and download it again."};
constexpr LocalizedText kLLMNotInstalledText{kLLMModelContext, "llm.error.not_installed",
                                             "The language model asked for is not installed",
                                             "Model is not installed"};
constexpr LocalizedText kLLMAnotherDownloadText{kLLMModelContext, "llm.error.another_download",
                                                "A language model download was refused because another one runs",
                                                "Another LLM download is in progress"};

// The looked-up text as a format of the values. The English texts have no
// placeholder and a translation may have some; QString::arg on a text
// without one would log a warning for every value.
QString formatted(const QString& text, const QStringList& values) {
    // With "%1 GB free, %2 GB needed" and the values 3.5 and 6.0, the first pass fills %1 and the
    // second %2. The check is repeated before each value, so a translation that has only %1 takes
    // the first value and drops the second. A percent sign inside an inserted value would count as
    // well; the caller with two values passes plain numbers.
    QString result = text;
    for (const QString& value : values) {
        if (!result.contains(u'%'))
            break;
        result = result.arg(value);
    }
    return result;
}

} // namespace

// The result always holds exactly one model. Without a server it still has its names and size, so
// it can be listed, but the address, checksum, digest flag and redirect origins keep their
// defaults.
LLMModelCatalogue LLMModelCatalogue::fromModelServer(const std::optional<ModelServerCatalogue>& server) {
    LLMModel gemma;
    gemma.id = kGemma4E4BID.toString();
    gemma.displayName = u"Gemma 4 E4B"_s;
    gemma.descriptionKey = u"llm.model.gemma4_e4b.description"_s;
    gemma.memoryHintKey = u"llm.memory.recommended_16gb"_s;
    gemma.isRecommended = true;
    // The published catalogue is asked with an empty address because only the byte count is used
    // from it in that case.
    const ModelServerArchive file = server ? server->gemma4E4B : ModelServerCatalogue::published(QUrl()).gemma4E4B;
    gemma.expectedByteCount = file.byteCount;
    LLMModelCatalogue catalogue;
    if (server) {
        gemma.downloadURL = server->url(file);
        // The transfer and the check both want a SHA-256; a file pinned by a
        // SHA-1 alone stays unpinned here.
        gemma.expectedSHA256 = file.sha256.value_or(QString());
        gemma.verifiesPublishedDigest = file.verifiesPublishedDigest();
        catalogue.redirectOrigins = server->redirectOrigins;
    }
    catalogue.models.push_back(std::move(gemma));
    return catalogue;
}

// Compares ids exactly and returns a copy, so the result stays valid after the catalogue is gone;
// an unknown id gives none.
std::optional<LLMModel> LLMModelCatalogue::find(QStringView id) const {
    for (const LLMModel& model : models) {
        if (model.id == id)
            return model;
    }
    return std::nullopt;
}

LLMModelError::LLMModelError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    // The number is the enum's position, so the order of Kind is part of what the base class
    // receives.
    setKindIndex(static_cast<int>(kind));
}

LLMModelError LLMModelError::downloadFailed(const QString& message) {
    // The message may name a path or a server: the user sees it, the log does not.
    return LLMModelError(Kind::downloadFailed, u"download_failed"_s, formatted(kLLMDownloadFailedText.text(), {message}),
                         u"kind=downloadFailed"_s);
}

// The user reads one decimal while the log gets up to six significant digits: 3.14159 available is
// shown as "3.1" and logged as 3.14159. The error object keeps the unrounded values.
LLMModelError LLMModelError::insufficientDiskSpace(double availableGB, double requiredGB) {
    LLMModelError error(Kind::insufficientDiskSpace, u"disk_space"_s,
                        formatted(kLLMDiskSpaceText.text(),
                                  {QString::number(availableGB, 'f', 1), QString::number(requiredGB, 'f', 1)}),
                        u"kind=insufficientDiskSpace available_gb=%1 required_gb=%2"_s.arg(availableGB).arg(requiredGB));
    error.m_availableGB = availableGB;
    error.m_requiredGB = requiredGB;
    return error;
}

// The text is looked up when the error is made, so an error already held does not follow a later
// change of language.
LLMModelError LLMModelError::verificationFailed() {
    return LLMModelError(Kind::verificationFailed, u"verification_failed"_s, kLLMVerificationFailedText.text(),
                         u"kind=verificationFailed"_s);
}

// The user sees the same text as without a reason; the reason goes only to the log and is appended
// as given, with no redaction here.
LLMModelError LLMModelError::verificationFailed(const QString& reason) {
    return LLMModelError(Kind::verificationFailed, u"verification_failed"_s, kLLMVerificationFailedText.text(),
                         u"kind=verificationFailed reason="_s + reason);
}

LLMModelError LLMModelError::modelNotInstalled() {
    return LLMModelError(Kind::modelNotInstalled, u"not_installed"_s, kLLMNotInstalledText.text(),
                         u"kind=modelNotInstalled"_s);
}

// A separate kind from verificationFailed: its text tells the user to delete the model and
// download it again. The reason again reaches only the log.
LLMModelError LLMModelError::modelFileChanged(const QString& reason) {
    return LLMModelError(Kind::modelFileChanged, u"model_file_changed"_s, kLLMModelFileChangedText.text(),
                         u"kind=modelFileChanged reason="_s + reason);
}

// No values are put into this text, so a placeholder in its translation would stay unfilled.
LLMModelError LLMModelError::anotherDownloadInProgress() {
    return LLMModelError(Kind::anotherDownloadInProgress, u"another_download"_s, kLLMAnotherDownloadText.text(),
                         u"kind=anotherDownloadInProgress"_s);
}
