#include "models/transfer/ResumableModelTransferReceipt.h"

#include "core/FileOps.h"
#include "core/StoredJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A receipt is a few hundred bytes; anything far larger is not one of ours.
constexpr off_t kMaximumReceiptBytes = 64 * 1024;

qint64 requireInt64(const QJsonObject& object, QStringView key) {
    const std::optional<qint64> value = StoredJson::readInt64(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

QJsonObject requireObject(const QJsonObject& object, QStringView key) {
    const std::optional<QJsonObject> value = StoredJson::readObject(object, key);
    if (!value)
        throw StoredJsonError(key.toString(), u"missing"_s);
    return *value;
}

} // namespace

QString resumableTransferErrorClassRawValue(ResumableTransferErrorClass errorClass) {
    switch (errorClass) {
    case ResumableTransferErrorClass::network:
        return u"network"_s;
    case ResumableTransferErrorClass::cancel:
        return u"cancel"_s;
    }
    return {};
}

std::optional<ResumableTransferErrorClass> resumableTransferErrorClassFromRaw(QStringView raw) {
    if (raw == u"network")
        return ResumableTransferErrorClass::network;
    if (raw == u"cancel")
        return ResumableTransferErrorClass::cancel;
    return std::nullopt;
}

ResumableModelRemoteValidator ResumableModelRemoteValidator::fromHeaders(const QByteArray& etag,
                                                                         const QByteArray& lastModified) {
    ResumableModelRemoteValidator validator;
    const QString tag = QString::fromLatin1(etag).trimmed();
    if (!tag.isEmpty() && !tag.startsWith(u"W/"))
        validator.etag = tag;
    const QString modified = QString::fromLatin1(lastModified).trimmed();
    if (!modified.isEmpty())
        validator.lastModified = modified;
    return validator;
}

bool ResumableModelRemoteValidator::matchesForResume(const ResumableModelRemoteValidator& response,
                                                     const ResumableModelRemoteValidator& stored) {
    if (stored.etag)
        return response.etag == stored.etag;
    return stored.lastModified && response.lastModified && *stored.lastModified == *response.lastModified;
}

ResumableModelTransferReceipt ResumableModelTransferReceipt::forAcceptedResponse(
    const ResumableModelDownloadArtifact& artifact, const ResumableModelRemoteValidator& validator, qint64 offset,
    qint64 reusedBytes, const std::optional<ResumableModelTransferReceipt>& previous, double updatedAtSince1970) {
    ResumableModelTransferReceipt receipt;
    receipt.operationID = previous && previous->state == ResumableTransferState::partial ? previous->operationID
                                                                                        : QUuid::createUuid();
    receipt.artifactIdentifier = artifact.identifier;
    receipt.artifactVersion = artifact.version;
    receipt.sourceURL = artifact.sourceURLText();
    receipt.expectedSHA256 = artifact.expectedSHA256.toLower();
    receipt.expectedByteCount = artifact.expectedByteCount;
    receipt.validator = validator;
    receipt.offset = offset;
    receipt.reusedBytes = reusedBytes;
    receipt.state = ResumableTransferState::partial;
    receipt.updatedAt = StoredJson::referenceDateSecondsFrom1970(updatedAtSince1970);
    return receipt;
}

bool ResumableModelTransferReceipt::matches(const ResumableModelDownloadArtifact& artifact) const {
    return schemaVersion == kSchemaVersion && artifactIdentifier == artifact.identifier &&
           artifactVersion == artifact.version && sourceURL == artifact.sourceURLText() &&
           expectedSHA256.toLower() == artifact.expectedSHA256.toLower() &&
           expectedByteCount == artifact.expectedByteCount;
}

QByteArray ResumableModelTransferReceipt::encoded() const {
    QJsonObject validatorObject;
    StoredJson::putOptional(validatorObject, u"etag", validator.etag);
    StoredJson::putOptional(validatorObject, u"lastModified", validator.lastModified);

    QJsonObject object;
    StoredJson::put(object, u"schemaVersion", schemaVersion);
    StoredJson::put(object, u"operationID", operationID);
    StoredJson::put(object, u"artifactIdentifier", artifactIdentifier);
    StoredJson::put(object, u"artifactVersion", artifactVersion);
    StoredJson::put(object, u"sourceURL", sourceURL);
    StoredJson::put(object, u"expectedSHA256", expectedSHA256);
    StoredJson::put(object, u"expectedByteCount", expectedByteCount);
    StoredJson::put(object, u"validator", validatorObject);
    StoredJson::put(object, u"offset", offset);
    StoredJson::put(object, u"reusedBytes", reusedBytes);
    StoredJson::put(object, u"state", resumableTransferStateRawValue(state));
    if (errorClass)
        StoredJson::put(object, u"errorClass", resumableTransferErrorClassRawValue(*errorClass));
    StoredJson::put(object, u"updatedAt", updatedAt);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ResumableModelTransferReceipt> ResumableModelTransferReceipt::decoded(const QByteArray& bytes) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    try {
        ResumableModelTransferReceipt receipt;
        receipt.schemaVersion = requireInt64(object, u"schemaVersion");
        receipt.operationID = StoredJson::requireUuid(object, u"operationID");
        receipt.artifactIdentifier = StoredJson::requireString(object, u"artifactIdentifier");
        receipt.artifactVersion = StoredJson::requireString(object, u"artifactVersion");
        receipt.sourceURL = StoredJson::requireString(object, u"sourceURL");
        receipt.expectedSHA256 = StoredJson::requireString(object, u"expectedSHA256");
        receipt.expectedByteCount = requireInt64(object, u"expectedByteCount");
        const QJsonObject validatorObject = requireObject(object, u"validator");
        receipt.validator.etag = StoredJson::readString(validatorObject, u"etag");
        receipt.validator.lastModified = StoredJson::readString(validatorObject, u"lastModified");
        receipt.offset = requireInt64(object, u"offset");
        receipt.reusedBytes = requireInt64(object, u"reusedBytes");
        const std::optional<ResumableTransferState> state =
            StoredJson::readEnum<ResumableTransferState>(object, u"state", resumableTransferStateFromRaw);
        if (!state)
            return std::nullopt;
        receipt.state = *state;
        receipt.errorClass = StoredJson::readEnum<ResumableTransferErrorClass>(object, u"errorClass",
                                                                               resumableTransferErrorClassFromRaw);
        receipt.updatedAt = StoredJson::requireDouble(object, u"updatedAt");
        return receipt;
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
}

std::optional<ResumableModelTransferReceipt> ResumableModelTransferReceipt::read(FileOps& files, const QString& path) {
    // O_NOFOLLOW: a link planted in place of the receipt is not one.
    const int fd = files.open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    const bool readable = files.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaximumReceiptBytes &&
                          readUpTo(files, fd, kMaximumReceiptBytes, bytes) == 0;
    files.close(fd);
    if (!readable)
        return std::nullopt;
    return decoded(bytes);
}
